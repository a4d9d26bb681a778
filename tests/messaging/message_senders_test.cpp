// The senders fed by listings: the checks of entrants' addresses and numbers, the cutting of
// a listing's output at its markers, the bounded queue of a sender thread, and e-mail
// passwords going only over TLS (against a local SMTP server).

#include "core/registry.h"
#include "core/settings.h"
#include "core/sender_markers.h"
#include "messaging/outgoing_messages.h"
#include "messaging/send_email.h"
#include "messaging/sender_thread.h"
#include "messaging/sms_api.h"
#include "messaging/smtp_client.h"
#include "support/peer_helpers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <sstream>

namespace {

using json = Json::Value;

TEST(OutgoingMessages, AddressesAndNumbersAreCheckedOneByOne) {
    struct Case {
        const char* value;
        bool email;
        bool usable;
    };
    // Spaces around a single address are accepted, as the second row shows, but a second address
    // behind any separator is refused. In the number rows the leading 1 belongs to the value.
    // Punctuation alone does no harm; seven digits ("1555-010") are too few, and two numbers run
    // together with spaces are refused although they hold nothing but digits and spaces.
    static const Case cases[] = {
        {"ann@example.com", true, true},
        {"  o'neil+5k@mail.example.co.uk ", true, true},
        {"ann@example.com\r\nRCPT TO:<evil@example.net>", true, false},
        {"ann@example.com\nBcc: evil@example.net", true, false},
        {"ann@example.com,bob@example.com", true, false},
        {"ann@example.com bob@example.com", true, false},
        {"ann@example.com;bob@example.com", true, false},
        {"Ann <ann@example.com>", true, false},
        {"ann@@example.com", true, false},
        {"ann.@example.com", true, false},
        {"ann@-example.com", true, false},
        {"ren\xe9@example.com", true, false},
        {"no address", true, false},
        {"1(775) 555-0101", false, true},
        {"1+44 7700 900123", false, true},
        {"1775.555.0105", false, true},
        {"1775-555-0101\r\n1775-555-0199", false, false},
        {"1775 555 0103; 775 555 0199", false, false},
        {"1775 555 0103 775 555 0199", false, false},
        {"1555-010", false, false},
        {"1775-555-CALL", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        auto problem = c.email ? emailAddressProblem(c.value) : phoneNumberProblem(c.value);
        // Both checks return a reason or nothing, so no value means usable; when the expectation
        // fails, the reason is printed.
        EXPECT_EQ(!problem.has_value(), c.usable) << problem.value_or("");
    }
    // All punctuation goes and the leading 1 stays, which leaves eleven digits.
    EXPECT_EQ(phoneDigits("1(775) 555-0101"), "17755550101");
}

// Writes the marker lines as a listing does and reads them back as a file's lines.
std::vector<std::string> outputLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline splits at line feeds only and adds no empty line at the end: "1 MARY\n\n" gives "1
    // MARY" and "". A carriage return would stay in its line.
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

TEST(OutgoingMessages, MarkersKeepHostileFieldValuesOnTheirLineAndOutOfOtherMessages) {
    // Each page: its lines, then the marker of its record.
    std::string output;
    // The value goes raw to senderMarkerLine, line breaks included. Writing and cutting are thus
    // tested together: what the one lets through, the other has to face.
    auto page = [&](const std::string& row, SenderMarkerKind kind, const std::string& value, int record) {
        output += row + "\n\n" + senderMarkerLine(kind, value, record) + "\n";
    };
    page("1 MARY", SenderMarkerKind::Email, "mary@example.org", 2);
    // The field holds a line break, a second address and the text "> #9". If any of it got onto a
    // line of its own, it would turn up in the next page or as a message for another record.
    page("2 ANN", SenderMarkerKind::Email, "ann@example.com\r\nRCPT TO:<evil@example.net> > #9", 3);
    // An empty address takes its page out of the output without counting as refused, so refused
    // stays at 1 below.
    page("3 BOB", SenderMarkerKind::Email, "", 4);
    page("4 TOM", SenderMarkerKind::Email, "tom@example.net", 5);
    // Lines behind the last marker belong to no record. They must not become a third message or
    // join the one before them.
    output += "after the last marker\n";
    CutOutput cut = cutEmailBlocks(outputLines(output), "test");
    ASSERT_EQ(cut.messages.size(), 2u);
    EXPECT_EQ(cut.refused, 1) << "Ann's address is refused; Bob has none";
    EXPECT_EQ(cut.messages[0].record, 2);
    EXPECT_EQ(cut.messages[0].to, "mary@example.org");
    // For e-mail the empty line between the row and its marker belongs to the message; the
    // text-message blocks further down lose it.
    EXPECT_EQ(cut.messages[0].lines, (std::vector<std::string>{"1 MARY", ""}));
    EXPECT_EQ(cut.messages[1].record, 5);
    EXPECT_EQ(cut.messages[1].lines, (std::vector<std::string>{"4 TOM", ""}))
        << "neither Ann's nor Bob's page, nor any part of Ann's field, reaches Tom";

    std::string texts;
    // Writes one block with a marker for each number. The blank lines behind the markers end up in
    // front of the next block, so the cutting has to drop them there.
    auto sms = [&](const std::string& row, std::vector<std::string> numbers, int record) {
        texts += row + "\n\n";
        for (const std::string& n : numbers) texts += senderMarkerLine(SenderMarkerKind::Sms, n, record) + "\n";
        texts += "\n\n";
    };
    sms("1 MARY", {"1775-555-0102", "1775 555 0112"}, 2);
    // The number brings a line break and a complete marker of its own. If that became a line,
    // there would be a message to 15550000000, and four messages instead of three.
    sms("2 ANN", {"1775-555-0103\n<SMS 15550000000 >"}, 3);
    sms("3 TOM", {"1775.555.0105"}, 5);
    CutOutput textCut = cutSmsBlocks(outputLines(texts), "test");
    // Two messages for record 2, one for each number, and one for record 5; the block between them
    // is refused as a whole.
    ASSERT_EQ(textCut.messages.size(), 3u);
    EXPECT_EQ(textCut.refused, 1);
    EXPECT_EQ(textCut.messages[0].to, "17755550102");
    EXPECT_EQ(textCut.messages[1].to, "17755550112");
    EXPECT_EQ(textCut.messages[1].lines, textCut.messages[0].lines) << "consecutive markers share their block";
    // Blank lines are gone on both sides of the row, unlike in the e-mail blocks, so a text
    // message carries no empty lines.
    EXPECT_EQ(textCut.messages[0].lines, std::vector<std::string>{"1 MARY"});
    EXPECT_EQ(textCut.messages[2].to, "17755550105");
    EXPECT_EQ(textCut.messages[2].lines, std::vector<std::string>{"3 TOM"});
}

// The first message is held inside its send call until the test sets release. That freezes the
// queue in a known state, so the numbers for waiting, refused and dropped messages do not depend
// on timing. mutex guards release and sent; inHand tells the test that the thread has reached the
// send.
TEST(SenderThread, ABatchThatDoesNotFitIsRefusedWholeAndStoppingDropsWhatWaits) {
    std::mutex mutex;
    std::condition_variable changed;
    bool release = false;
    std::atomic<int> inHand{0};
    std::vector<std::string> sent;
    auto batchOf = [&](std::vector<std::string> names) {
        SenderBatch batch;
        batch.source = "TEST.LST";
        for (std::string& n : names) batch.messages.push_back({1, n, {"text"}});
        // The callback refers to this test's locals and runs on the sender thread. They have to
        // outlive that thread, which is why thread is declared after them.
        batch.send = [&](const OutgoingMessage& m) {
            std::unique_lock lock(mutex);
            ++inHand;
            changed.notify_all();
            // The wait gives up the mutex, so the test can take it while the message is held. The
            // limit of 20 s keeps a failed assertion elsewhere from hanging the program.
            changed.wait_for(lock, std::chrono::seconds(20), [&] { return release; });
            sent.push_back(m.to);
            return SendOutcome{true, {}};
        };
        return batch;
    };
    // The 4 is the limit of the queue; the message in hand counts towards it.
    SenderThread thread({"Test message", "Done"}, 4);
    ASSERT_EQ(thread.submit(batchOf({"a", "b", "c"})), SenderThread::Submit::Ok);
    {
        std::unique_lock lock(mutex);
        // The test must not go on before "a" is in hand. Otherwise stop(false) could find it still
        // in the queue and drop four messages instead of three.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return inHand == 1; }));
    }
    EXPECT_EQ(thread.waiting(), 3u) << "the message in hand still waits";
    // Three wait, and 3 + 2 = 5 is over the limit. Neither "d" nor "e" is taken, as the next
    // submit shows: "d" alone makes 3 + 1 = 4 and fits.
    EXPECT_EQ(thread.submit(batchOf({"d", "e"})), SenderThread::Submit::Full) << "two more do not fit into four";
    EXPECT_EQ(thread.submit(batchOf({"d"})), SenderThread::Submit::Ok);
    EXPECT_EQ(thread.waiting(), 4u);

    // stop waits for the message in hand, so another thread has to release it. The pause of 200 ms
    // lets stop(false) drop the queue first; released earlier, the thread could go on to "b".
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::lock_guard lock(mutex);
        release = true;
        changed.notify_all();
    });
    size_t dropped = thread.stop(false);
    releaser.join();
    // Dropped are "b", "c" and "d". The refused batch does not count as accepted, so accepted is 4
    // and equals 1 sent plus 3 dropped.
    EXPECT_EQ(dropped, 3u);
    EXPECT_EQ(sent, std::vector<std::string>{"a"}) << "only the message in hand went out";
    SenderCounts counts = thread.counts();
    EXPECT_EQ(counts.accepted, 4);
    EXPECT_EQ(counts.sent, 1);
    EXPECT_EQ(counts.dropped, 3);
    EXPECT_EQ(thread.waiting(), 0u);
    // A new batch starts the thread again.
    ASSERT_EQ(thread.submit(batchOf({"f"})), SenderThread::Submit::Ok);
    // release is still true, so "f" is not held. stop(true) sends what waits before it ends, hence
    // nothing dropped.
    EXPECT_EQ(thread.stop(true), 0u);
    EXPECT_EQ(sent, (std::vector<std::string>{"a", "f"}));
}

// A send that throws (a reply read past its checks) fails that message only: the thread goes
// on with the next, and the program with it.
TEST(SenderThread, ASendThatThrowsFailsOnlyItsMessage) {
    // No lock here: the sender thread writes it, and the test reads it only after stop(true) has
    // ended that thread.
    std::vector<std::string> sent;
    SenderBatch batch;
    batch.source = "TEST.LST";
    for (const char* to : {"a", "b", "c"}) batch.messages.push_back({1, to, {"text"}});
    batch.send = [&](const OutgoingMessage& m) {
        // An exception that leaves a thread's function ends the whole program through
        // std::terminate, so the sender thread has to catch it around each single send.
        if (m.to == "b") throw Json::LogicError("LargestInt out of Int64 range");
        sent.push_back(m.to);
        return SendOutcome{true, {}};
    };
    SenderThread thread({"Test message", "Done"}, 4);
    ASSERT_EQ(thread.submit(std::move(batch)), SenderThread::Submit::Ok);
    // The failed message counts as failed, not as dropped: three accepted are 2 sent and 1 failed.
    EXPECT_EQ(thread.stop(true), 0u);
    EXPECT_EQ(sent, (std::vector<std::string>{"a", "c"}));
    const SenderCounts counts = thread.counts();
    EXPECT_EQ(counts.sent, 2);
    EXPECT_EQ(counts.failed, 1);
}

// SendGrid's refusal: its first error message, whatever else the reply holds.
TEST(SendEmail, SendGridRefusalsGiveTheirFirstMessage) {
    struct Case {
        const char* name;
        std::string reply;
        std::string message;
    };
    // Whenever no message can be taken from the reply the answer is an empty text. The escaped
    // letter comes back as the single byte E9, not as UTF-8. JsonCpp nests 1000 levels deep by
    // default, so 1001 brackets go one past the limit; the parser reports that by throwing, and
    // the answer must still be empty.
    const Case cases[] = {
        {"a refusal", R"({"errors":[{"message":"The from address does not match","field":"from"},{"message":"x"}]})",
         "The from address does not match"},
        {"an escaped letter", R"({"errors":[{"message":"Caf\u00e9"}]})", "Caf\xE9"},
        {"errors not objects", R"({"errors":["text",1]})", ""},
        {"no errors", R"({"errors":[]})", ""},
        {"not JSON", "<html>Bad Gateway</html>", ""},
        {"nested past the limit", std::string(1001, '[') + std::string(1001, ']'), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(sendGridErrorMessage(c.reply), c.message) << c.name;
}

TEST(SendEmail, PasswordsGoOnlyOverTls) {
    struct Case {
        const char* name;
        bool tls;
        bool sent;
    };
    static const Case cases[] = {{"no STARTTLS offered", false, false}, {"STARTTLS offered", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::TempDir dir;
        // User and password are the same in both cases and match those in the settings below, so
        // TLS is the only thing that decides.
        std::vector<std::string> args = {"--auth", "PLAIN", "--user", "timer", "--password", "mail-secret"};
        if (c.tls) {
            ASSERT_TRUE(qvtest::makeSelfSignedCertificate(dir / "cert.pem", dir / "key.pem", "localhost", true));
            // The test certificate is signed by itself, and this setting lets the client accept
            // it. The peer needs the certificate and its key to offer STARTTLS.
            ASSERT_TRUE(writeRegByte(kSmtpAcceptSelfSignedValue, 1));
            args.insert(args.end(), {"--cert", (dir / "cert.pem").string(), "--key", (dir / "key.pem").string()});
        }
        qvtest::PeerServer smtp("smtp_peer.py", args, dir.path());
        ASSERT_TRUE(smtp.started());
        EmailSettings settings;
        settings.server = "127.0.0.1";
        settings.port = smtp.port();
        settings.from = "results@race.test";
        settings.user = "timer";
        settings.password = "mail-secret";
        SendOutcome outcome = sendEmail(settings, {"ann@example.com"}, {"1 ANN 18:06"}, "");
        EXPECT_EQ(outcome.sent, c.sent) << outcome.reason;
        if (c.sent) {
            // Waiting for the message first means that the sign-in, which comes before it, has
            // been recorded when the events are read.
            ASSERT_TRUE(smtp.waitForEvents("message", 1, 10'000));
            EXPECT_TRUE(smtp.events("message")[0]["tls"].asBool());
            ASSERT_EQ(smtp.events("auth").size(), 1u);
            EXPECT_TRUE(smtp.events("auth")[0]["ok"].asBool());
        } else {
            EXPECT_EQ(outcome.reason, "The server offers no STARTTLS: the password is not sent unencrypted");
            // Not even a sign-in was tried, and the message was not sent without one either.
            EXPECT_TRUE(smtp.events("auth").empty());
            EXPECT_TRUE(smtp.events("message").empty());
        }
    }
}

// The text-message settings of one case, written to the test's store; empty values are cleared.
struct SmsSettings {
    // urlSetting is the name under which the provider's address is stored, url the address itself.
    // The two tests below that run servers leave url empty in their tables or write it later,
    // since the port is known only at run time.
    std::string provider, urlSetting, url, login, password, apiKey, fromPhone;
};

SmsSettings smsSettings(std::string provider, std::string urlSetting, std::string url, std::string login,
                        std::string password, std::string apiKey = "", std::string fromPhone = "") {
    return {std::move(provider), std::move(urlSetting), std::move(url),      std::move(login),
            std::move(password), std::move(apiKey),     std::move(fromPhone)};
}

// Writes to two places: login, password, key and address go to the store, provider and sender
// number straight to Settings. A default SmsSettings clears them all, and the tests use it that
// way at their end.
[[nodiscard]] bool applySmsSettings(const SmsSettings& s) {
    if (!openRegKey()) return false;
    bool ok = writeRegString(kSmsLoginValue, s.login) && writeRegString(kSmsPasswordValue, s.password) &&
              writeRegString(kSmsApiKeyValue, s.apiKey);
    // Goes through the address settings of all providers: the one named gets the address and the
    // others are emptied, so no address of an earlier case is left. An empty urlSetting matches
    // none and clears the lot.
    for (const char* name : kSmsUrlValues) ok = ok && writeRegString(name, name == s.urlSetting ? s.url : "");
    // closeRegKey stands in front of the && so that it runs even when a write has failed; the
    // other way round the key would stay open.
    ok = closeRegKey() && ok;
    Settings.smsProvider = s.provider;
    // The key can also come from the race's rules. With this one empty, only the stored key
    // counts, and the "no key" case really has none.
    Settings.smsApiKey.clear();
    Settings.smsFromPhone = s.fromPhone;
    return ok;
}

// The fields of a form-encoded text ("a=1&b=2"), decoded; an empty piece is passed over.
std::vector<std::pair<std::string, std::string>> formFields(const std::string& text) {
    auto decode = [](const std::string& piece) {
        std::string out;
        for (size_t i = 0; i < piece.size(); ++i) {
            if (piece[i] == '+') out += ' ';
            else if (piece[i] == '%' && i + 2 < piece.size()) {
                out += static_cast<char>(std::stoi(piece.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else out += piece[i];
        }
        return out;
    };
    std::vector<std::pair<std::string, std::string>> fields;
    std::istringstream in(text);
    // The text is split at & and = before it is decoded, so an encoded separator stays part of its
    // value: "a=1%262" is one field, a with "1&2".
    for (std::string piece; std::getline(in, piece, '&');) {
        if (piece.empty()) continue;
        const size_t equals = piece.find('=');
        // The first = ends the name and later ones belong to the value. A piece without = becomes
        // a name with an empty value.
        fields.emplace_back(decode(piece.substr(0, equals)),
                            equals == std::string::npos ? std::string() : decode(piece.substr(equals + 1)));
    }
    return fields;
}

TEST(SmsApi, NothingIsSentWithoutAnHttpsAddressAndTheAccountItNeeds) {
    const std::string notSent = ": nothing was sent";
    const std::string noLogin =
        "The text-message login and password are not set (settings \"SMS login\" and "
        "\"SMS password\")" +
        notSent;
    struct Case {
        const char* name;
        SmsSettings settings;
        std::string problem;  // empty: a message can be sent
    };
    const Case cases[] = {
        {"no gateway", smsSettings("", "", "", "timer", "pw"), "Unknown or no SMS provider specified"},
        {"an unknown gateway", smsSettings("Pigeon", "", "", "timer", "pw"), "Unknown or no SMS provider specified"},
        {"no address", smsSettings("TwiLio", "", "", "AC1", "pw", "", "1775"),
         "The text-message provider's address is not set (setting \"SMS Twilio URL\")" + notSent},
        {"plain http to another host",
         smsSettings("UpCellText", "SMS UpCellText URL", "http://gateway.example.com", "timer", "pw"),
         "The text-message provider's address (setting \"SMS UpCellText URL\") must begin with https://" + notSent},
        {"plain http that only looks local",
         smsSettings("UpCellText", "SMS UpCellText URL", "http://127.0.0.1.example.com", "timer", "pw"),
         "The text-message provider's address (setting \"SMS UpCellText URL\") must begin with https://" + notSent},
        {"plain http on this machine",
         smsSettings("UpCellText", "SMS UpCellText URL", "http://127.0.0.1:9", "timer", "pw"), ""},
        {"https", smsSettings("UPCELLTEXT", "SMS UpCellText URL", "https://gateway.example.com", "timer", "pw"), ""},
        {"no login", smsSettings("BULKSMS", "SMS BulkSMS URL", "https://gateway.example.com", "", "pw"), noLogin},
        {"no password", smsSettings("UpCellText", "SMS UpCellText URL", "https://gateway.example.com", "timer", ""),
         noLogin},
        {"no key",
         smsSettings("TextingForward", "SMS TextingForward URL", "https://gateway.example.com", "timer", "pw"),
         "The text-message API key is not set (setting \"SMS API key\" or SMS API KEY in the race's rules)" + notSent},
        {"no sender number", smsSettings("TwiLio", "SMS Twilio URL", "https://gateway.example.com", "AC1", "pw"),
         "SMS FROM PHONE is not set in the race's rules" + notSent},
        {"an API key without a login",
         smsSettings("SendinBlue", "SMS SendinBlue URL", "https://gateway.example.com", "", "k"), ""},
        {"no API key", smsSettings("SendinBlue", "SMS SendinBlue URL", "https://gateway.example.com", "timer", ""),
         "Go to Online and enter your userid/password."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(applySmsSettings(c.settings));
        // Built after the settings are in place, so that it works with those of this case.
        SMSAPI api;
        EXPECT_EQ(api.problem().value_or(""), c.problem);
        if (!c.problem.empty()) {
            // sendSMS has to refuse by itself, with the reason problem() gives, also when a caller
            // has not asked first. The cases without a problem are not sent, as no server stands
            // behind their addresses.
            SendOutcome outcome = api.sendSMS("hello", "17755550102");
            EXPECT_FALSE(outcome.sent);
            EXPECT_EQ(outcome.reason, c.problem);
        }
    }
    ASSERT_TRUE(applySmsSettings({}));
}

// A text with the form's own separators stays one field of the request, and a refusal whose
// reply echoes the request gives a reason without the number, the text or a secret; the
// trace file holds none of them either.
TEST(SmsApi, FormTextsStayOneFieldAndSecretsStayOutOfReasonsAndTraces) {
    // The characters are those with a meaning in a form or an address. Left unescaped, the & would
    // start a new field, the + would come back as a space, the # would cut the address short, and
    // ";password=x" looks like a field of its own.
    const std::string text = "Ann & Bob=1st +50% #2;password=x";
    struct Case {
        SmsSettings settings;
        bool inQuery;                    // the fields are in the address, not the body
        const char* textField;           // the field that carries the text
        std::vector<std::string> names;  // every field of the request, in order
    };
    const Case cases[] = {
        {smsSettings("UpCellText", "SMS UpCellText URL", "", "timer", "pw-Secret-9"),
         true,
         "shortmessage",
         {"username", "password", "shortmessage", "destnumber"}},
        {smsSettings("TextingForward", "SMS TextingForward URL", "", "timer", "pw-Secret-9", "KEY-Secret-4"),
         true,
         "smsmsg",
         {"keyword", "usercode", "passcode", "apikey", "smsto", "smsmsg"}},
        {smsSettings("TwiLio", "SMS Twilio URL", "", "AC1", "pw-Secret-9", "", "1 775 555 0000"),
         false,
         "Body",
         {"To", "From", "Body"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings.provider);
        qvtest::TempDir dir;
        qvtest::ScopedCurrentDir here(dir.path());
        // Turns the trace on. It goes to Debug.txt in the current folder, which is why the test
        // moves into a folder of its own first.
        Settings.debug = 1;
        // Two peers, each with its events in a folder of its own.
        std::filesystem::create_directory(dir / "gateway");
        std::filesystem::create_directory(dir / "echo");
        // Two servers refuse in different ways: this one with a plain 500, whose recorded request
        // is examined below, the other with a 403 that repeats what was sent to it.
        qvtest::PeerServer gateway("http_peer.py", {"--status", "500"}, dir / "gateway");
        // What must stay private: the number, the text and the case's own secrets.
        std::vector<std::string> hidden = {"7755550102", "Ann", c.settings.password};
        if (!c.settings.apiKey.empty()) hidden.push_back(c.settings.apiKey);
        std::string echoed = "no:";
        // The reply carries the whole text in place of the short search word, so it echoes number,
        // text, password and key, separated by spaces.
        for (const std::string& h : hidden) echoed += " " + (h == "Ann" ? text : h);
        qvtest::PeerServer echo("http_peer.py", {"--status", "403", "--body", echoed}, dir / "echo");
        ASSERT_TRUE(gateway.started() && echo.started());
        for (qvtest::PeerServer* peer : {&gateway, &echo}) {
            SmsSettings settings = c.settings;
            // Plain http is accepted here only because the host is this machine.
            settings.url = "http://127.0.0.1:" + std::to_string(peer->port());
            ASSERT_TRUE(applySmsSettings(settings));
            SMSAPI api;
            ASSERT_FALSE(api.problem().has_value()) << *api.problem();
            SendOutcome outcome = api.sendSMS(text, "1 (775) 555-0102");
            EXPECT_FALSE(outcome.sent);
            for (const std::string& h : hidden)
                EXPECT_EQ(outcome.reason.find(h), std::string::npos) << h << " in " << outcome.reason;
        }
        Settings.debug = 0;
        // One request for one message: an answer of 500 is not tried again.
        ASSERT_EQ(gateway.events("request").size(), 1u);
        const json request = gateway.events("request")[0];
        std::string form = request["body"].asString();
        if (c.inQuery) {
            const std::string path = request["path"].asString();
            // What follows the question mark has the form of a body, so formFields reads both
            // kinds.
            form = path.substr(path.find('?') + 1);
        }
        std::vector<std::pair<std::string, std::string>> fields = formFields(form);
        std::vector<std::string> names;
        for (const auto& field : fields) names.push_back(field.first);
        // The list must match exactly and in order. An unescaped & in the text would show up here
        // as an extra name.
        EXPECT_EQ(names, c.names) << form;
        for (const auto& [name, value] : fields) {
            if (name == c.textField) {
                EXPECT_EQ(value, text);
            }
        }
        const std::string trace = qvtest::readFile(dir / "Debug.txt");
        // Without this check an empty or missing trace would pass the search below, which looks
        // only for things that must not be there.
        EXPECT_NE(trace.find("Send a text message through"), std::string::npos) << "the trace was written";
        for (const std::string& h : hidden) EXPECT_EQ(trace.find(h), std::string::npos) << h << " in the trace";
    }
    ASSERT_TRUE(applySmsSettings({}));
}

// Texts with quotes, backslashes and characters beyond ASCII reach the gateways whole: as a
// JSON string for SendinBlue, as UTF-16 code units for BulkSMS.
TEST(SmsApi, MessageTextsArriveWhole) {
    struct Case {
        const char* provider;
        const char* urlSetting;
        const char* reply;
        std::function<void(const json& request)> check;
    };
    // The last two bytes are é and the euro sign in Windows-1252. As UTF-8 they would be invalid,
    // so each gateway's text has to be converted, not copied.
    const std::string text = "Ann \"The Rocket\" O\\Neil: 1st, 18:06 \xe9\x80";
    // The replies are what each gateway says on success, since sent depends on the reply and not
    // only on the status of the request.
    const Case cases[] = {
        {"SendinBlue", "SMS SendinBlue URL", "{\"code\":\"success\"}",
         [](const json& request) {
             json body;
             // Parsing the body is a check in itself: a quote or backslash copied without escaping
             // would break the JSON string or change its value.
             ASSERT_TRUE(Json::Reader().parse(request["body"].asString(), body)) << request["body"].asString();
             EXPECT_EQ(body["text"].asString(), "Ann \"The Rocket\" O\\Neil: 1st, 18:06 \u00e9\u20ac");
             EXPECT_EQ(body["to"].asString(), "17755550102");
             // A text that closed its own string could add members. The count would then no longer
             // be four.
             EXPECT_EQ(body.getMemberNames().size(), 4u) << "nothing added to the object";
         }},
        {"BULKSMS", "SMS BulkSMS URL", "0|IN_PROGRESS|1",
         [](const json& request) {
             std::string body = request["body"].asString();
             // Each character is four hex digits: A is 0041, n is 006E, the space 0020 and the
             // quote 0022.
             EXPECT_NE(body.find("&message=0041006E006E00200022"), std::string::npos) << body;
             // The text is the last field of the body, so its end can be compared: "8:06", a
             // space, then 00E9 and 20AC. Two bytes in the source text have become two code units.
             EXPECT_TRUE(
                 body.ends_with("0038003A003000360020"
                                "00E9"
                                "20AC"))
                 << "the euro sign as U+20AC: " << body;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.provider);
        qvtest::TempDir dir;
        qvtest::PeerServer gateway("http_peer.py", {"--body", c.reply}, dir.path());
        ASSERT_TRUE(gateway.started());
        // The writes are chained with the opening and the closing of the key, so any failure ends
        // the test here rather than as a puzzling refusal later.
        ASSERT_TRUE(
            openRegKey() && writeRegString(c.urlSetting, "http://127.0.0.1:" + std::to_string(gateway.port())) &&
            writeRegString(kSmsLoginValue, "timer") && writeRegString(kSmsPasswordValue, "s3cret") && closeRegKey());
        Settings.smsProvider = c.provider;
        SMSAPI api;
        ASSERT_FALSE(api.problem().has_value()) << *api.problem();
        SendOutcome outcome = api.sendSMS(text, "1 (775) 555-0102");
        EXPECT_TRUE(outcome.sent) << outcome.reason;
        ASSERT_EQ(gateway.events("request").size(), 1u);
        c.check(gateway.events("request")[0]);
    }
    // Leaves no gateway set, so a later test does not start with the one used here.
    Settings.smsProvider.clear();
}

}  // namespace
