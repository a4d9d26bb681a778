// File requests: fetching and sending files of the race folder, the size of a program-folder
// file, a listing file as the loader reads it, and the listing files a client may run.
// Names from a client are bare names or paths inside the race folder (or, for fetching,
// the program folder); the logon and role tables and the race's data and result files are
// never sent or replaced.

#include "core/app_globals.h"
#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/listing_loader.h"
#include "core/protocol/protocol_words.h"
#include "core/protocol/wire_ints.h"
#include "core/race_paths.h"
#include "core/text_files.h"
#include "listing/listing_comment.h"
#include "listing/listing_item.h"
#include "platform/atomic_file.h"
#include "platform/file_access.h"
#include "racedb/race_files.h"
#include "server/request_rights.h"
#include "server/role_lists.h"
#include "server/server_shared.h"
#include "server/tcp_server.h"

#include <strings.h>

#include <cstring>

#include <algorithm>
#include <filesystem>

using namespace protocol;

namespace {

bool endsWithNoCase(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}

std::string baseName(const std::string& name) {
    size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Files a client may neither fetch nor replace: the logon and role tables.
bool isUserTable(const std::string& name) {
    const std::string base = baseName(name);
    return strcasecmp(base.c_str(), "QVClients.xml") == 0 || strcasecmp(base.c_str(), "QVRoles.xml") == 0;
}

// Files a client may not replace: besides the tables, the role lists and the files the
// server keeps open or writes itself (the race's data file and lock, result files, the
// read journal).
bool isProtectedUpload(const std::string& name) {
    if (isUserTable(name)) return true;
    std::string normal = name;
    std::replace(normal.begin(), normal.end(), '\\', '/');
    if (strncasecmp(normal.c_str(), "Roles/", 6) == 0) return true;
    const std::string base = baseName(normal);
    if (strcasecmp(base.c_str(), (raceName + ".DTA").c_str()) == 0 ||
        strcasecmp(base.c_str(), (raceName + ".lock").c_str()) == 0)
        return true;
    for (const char* extension : {".FN2", ".FN4", ".TM4", ".TM2", ".FNA", ".journal", ".saving"})
        if (endsWithNoCase(base, extension)) return true;
    return false;
}

// The path of an existing file of that name in the folder, or empty.
std::string existingIn(const std::string& folder, const std::string& name) {
    if (folder.empty() && name.empty()) return {};
    std::string path = platform::resolveExistingPath(folder + name);
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) ? path : std::string();
}

}  // namespace

// The listing loader's questions go over this connection.
class ConnectionLoaderClient : public ListingClient {
public:
    explicit ConnectionLoaderClient(TCPServer& s) : s_(s) {}
    bool sendText(std::string_view text) override { return s_.sendText(std::string(text)); }
    std::optional<std::string> receive(size_t maxBytes) override { return s_.receiveReply(maxBytes); }

private:
    TCPServer& s_;
};

bool TCPServer::fileRequest(const Message& m) {
    const std::string& word = m.command();
    const bool known = word == kGetFile || word == kGetFileSize || word == kGetQuoravelFile || word == kSendFile ||
                       word == kCheckColorPriority || word == kGetComment || word == kGetLstFiles;
    if (!known) return false;
    const size_t fields = word == kGetLstFiles ? 0 : (word == kSendFile ? 2 : 1);
    if (!m.endsAfter(fields + 1)) {
        refuse(word, "too many fields");
        return true;
    }
    const std::optional<std::string> name = m.field(1);
    auto badName = [&](bool home) {
        if (!name) return false;
        if (!isRaceFileName(*name) || isUserTable(*name)) {
            refuse(word, std::string("a name outside the ") + (home ? "program" : "race") + " folder");
            return true;
        }
        return false;
    };

    if (word == kGetFile) {
        // The output of the client's own listing run may lie in the temporary folder.
        const bool ownOutput = name && !listingOutput_.empty() && *name == listingOutput_;
        if (!ownOutput && badName(false)) return true;
        if (!name) {
            sendInt(0);
            return true;
        }
        DebugLog("GetFile:%s", name->c_str());
        std::string path = ownOutput ? existingIn("", *name) : existingIn(raceFolder, *name);
        if (path.empty() && !ownOutput) path = existingIn(homePath, *name);
        std::optional<std::string> bytes = path.empty() ? std::nullopt : readWholeFile(path);
        if (!bytes || bytes->empty()) {
            DebugLog("File %s doesn't exist. Send back 0", name->c_str());
            sendInt(0);
            return true;
        }
        DebugLog("File size: %d", static_cast<int>(bytes->size()));
        sendBytes(intBytes(static_cast<int>(bytes->size())) + *bytes);
        return true;
    }

    if (word == kGetFileSize) {
        if (badName(true)) return true;
        if (!name) {
            sendInt(-1);
            return true;
        }
        DebugLog("getFileSize:%s", name->c_str());
        std::string path = existingIn(homePath, *name);
        sendInt(path.empty() ? 0 : static_cast<int>(std::min<uint64_t>(getFileSize(path), INT32_MAX)));
        return true;
    }

    if (word == kGetQuoravelFile) {
        if (!allowed(canRunListings(role_) || canEditListings(role_), word) || badName(false)) return true;
        LineListBuilder lines;
        if (name) {
            ConnectionLoaderClient client(*this);
            loadListingFile(lines, raceFolder + *name, false, &client);
        }
        std::string text;
        for (const LineList* l = lines.head.get(); l; l = l->next.get()) text += l->text + "\r\n";
        sendBytes(intBytes(static_cast<int>(text.size())) + text);
        return true;
    }

    if (word == kCheckColorPriority || word == kGetComment) {
        if (!allowed(canRunListings(role_) || canEditListings(role_), word) || badName(false)) return true;
        if (!name) {
            refuse(word, "no file name");
            return true;
        }
        if (word == kGetComment) {
            std::string comment = getListingComment(*name);
            sendText(comment.empty() ? " " : comment);
            return true;
        }
        std::optional<std::string> variant = findLstVariant(raceFolder + *name);
        if (variant) sendText(*variant);
        else sendNak();
        return true;
    }

    if (word == kGetLstFiles) {
        DebugLog("getLstFiles");
        std::string reply;
        if (canRunListings(role_)) {
            std::vector<std::string> files = listFiles(raceFolder + "*.LST*");
            std::stable_sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
                return ListingItem(a).compare(ListingItem(b)) < 0;
            });
            std::optional<std::vector<std::string>> list = readRoleList(role_.name);
            for (const std::string& f : files) {
                if (list && !roleListHas(*list, listingNameOf(f))) continue;
                DebugLog("Send %d bytes", static_cast<int>(f.size()));
                reply += f + "\r\n";
            }
        } else {
            // The client reads the list up to its end mark: a role without the right gets
            // an empty list.
            logWrite(LOG_WARNING, "TCPServer::fileRequest", __LINE__,
                     "Refused \"getLstFiles\" of \"" + clientName_ + "\": the role has no right for it");
        }
        reply += kListEnd;
        sendBytes(reply);
        DebugLog("Done");
        return true;
    }

    // sendFile
    std::optional<int> size = m.strictNumber(2);
    auto refuseUpload = [&](const std::string& why) {
        refuse(word, why);
        // The client sends the announced bytes whatever the answer; they are dropped.
        size_t dropped = 0;
        if (!socket_.drainUntilQuiet(200, 10000, dropped)) endConnection();
        else if (dropped > 0) sendNak();
    };
    if (!name || !size) {
        refuseUpload("a missing name or size");
        return true;
    }
    DebugLog("Sendfile:%s", name->c_str());
    if (!isRaceFileName(*name) || isProtectedUpload(*name)) {
        refuseUpload("a name the client may not write");
        return true;
    }
    if (*size < 0 || *size > shared_.settings.uploadLimit) {
        refuseUpload("a size of " + std::to_string(*size) + " bytes");
        return true;
    }
    const bool listing = endsWithNoCase(*name, ".LST");
    const bool exists = !existingIn(raceFolder, *name).empty();
    const bool right = listing ? (exists ? canEditListings(role_) : canCreateListings(role_)) : canEditRecords(role_);
    if (!right) {
        refuseUpload("the role \"" + role_.name + "\" has no right for it");
        return true;
    }
    uploadName_ = *name;
    uploadSize_ = *size;
    if (sendAck()) state_ = ConnectionState::FileUpload;
    return true;
}

void TCPServer::fileUploadTurn() {
    const std::string name = std::move(uploadName_);
    const int64_t size = uploadSize_;
    uploadName_.clear();
    uploadSize_ = 0;
    std::string target = raceFolder + name;
    std::replace(target.begin(), target.end(), '\\', '/');
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(target).parent_path(), error);
    platform::AtomicFileWriter writer(target);
    bool written = writer.isOpen();
    // Every announced byte is read, also when the file cannot be written.
    std::string chunk(64 * 1024, '\0');
    for (int64_t left = size; left > 0;) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(chunk.size())));
        if (!receiveExact(chunk.data(), n)) return;
        if (written) written = writer.write(std::string_view(chunk.data(), n));
        left -= static_cast<int64_t>(n);
    }
    if (!written || !writer.commit()) {
        logWrite(LOG_ERROR, "TCPServer::fileUploadTurn", __LINE__, "sendFile: " + target + " could not be written");
        sendNak();
        return;
    }
    DebugLog("sendFile: %s", target.c_str());
    // A listing the client saves becomes visible to its role.
    if (endsWithNoCase(name, ".LST") && !role_.name.empty()) {
        if (!addToRoleList(role_.name, listingNameOf(name)))
            logWrite(LOG_ERROR, "TCPServer::fileUploadTurn", __LINE__,
                     "The listing list of \"" + role_.name + "\" could not be written");
    }
    sendAck();
}
