/*
 * Carries a listing to ChronoTrack Live, either as registrations or as the event's external
 * report. Registrations take two steps that share one kept document under a mutex: the first
 * builds the text for the listing's output file, the second sends that file and uses the kept
 * record numbers and external ids to match the reply. When the second step is asked for other
 * records than the kept ones, it builds a document of its own. The external report is independent
 * of both and posts the file's text as it is.
 */
#include "online/uploads/ctlive_listing_uploads.h"

#include "core/debug_log.h"
#include "core/message_boxes.h"
#include "core/text_files.h"
#include "online/uploads/ctlive_upload.h"
#include "platform/atomic_file.h"
#include "racedb/race_files.h"

#include <filesystem>
#include <mutex>

namespace {

// The listing's document of the last upload, kept until the upload step takes it.
struct KeptDocument {
    std::mutex mutex;
    bool built = false;
    std::vector<int> listed;
    CTLiveDocument document;
};

// A function-local static, so the one shared instance is made at first use and its construction is
// thread-safe.
KeptDocument& kept() {
    static KeptDocument k;
    return k;
}

// The sent document becomes the race folder's "CTLiveUpload.txt"; a failed move is ignored.
void keepAsLastUpload(const std::string& file) {
    const std::string target = raceFiles().pathForWriting("CTLiveUpload.txt");
    if (target.empty()) return;
    std::error_code error;
    // The old target goes first so that the rename does not depend on replacing an existing file.
    // A rename can fail between volumes, hence the copy, after which the source is removed.
    std::filesystem::remove(target, error);
    std::filesystem::rename(file, target, error);
    if (error) {
        std::filesystem::copy_file(file, target, error);
        if (!error) std::filesystem::remove(file, error);
    }
    if (error || !raceFiles().save("CTLiveUpload.txt"))
        DebugLog("uploadCTLiveListing: the document was not moved to CTLiveUpload.txt");
}

}  // namespace

bool ctLiveListingDocument(FieldDef* form, const std::vector<EntrantColumn>& columns, const std::vector<int>& records,
                           char delimiter, bool header, std::string& text) {
    CTLiveDocument document;
    const bool built = form && buildCTLiveListingDocument(form, columns, records, delimiter, header, document);
    if (built) text = document.text;
    KeptDocument& k = kept();
    // Records, document and flag change under one lock, so the upload step cannot pair one
    // listing's records with another's document. A failed build is stored too, with the flag
    // false, and so displaces an older document.
    std::lock_guard lock(k.mutex);
    k.listed = records;
    k.document = std::move(document);
    k.built = built;
    return built;
}

int uploadCTLiveListing(FieldDef* form, const std::string& file, const std::vector<int>& records) {
    CTLiveDocument document;
    bool fromListing = false;
    {
        KeptDocument& k = kept();
        std::lock_guard lock(k.mutex);
        // The lists must agree in order as well as content: a document kept for {3, 7} is not used
        // for {7, 3}.
        if (k.built && k.listed == records) {
            document = std::move(k.document);
            fromListing = true;
        }
        // Cleared whether or not it matched, so a kept document serves one upload at most and a
        // repeated call builds afresh.
        k.built = false;
        k.listed.clear();
        k.document = {};
    }
    if (records.empty() || !form) return 0;
    std::shared_ptr<CTLiveClient> client =
        ctLiveUploadClient("Go to Online/ChronoTrack Live/Register to\nregister your userID and password");
    if (!client) return 0;
    if (fromListing) {
        // What is sent is the listing's output file as it stands.
        document.text = readWholeFile(file).value_or("");
    } else if (!buildCTLiveDocument(form, records, document)) {
        return 0;
    }
    if (document.records.empty() || document.text.empty()) return 0;
    const int written = sendCTLiveDocument(*client, form, document);
    if (fromListing) keepAsLastUpload(file);
    DebugLog("uploadCTLiveListing: %d entry ids written", written);
    // The caller gets a plain count, so the -1 of a failed request becomes 0.
    return written < 0 ? 0 : written;
}

bool postCTLiveExternalReport(const std::string& file) {
    std::shared_ptr<CTLiveClient> client =
        ctLiveUploadClient("Go to Tools/ChronoTrack Live/Register to\nregister your userID and password");
    if (!client) return false;
    std::string reply;
    if (client->postExternalReport(readWholeFile(file).value_or(""), reply) != OnlineStatus::Ok) {
        infoBox("Problem uploading to ChronoTrack Live\nLogin/password okay?");
        return false;
    }
    // The report is already posted here, so a reply that cannot be kept is only logged and the
    // result stays true.
    const std::string path = raceFiles().pathForWriting(kCTLiveReportReply);
    if (path.empty() || !platform::writeFileAtomically(path, reply) || !raceFiles().save(kCTLiveReportReply))
        DebugLog("postCTLiveExternalReport: the reply could not be kept");
    return true;
}
