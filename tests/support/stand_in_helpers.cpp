/*
 * Runs a Python HTTP service for tests: the scripted answers go to a JSON file, a child process
 * serves them on a loopback port, and the requests it reports are searched by header.
 */
#include "support/stand_in_helpers.h"

#include <strings.h>

#include <fstream>

namespace qvtest {

ServiceStandIn::ServiceStandIn(const Json::Value& answers, Options options) : plain_(options.plain) {
    const auto script = dir_.path() / "script.json";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before the server starts.
    std::ofstream(script) << answers.toStyledString();
    std::vector<std::string> args = {"--script", script.string(), "--certs", dir_.path().string()};
    if (!options.otherName.empty()) args.insert(args.end(), {"--other-name", options.otherName});
    if (options.plain) args.push_back("--plain");
    server_ = std::make_unique<PeerServer>("online/stand_in/service_stand_in.py", args, dir_.path());
}

std::string ServiceStandIn::baseUrl(const std::string& prefix) const {
    return std::string(plain_ ? "http" : "https") + "://127.0.0.1:" + std::to_string(server_->port()) + prefix;
}

Json::Value standInAnswer(const std::string& method, const std::string& path, const Json::Value& body, int status) {
    Json::Value answer;
    answer["method"] = method;
    answer["path"] = path;
    answer["body"] = body;
    answer["status"] = status;
    return answer;
}

// Headers are pairs of name and value, and names match without regard to case. A later match
// overwrites an earlier one, so repeats show only in requestHeaderCount.
std::string requestHeader(const Json::Value& request, const std::string& name) {
    std::string value;
    for (const Json::Value& header : request["headers"])
        if (::strcasecmp(header[0].asCString(), name.c_str()) == 0) value = header[1].asString();
    return value;
}

int requestHeaderCount(const Json::Value& request, const std::string& name) {
    int count = 0;
    for (const Json::Value& header : request["headers"])
        if (::strcasecmp(header[0].asCString(), name.c_str()) == 0) ++count;
    return count;
}

}  // namespace qvtest
