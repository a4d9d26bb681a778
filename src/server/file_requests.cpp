// File requests: fetching and sending files of the race folder, the size of a program-folder
// file, a listing file as the loader reads it, and the listing files a client may run.
// Names from a client are taken where they really lead (client_files.h): inside the race
// folder (or, for fetching, the program folder), and only with the right that the kind of
// file needs. The logon and role tables and the race's lock are never sent or replaced.

#include "core/app_globals.h"
#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "listing/listing_loader.h"
#include "core/protocol/protocol_words.h"
#include "core/protocol/wire_ints.h"
#include "core/race_paths.h"
#include "core/text_files.h"
#include "listing/listing_comment.h"
#include "platform/atomic_file.h"
#include "platform/file_access.h"
#include "racedb/listing_output_files.h"
#include "server/client_files.h"
#include "server/file_pieces.h"
#include "server/race_facade.h"
#include "server/request_table.h"
#include "server/role_lists.h"
#include "server/secret_lines.h"
#include "server/server_shared.h"
#include "server/tcp_server.h"

#include <algorithm>
#include <filesystem>

using namespace protocol;

namespace {

// The path of an existing regular file, or empty.
std::string existingFile(const std::string& path) {
    std::string resolved = platform::resolveExistingPath(path);
    std::error_code error;
    return std::filesystem::is_regular_file(resolved, error) ? resolved : std::string();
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

std::optional<std::string> TCPServer::normalName(const std::string& word, const std::string& name) {
    std::optional<std::string> normal = normaliseClientFileName(name);
    if (!normal) refuse(word, "a name outside the race folder or with a control character");
    else if (clientFileKind(*normal) == ClientFileKind::UserTable) refuse(word, "a user table");
    else return normal;
    return std::nullopt;
}

std::optional<ClientFile> TCPServer::readableFile(const std::string& word, const std::string& folder,
                                                  const std::string& name, bool& refused, bool programFolder) {
    std::optional<ClientFile> file = existingClientFile(folder, name);
    if (!file) {
        if (leadsOutsideFolder(folder, name)) {
            refuse(word, "a name that leads outside its folder");
            refused = true;
        }
        return std::nullopt;
    }
    if (programFolder && !servedFromProgramFolder(file->inside)) {
        refuse(word, "the program folder does not serve " + printableText(file->inside));
        refused = true;
        return std::nullopt;
    }
    if (!(programFolder ? mayReadProgramFile(file->kind, role_) : mayReadClientFile(file->kind, role_))) {
        refuse(word, "the role \"" + role_.name + "\" may not read " + printableText(file->inside));
        refused = true;
        return std::nullopt;
    }
    return file;
}

std::optional<ClientFile> TCPServer::programFolderFile(const std::string& word, const std::string& name,
                                                      bool& refused) {
    return readableFile(word, homePath, name, refused, true);
}

bool TCPServer::sendFileInPieces(const std::string& word, const std::string& path, bool withoutSecrets) {
    FilePieces pieces(path, withoutSecrets);
    const std::optional<int64_t> size = pieces.size();
    if (!size || *size == 0) {
        DebugLog("File %s doesn't exist. Send back 0", path.c_str());
        return sendInt(0);
    }
    if (*size > shared_.settings.uploadLimit || *size > INT32_MAX) {
        refuse(word, "a file of " + std::to_string(*size) + " bytes, more than the limit of " +
                         std::to_string(shared_.settings.uploadLimit));
        return false;
    }
    DebugLog("File size: %d", static_cast<int>(*size));
    if (!sendInt(static_cast<int>(*size))) return false;
    for (;;) {
        std::optional<std::string_view> piece = pieces.next();
        if (!piece) {
            // The size is out: a file that cannot be read to its end leaves the client out of step.
            logWrite(LOG_ERROR, QV_HERE, __LINE__,
                     path + " could not be read to its end for \"" + clientName() + "\"");
            endConnection();
            return false;
        }
        if (piece->empty()) return true;
        if (!sendBytes(*piece)) {
            endConnection();
            return false;
        }
    }
}

void TCPServer::getFile(const Message& m) {
    const std::string& word = m.command();
    const std::optional<std::string> name = m.field(1);
    if (!name) {
        sendInt(0);
        return;
    }
    DebugLog("GetFile:%s", name->c_str());
    std::string path;
    bool stripSecrets = false;
    if (!listingOutput_.empty() && *name == listingOutput_) {
        // The output of the client's own listing run: its temporary file, or a listing-output
        // file of the race or common folder where the name really leads.
        std::optional<std::string> output = listingOutputIsTemporary_ ? name : workstationOutputPath(*name);
        if (output) path = existingFile(*output);
        else logRefusal("Refused \"GetFile\" of \"" + clientName() + "\": its listing's output " +
                        printableText(*name) + " is no listing output file");
    } else {
        if (!normalName(word, *name)) return;
        bool refused = false;
        std::optional<ClientFile> file = readableFile(word, raceFolder, *name, refused);
        if (!file && !refused) file = programFolderFile(word, *name, refused);
        if (refused) return;
        if (file) path = file->path;
        // The server's secrets stay here.
        stripSecrets = file && keepsSecretLinesOnServer(file->kind);
    }
    if (path.empty()) {
        DebugLog("File %s doesn't exist. Send back 0", name->c_str());
        sendInt(0);
        return;
    }
    sendFileInPieces(word, path, stripSecrets);
}

void TCPServer::getFileSize(const Message& m) {
    const std::string& word = m.command();
    const std::optional<std::string> name = m.field(1);
    if (!name) {
        sendInt(-1);
        return;
    }
    if (!normalName(word, *name)) return;
    DebugLog("getFileSize:%s", name->c_str());
    bool refused = false;
    std::optional<ClientFile> file = programFolderFile(word, *name, refused);
    if (refused) return;
    sendInt(file ? static_cast<int>(std::min<uint64_t>(::getFileSize(file->path), INT32_MAX)) : 0);
}

void TCPServer::getQuoravelFile(const Message& m) {
    const std::string& word = m.command();
    const std::optional<std::string> name = m.field(1);
    std::string text;
    if (name) {
        if (!normalName(word, *name)) return;
        bool refused = false;
        std::optional<ClientFile> file = readableFile(word, raceFolder, *name, refused);
        if (refused) return;
        if (file && static_cast<int64_t>(::getFileSize(file->path)) > shared_.settings.uploadLimit) {
            refuse(word, "a listing of more than " + std::to_string(shared_.settings.uploadLimit) + " bytes");
            return;
        }
        if (file) {
            ConnectionLoaderClient client(*this);
            text = withoutSecretLines(listingFileText(file->path, client));
        }
    }
    sendBytes(intBytes(static_cast<int>(text.size())) + text);
}

void TCPServer::checkColorPriority(const Message& m) {
    const std::string& word = m.command();
    const std::optional<std::string> name = m.field(1);
    if (!name) {
        refuse(word, "no file name");
        return;
    }
    std::optional<std::string> normal = normalName(word, *name);
    if (!normal) return;
    std::optional<std::string> variant = findLstVariant(raceFolder + *normal);
    if (variant) sendText(*variant);
    else sendNak();
}

void TCPServer::getComment(const Message& m) {
    const std::string& word = m.command();
    const std::optional<std::string> name = m.field(1);
    if (!name) {
        refuse(word, "no file name");
        return;
    }
    if (!normalName(word, *name)) return;
    bool refused = false;
    std::optional<ClientFile> file = readableFile(word, raceFolder, *name, refused);
    if (refused) return;
    std::string comment = file ? getListingComment(file->inside) : std::string();
    sendText(comment.empty() ? " " : comment);
}

void TCPServer::getLstFiles(const Message&) {
    DebugLog("getLstFiles");
    std::string reply;
    if (holdsRight(RequestRight::RunListings, role_)) {
        reply = listingFileList(role_.name);
    } else {
        // The client reads the list up to its end mark: a role without the right gets an
        // empty list.
        logWrite(LOG_WARNING, QV_HERE, __LINE__,
                 "Refused \"getLstFiles\" of \"" + clientName() + "\": the role has no right for it");
    }
    reply += kListEnd;
    sendBytes(reply);
    DebugLog("Done");
}

void TCPServer::refuseUpload(const std::string& why) {
    refuse(kSendFile, why);
    // The client sends the announced bytes whatever the answer; they are dropped.
    size_t dropped = 0;
    if (!socket_.drainUntilQuiet(200, 10000, dropped)) endConnection();
    else if (dropped > 0) sendNak();
}

// "sendFile|name|size", "ACK", then the bytes (fileUploadTurn).
void TCPServer::sendFile(const Message& m) {
    const std::optional<std::string> name = m.field(1);
    std::optional<int> size = m.strictNumber(2);
    if (!name || !size) {
        refuseUpload("a missing name or size");
        return;
    }
    DebugLog("Sendfile:%s", name->c_str());
    std::optional<std::string> normal = normaliseClientFileName(*name);
    if (!normal || clientFileKind(*normal) == ClientFileKind::UserTable) {
        refuseUpload("a name the client may not write");
        return;
    }
    // Written where the name really leads, which must be inside the race folder.
    std::optional<ClientFile> target = clientFileForWriting(raceFolder, *normal);
    if (!target) {
        refuseUpload("a name that leads outside the race folder");
        return;
    }
    if (*size < 0 || *size > shared_.settings.uploadLimit) {
        refuseUpload("a size of " + std::to_string(*size) + " bytes");
        return;
    }
    std::error_code error;
    const bool exists = std::filesystem::exists(target->path, error);
    if (!mayWriteClientFile(target->kind, role_, exists)) {
        refuseUpload("the role \"" + role_.name + "\" may not write " + target->inside);
        return;
    }
    if (std::optional<std::string> full = shared_.uploads.take(raceFolder, target->path, *size, shared_.settings.uploadTotal)) {
        refuseUpload(*full);
        return;
    }
    upload_ = *target;
    uploadSize_ = *size;
    if (sendAck()) state_ = ConnectionState::FileUpload;
    else shared_.uploads.done(raceFolder, target->path, *size, false);
}

void TCPServer::fileUploadTurn() {
    const ClientFile upload = std::move(upload_);
    const int64_t size = uploadSize_;
    upload_ = ClientFile{};
    uploadSize_ = 0;
    const std::string& target = upload.path;
    bool written = false;
    // The room the upload took is given back however it ends; a written file is noted.
    struct Room {
        UploadSpace& uploads;
        const std::string& path;
        int64_t size;
        const bool& written;
        ~Room() { uploads.done(raceFolder, path, size, written); }
    } room{shared_.uploads, target, size, written};
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(target).parent_path(), error);
    // The client got the file without the server's secret lines: they go back in.
    std::optional<std::string> stored;
    if (keepsSecretLinesOnServer(upload.kind)) {
        stored = readWholeFile(target);
        if (stored && withoutSecretLines(*stored) == *stored) stored.reset();
    }
    std::string uploaded;
    platform::AtomicFileWriter writer(target);
    written = writer.isOpen();
    // Every announced byte is read, also when the file cannot be written.
    std::string chunk(64 * 1024, '\0');
    for (int64_t left = size; left > 0;) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(chunk.size())));
        if (!receiveExact(chunk.data(), n)) {
            written = false;
            return;
        }
        if (stored) uploaded.append(chunk.data(), n);
        else if (written) written = writer.write(std::string_view(chunk.data(), n));
        left -= static_cast<int64_t>(n);
    }
    if (stored && written) written = writer.write(withSecretLinesOf(uploaded, *stored));
    if (!written || !writer.commit()) {
        written = false;
        logWrite(LOG_ERROR, QV_HERE, __LINE__, "sendFile: " + target + " could not be written");
        sendNak();
        return;
    }
    DebugLog("sendFile: %s", target.c_str());
    // A listing the client saves becomes visible to its role.
    if (upload.kind == ClientFileKind::Listing && !role_.name.empty()) {
        if (!addToRoleList(role_.name, listingNameOf(upload.inside)))
            logWrite(LOG_ERROR, QV_HERE, __LINE__,
                     "The listing list of \"" + role_.name + "\" could not be written");
    }
    sendAck();
}
