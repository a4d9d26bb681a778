/*
 * Turns listing output or single texts into batches of messages and queues them on one e-mail
 * thread and one SMS thread. Each entry point checks its settings first, then builds the messages,
 * attaches a send function and submits the batch. The SenderHandOff it returns tells whether the
 * batch was queued or why it was refused; the outcome of the sending itself is not part of it.
 * stopMessageSenders ends both threads when the race closes.
 */
#include "messaging/message_senders.h"

#include "core/event_log.h"
#include "core/function_name.h"
#include "core/message_boxes.h"
#include "core/registry.h"
#include "core/ui_host.h"
#include "messaging/sms_api.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

namespace {

namespace fs = std::filesystem;

SenderHandOff refused(const std::string& why) { return {false, why}; }

// Hands the batch over, or cleans up after a refusal. The list of owned files is copied first,
// because the batch is moved into submit and the files must still be deleted here when it is not
// accepted.
SenderHandOff submitTo(SenderThread& thread, SenderBatch batch, const char* busyText) {
    std::vector<std::string> owned = batch.ownedFiles;
    SenderThread::Submit result = thread.submit(std::move(batch));
    if (result == SenderThread::Submit::Ok) return {true, {}};
    std::error_code ignored;
    for (const std::string& file : owned) fs::remove(file, ignored);
    if (result == SenderThread::Submit::Closing) return refused("The race is closing: nothing was sent");
    return refused(std::string(busyText) + " (" + std::to_string(thread.waiting()) +
                   " messages are waiting): nothing of this listing was sent");
}

// EMAIL ATTACHMENT: a copy of the file goes with the batch, so a later run that rewrites the
// file cannot change messages already queued; without the attach flag, the file's lines
// follow each body. False when the file to attach cannot be copied.
bool prepareAttachment(EmailSettings& settings, SenderBatch& batch) {
    if (settings.attachmentPath.empty()) return true;
    if (!settings.attach) {
        // A file that cannot be read adds no lines and does not hold back the mail.
        if (auto lines = readOutputLines(settings.attachmentPath)) settings.bodyTail = std::move(*lines);
        // Cleared so that submitMail passes no attachment path to sendEmail.
        settings.attachmentPath.clear();
        return true;
    }
    // The process id and a running number keep folder names apart between processes and calls.
    // create_directories gives false for a folder that already exists, so an existing one is
    // refused rather than reused.
    static std::atomic<int> serial{0};
    std::error_code error;
    fs::path folder = fs::temp_directory_path(error) /
                      ("quoravel-mail-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
    if (error || !fs::create_directories(folder, error)) return false;
    fs::permissions(folder, fs::perms::owner_all, error);
    fs::path copy = folder / fs::path(settings.attachmentPath).filename();
    if (!fs::is_regular_file(settings.attachmentPath, error) ||
        !fs::copy_file(settings.attachmentPath, copy, fs::copy_options::overwrite_existing, error)) {
        fs::remove_all(folder, error);
        return false;
    }
    settings.attachmentPath = copy.string();
    // The file must come before its folder, since fs::remove deletes a folder only when it is
    // empty and submitTo removes them in this order.
    batch.ownedFiles = {copy.string(), folder.string()};
    return true;
}

// For SendGrid the URL comes from the registry and replaces what the settings held, with an empty
// text when the key cannot be opened. It is filled in before emailSettingsProblem runs so that the
// check sees the final value.
SenderHandOff checkedSettings(EmailSettings& settings) {
    if (usesSendGrid(settings.server)) {
        std::string url;
        if (openRegKey()) {
            readRegString(kSendGridUrlValue, url);
            closeRegKey();
        }
        settings.sendGridUrl = url;
    }
    if (std::optional<std::string> problem = emailSettingsProblem(settings)) return refused(*problem);
    return {true, {}};
}

}  // namespace

// Created at the first call and shared by later ones; C++ makes this first initialisation
// thread-safe.
EMailsThread& emailsThread() {
    static EMailsThread thread;
    return thread;
}

SMSThread& smsThread() {
    static SMSThread thread;
    return thread;
}

namespace {

SenderBatch batchOf(const std::string& listing, CutOutput cut) {
    SenderBatch batch;
    batch.source = listing;
    batch.refused = cut.refused;
    batch.messages = std::move(cut.messages);
    return batch;
}

// Queues an e-mail batch: to the listing's own addresses when given, else each message to
// its record's address.
SenderHandOff submitMail(EmailSettings settings, SenderBatch batch, std::optional<std::vector<std::string>> fixedTo) {
    // Has to run before the settings become const below, since it changes the attachment path and
    // the body tail.
    if (!prepareAttachment(settings, batch)) return refused("The file to attach cannot be read: nothing was sent");
    auto shared = std::make_shared<const EmailSettings>(std::move(settings));
    // The function may run after this call has returned, so it holds its own recipients and a
    // share of the settings. A fixedTo with an empty list still counts as given: a mail with only
    // CC or BCC recipients does not fall back to m.to.
    batch.send = [shared, fixedTo](const OutgoingMessage& m) {
        return sendEmail(*shared, fixedTo ? *fixedTo : std::vector<std::string>{m.to}, m.lines, shared->attachmentPath);
    };
    return submitTo(emailsThread(), std::move(batch), "E-mail thread already running");
}

}  // namespace

SenderHandOff mailListingOutput(EmailSettings settings, const std::vector<std::string>& to, const std::string& bodyFile,
                                const std::string& listing) {
    if (SenderHandOff check = checkedSettings(settings); !check.accepted) return check;
    // One bad address refuses the whole mail, before the output is read or an attachment copied.
    for (const std::string& address : to)
        if (emailAddressProblem(address)) return refused("An EMAIL TO address is not valid: nothing was sent");
    OutgoingMessage message;
    // Without a body file the message has no lines of its own and is still queued.
    if (!bodyFile.empty()) {
        std::optional<std::vector<std::string>> lines = readOutputLines(bodyFile);
        if (!lines) return refused("The listing's output cannot be read: nothing was sent");
        message.lines = std::move(*lines);
    }
    // The status text shows the first recipient.
    for (const std::vector<std::string>* list : {&to, &std::as_const(settings.cc), &std::as_const(settings.bcc)})
        if (message.to.empty() && !list->empty()) message.to = list->front();
    CutOutput one;
    one.messages.push_back(std::move(message));
    return submitMail(std::move(settings), batchOf(listing, std::move(one)), to);
}

SenderHandOff mailListingRecords(EmailSettings settings, const std::string& outputFile, const std::string& listing) {
    if (SenderHandOff check = checkedSettings(settings); !check.accepted) return check;
    std::optional<std::vector<std::string>> lines = readOutputLines(outputFile);
    if (!lines) return refused("The listing's output cannot be read: nothing was sent");
    SenderBatch batch = batchOf(listing, cutEmailBlocks(*lines, __func__));
    // Only record mail sets this; the other batches built here keep the default.
    batch.stopAtFailure = true;
    return submitMail(std::move(settings), std::move(batch), std::nullopt);
}

SenderHandOff textListingRecords(const std::string& outputFile, const std::string& listing) {
    auto api = std::make_shared<const SMSAPI>();
    if (std::optional<std::string> problem = api->problem()) return refused(*problem);
    std::optional<std::vector<std::string>> lines = readOutputLines(outputFile);
    if (!lines) return refused("The listing's output cannot be read: nothing was sent");
    SenderBatch batch = batchOf(listing, cutSmsBlocks(*lines, __func__));
    // Only the first line is sent, so each message from cutSmsBlocks must have at least one. The
    // captured pointer keeps the SMSAPI object alive for as long as the batch needs it.
    batch.send = [api](const OutgoingMessage& m) { return api->sendSMS(m.lines.front(), m.to); };
    return submitTo(smsThread(), std::move(batch), "SMS thread already running");
}

SenderHandOff textToNumbers(int record, const std::string& text, const std::vector<std::string>& numbers,
                            const std::string& source) {
    auto api = std::make_shared<const SMSAPI>();
    if (std::optional<std::string> problem = api->problem()) return refused(*problem);
    CutOutput cut;
    // Unusable numbers are logged by record, without the number itself, and counted as refused,
    // while the rest still go. Of three numbers with one unusable, two messages are queued and
    // cut.refused is 1. The call as a whole is refused only when no number is left.
    for (const std::string& number : numbers) {
        if (phoneNumberProblem(number)) {
            logWrite(LOG_WARNING, __func__, __LINE__,
                     "record " + std::to_string(record) + ": the number is not usable");
            ++cut.refused;
            continue;
        }
        cut.messages.push_back({record, phoneDigits(number), {text}});
    }
    if (cut.messages.empty()) return refused("No usable phone number: nothing was sent");
    SenderBatch batch = batchOf(source, std::move(cut));
    batch.send = [api](const OutgoingMessage& m) { return api->sendSMS(m.lines.front(), m.to); };
    return submitTo(smsThread(), std::move(batch), "SMS thread already running");
}

SenderHandOff mailToAddress(EmailSettings settings, int record, const std::string& address,
                            const std::vector<std::string>& lines, const std::string& source) {
    // Mail to a single address goes without the attachment of the settings. With the path empty,
    // prepareAttachment returns at once and neither copies a file nor adds its lines to the body.
    settings.attach = false;
    settings.attachmentPath.clear();
    if (SenderHandOff check = checkedSettings(settings); !check.accepted) return check;
    if (emailAddressProblem(address)) {
        logWrite(LOG_WARNING, __func__, __LINE__, "record " + std::to_string(record) + ": the address is not usable");
        return refused("The e-mail address is not valid: nothing was sent");
    }
    CutOutput one;
    one.messages.push_back({record, address, lines});
    return submitMail(std::move(settings), batchOf(source, std::move(one)), std::nullopt);
}

// Asks once for both queues together, and any answer other than 'Y' drops the waiting messages.
// Both threads are stopped even when nothing waits and no question was asked.
void stopMessageSenders() {
    const size_t waiting = emailsThread().waiting() + smsThread().waiting();
    bool flush = false;
    if (waiting > 0)
        flush = yesNoBox(
                    "%zu e-mail or text messages are still waiting to be sent.\n"
                    "Send them before the race closes? (No drops them.)",
                    waiting) == 'Y';
    // Stays empty unless the user chose to send, so without a flush stop gets no function that
    // would write to a wait dialog that is not open.
    std::function<void(size_t)> showLeft;
    if (flush) {
        ui::uiHost().openWaitDialog("Sending messages");
        showLeft = [](size_t left) { ui::uiHost().setWaitLine(1, std::to_string(left) + " messages left to send"); };
    }
    // The threads are stopped one after the other, e-mail first, and the counts of dropped
    // messages are added up for a single log line.
    size_t dropped = emailsThread().stop(flush, showLeft);
    dropped += smsThread().stop(flush, showLeft);
    if (flush) ui::uiHost().closeWaitDialog();
    if (dropped > 0)
        logWrite(LOG_WARNING, QV_HERE, __LINE__,
                 std::to_string(dropped) + " e-mail or text messages were dropped as the race closed");
}
