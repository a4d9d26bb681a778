/*
 * Signs the listings' service out by posting the session's key and secret to its logout address,
 * then drops the client.
 */
#include "online/uploads/listing_logout.h"

#include "core/event_log.h"
#include "core/function_name.h"
#include "core/url_encoding.h"
#include "online/uploads/listing_uploads.h"
#include "online/race_online_clients.h"
#include "platform/http_request.h"

bool logoutListingSession() {
    const OnlineService service = listingUploadService();
    std::shared_ptr<ServiceClient> client = raceOnlineClient(service);
    if (!client || !client->signedIn()) return false;
    const ServiceClient::Session session = client->session();
    platform::HttpRequest request;
    request.method = "POST";
    // Set because the address itself carries the session key and secret.
    request.carriesSecret = true;
    request.url = client->serviceUrl("logout/?tmp_key=" + urlEncode(session.key) +
                                     "&tmp_secret=" + urlEncode(session.secret) + "&format=xml");
    platform::HttpReply reply;
    // A failed request is only logged; the client is dropped and true returned all the same.
    if (client->request(request, reply, "logoutListingSession") != OnlineStatus::Ok)
        logWrite(2, QV_HERE, __LINE__, "The service did not answer the sign-out");
    raceOnlineClients()->drop(service);
    return true;
}
