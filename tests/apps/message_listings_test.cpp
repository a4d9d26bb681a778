// Listings whose output goes by e-mail or text message, in QVServer's wired engine: the run
// hands its output to the sender threads, which deliver to a local SMTP server (aiosmtpd) and
// to a local HTTP server standing in for each text-message gateway. Closing the race stops
// the senders.
//
// The race: finishers of 5K in order MARY JONES (record 2), JOHN SMITH (1), ANN BROWN (3,
// whose e-mail field carries a CR LF and a second command and whose phone field two
// numbers), TOM CLARK (5) and BOB ADAMS (4, no address, no number).

#include "apps/qvserver/server_wiring.h"
#include "core/event_log.h"
#include "core/registry.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "listing/announcer_model.h"
#include "listing/listing_host.h"
#include "listing/run_listing_file.h"
#include "messaging/message_senders.h"
#include "support/peer_helpers.h"
#include "racedb/database_state.h"
#include "support/log_records.h"
#include "support/session_fixture_helpers.h"
#include "support/scoped_install.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using json = Json::Value;
using qvtest::PeerServer;

// Pads to 20 columns even when there is no value, so "HEADER" alone gets 14 blanks before the line
// end. The race's [CONTROL] rules are built with the same layout.
std::string line(const std::string& keyword, const std::string& value = {}) {
    std::string text = keyword;
    text.resize(20, ' ');
    return text + value + "\r\n";
}

// Asks every 20 ms and once more after the last sleep, so a change during that sleep still counts.
// Only the sleeps are added up: a timeout of 10'000 means 500 rounds, and the time done() itself
// takes comes on top.
bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

// The senders write their closing summary into this pane, and the tests wait for it to know that a
// run's messages are finished.
std::string statusText() { return ui::HeadlessUi::instance().paneText(ui::StatusPane::Status); }

// Writes one setting and gives true only if opening, writing and closing all succeed. Settings
// outlive a race, so the tests write an empty string to take one back.
bool setText(const char* name, const std::string& value) {
    return openRegKey() && writeRegString(name, value) && closeRegKey();
}

std::string headerValue(const json& event, const std::string& name) {
    for (const auto& h : event["headers"])
        if (Json::Value(h[0]).asString() == name) return h[1].asString();
    return "<none>";
}

// One finisher's message: the record, the row the listing writes for it, the digits its
// SMS marker gives.
struct Finisher {
    int record;
    const char* address;
    const char* row;
    const char* digits;
};
// Each row begins with the finisher's place. Tom's is 4 because Ann, whose message is refused,
// still holds place 3 in the listing.
const Finisher kMary{2, "mary@example.org", "    1   18:06 MARY JONES           ", "17755550102"};
const Finisher kJohn{1, "john.smith@example.com", "    2   18:40 JOHN SMITH           ", "17755550101"};
const Finisher kTom{5, "tom@example.net", "    4   20:02 TOM CLARK            ", "17755550105"};
// In finishing order, which is the order the messages are sent in: the tests compare message i
// with kSent[i]. Ann is missing because her address and number are refused, Bob because he has
// neither.
const Finisher kSent[] = {kMary, kJohn, kTom};

// The fixture race open in the wired engine, with its own current folder (listing output,
// event log) and the event log running.
struct MessageRace {
    qvtest::TempDir work;
    qvtest::ScopedCurrentDir cwd{work.path()};
    qvtest::SessionRace race{"races/messages", "RACE"};

    // Only prepares the race, without opening it. The rules are in RACE.INI before the test calls
    // open(), and a test can start its servers and write its settings in between.
    explicit MessageRace(const std::string& rules = {}) {
        wireServerEngine();
        ui::HeadlessUi::instance().reset();
        if (!rules.empty()) race.write("RACE.INI", "[CONTROL]\r\n" + rules);
        // Comes after the change of folder in the member list, so the log is written below this
        // test's own folder.
        Log::CreateInstance();
    }
    // The log is closed before the members go, since its file lies in the temporary folder that is
    // removed with them.
    ~MessageRace() { Log::DestroyInstance(); }

    bool run(const std::string& name, const std::string& text) {
        race.write(name, text);
        return runListingForOpenRace(name);
    }

    // The event log's lines so far (the log is closed and opened again).
    std::vector<std::string> logLines() {
        // Closing the log first makes sure that its lines are in the file before it is read.
        Log::DestroyInstance();
        std::string path = (work / ("Logs/" + Log::timeStamp("%F") + "_quoravel.log")).string();
        std::vector<std::string> lines;
        // The file holds encrypted records, which have to be split and decrypted before text can
        // be searched for. A log that was not written gives an empty list.
        if (fs::exists(path)) lines = qvtest::decryptLines(qvtest::splitRecords(qvtest::readFile(path)));
        Log::CreateInstance();
        return lines;
    }
    // Looks for the text within single lines. Each call closes and opens the log again through
    // logLines, so it belongs after the sending is done.
    bool logHas(const std::string& text) {
        for (const std::string& l : logLines())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};

// One page per finisher, by e-mail to the address in the finisher's Email field.
std::string resultsByMail(uint16_t port, const std::string& extra = {}) {
    // One record per page makes each finisher a message of its own, and EMAIL TO names the field
    // with the address. The extra lines go in before HEADER, because what follows HEADER is header
    // text up to ".end".
    return line("EVENT", "5K") + line("FIELD", "Name") + line("RECORDS/PAGE", "1") + line("TO PAGE NUMBER", "0") +
           line("PAGE LENGTH", "4") + line("NO PAGE NUMBERS") + line("EMAIL TO", "Email") +
           line("EMAIL SERVER", "127.0.0.1") + line("EMAIL PORT", std::to_string(port)) +
           line("EMAIL FROM", "results@race.test") + line("EMAIL SUBJECT", "Your 5K result") + extra + line("HEADER") +
           "Spring 5K:\r\n.end\r\n";
}

// One page per finisher, by text message to the number in the finisher's Phone field.
std::string resultsByText() {
    // Without column headers a page is just the header line and the finisher's row, which is what
    // smsText puts together.
    return line("EVENT", "5K") + line("FIELD", "Name") + line("RECORDS/PAGE", "1") + line("TO PAGE NUMBER", "0") +
           line("PAGE LENGTH", "4") + line("NO PAGE NUMBERS") + line("NO COLUMN HEADERS") +
           line("SMS DESTINATION", "Phone") + line("HEADER") + "Spring 5K:\r\n.end\r\n";
}

// The text of a finisher's text message: the block's lines joined without a separator.
std::string smsText(const Finisher& f) { return std::string("Spring 5K:") + f.row; }

// A form value as the gateways' requests carry it: letters, digits and ~-*()'_ kept, blank
// as '+', everything else %XX.
std::string formValue(const std::string& text) {
    // A separate encoder for the expected values, so that the program's own encoding is not
    // checked against itself. "Spring 5K:" becomes "Spring+5K%3A".
    std::string out;
    // Room for a percent sign, two hex digits and the closing null.
    char buffer[4];
    // Unsigned, because isalnum must not be given a negative value and %02X would print one with
    // more than two digits.
    for (unsigned char c : text) {
        if (std::isalnum(c) || std::string("~-*()'_").find(static_cast<char>(c)) != std::string::npos) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            std::snprintf(buffer, sizeof buffer, "%%%02X", c);
            out += buffer;
        }
    }
    return out;
}

// Writes each character as four hex digits, the form of the 16-bit message: "5K" becomes
// "0035004B".
std::string hex16(const std::string& text) {
    std::string out;
    char buffer[8];
    for (unsigned char c : text) {
        std::snprintf(buffer, sizeof buffer, "%04X", c);
        out += buffer;
    }
    return out;
}

TEST(MessageListings, ResultsMailReachEachFinisherAndAnInjectedAddressIsRefused) {
    MessageRace f;
    PeerServer smtp("smtp_peer.py", {}, f.work.path());
    // The server runs as its own process, and the listing needs its port, so it must be up before
    // the listing is built.
    ASSERT_TRUE(smtp.started());
    ASSERT_TRUE(f.race.open());
    ASSERT_TRUE(f.run("MAIL.LST", resultsByMail(smtp.port())));
    EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty()) << ui::HeadlessUi::instance().boxes()[0].text;

    ASSERT_TRUE(smtp.waitForEvents("message", 3, 20'000)) << "one message per finisher with an address";
    // The server has a message before the sender has noted its success, so the summary is waited
    // for separately.
    ASSERT_TRUE(waitUntil([] { return statusText().starts_with("Done sending e-mail"); }, 10'000));
    // Ann's address counts as refused. Bob, who has no address, appears in neither number.
    EXPECT_EQ(statusText(), "Done sending e-mail: 3 sent, 1 refused");
    std::vector<json> messages = smtp.events("message");
    ASSERT_EQ(messages.size(), 3u);
    for (size_t i = 0; i < messages.size(); ++i) {
        const Finisher& finisher = kSent[i];
        const json& m = messages[i];
        SCOPED_TRACE(finisher.address);
        json to(Json::arrayValue);
        to.append(finisher.address);
        EXPECT_EQ(m["rcpt_tos"], to) << "each message goes to its finisher alone";
        EXPECT_EQ(m["mail_from"], "results@race.test");
        EXPECT_EQ(headerValue(m, "Subject"), "Your 5K result");
        EXPECT_TRUE(m["defects"].empty()) << m["defects"].toStyledString();
        std::string body = m["parts"][0]["text"].asString();
        EXPECT_NE(body.find(std::string("Spring 5K:\r\n")), std::string::npos) << body;
        EXPECT_NE(body.find(finisher.row), std::string::npos) << body;
        // Looks for the names of the other finishers, for a leftover e-mail marker and for the
        // injected text.
        for (const char* other : {"MARY", "JOHN", "TOM", "ANN", "BOB", "<EMAIL", "evil"}) {
            // Leaves out the finisher's own name: in Mary's message "MARY" is skipped and the
            // other entries are looked for.
            if (std::string(finisher.row).find(other) == std::string::npos) {
                EXPECT_EQ(body.find(other), std::string::npos) << other << " in " << body;
            }
        }
    }
    // Joins all that the server recorded, not only the delivered messages, so an address given in
    // a command that led to no message would be found too.
    const std::string everything = [&] {
        std::string all;
        for (const json& e : smtp.events()) all += e.toStyledString();
        return all;
    }();
    EXPECT_EQ(everything.find("evil@example.net"), std::string::npos)
        << "the injected command never reaches the server";
    EXPECT_EQ(everything.find("ann@example.com"), std::string::npos);
    // The log names the record and the reason. The address itself must stay out, as the next check
    // shows.
    EXPECT_TRUE(f.logHas("The e-mail address of record 3 refused: it holds a line break"));
    EXPECT_FALSE(f.logHas("ann@example.com"));
    f.race.close();
}

TEST(MessageListings, AListingToFixedAddressesMailsItsOutputOnce) {
    MessageRace f;
    PeerServer smtp("smtp_peer.py", {}, f.work.path());
    ASSERT_TRUE(smtp.started());
    ASSERT_TRUE(f.race.open());
    // The addresses are given outright, not as a field name, so the output is not split up by
    // finisher.
    std::string listing = line("EVENT", "5K") + line("FIELD", "Name") + line("EMAIL TO", "director@race.test") +
                          line("EMAIL CC TO", "coach@club.test") + line("EMAIL BCC TO", "archive@race.test") +
                          line("EMAIL SERVER", "127.0.0.1") + line("EMAIL PORT", std::to_string(smtp.port())) +
                          line("EMAIL FROM", "results@race.test") + line("EMAIL SUBJECT", "5K results");
    ASSERT_TRUE(f.run("ALL.LST", listing));
    ASSERT_TRUE(smtp.waitForEvents("message", 1, 20'000));
    ASSERT_TRUE(waitUntil([] { return statusText() == "Done sending e-mail: 1 sent"; }, 10'000)) << statusText();
    const json m = smtp.events("message")[0];
    json to(Json::arrayValue);
    for (const char* a : {"director@race.test", "coach@club.test", "archive@race.test"}) to.append(a);
    // The To, Cc and Bcc addresses are all recipients of the one message, in this order.
    EXPECT_EQ(m["rcpt_tos"], to);
    // The Bcc address is a recipient, but a header would show it to the others.
    EXPECT_EQ(headerValue(m, "Bcc"), "<none>");
    std::string body = m["parts"][0]["text"].asString();
    // One body holds the rows of the finishers who would each get a message of their own in the
    // other listing.
    for (const Finisher& finisher : kSent) EXPECT_NE(body.find(finisher.row), std::string::npos) << body;
    EXPECT_NE(body.find("BOB ADAMS"), std::string::npos) << "the whole output goes out";
    f.race.close();
    // Counted again after the close, which must not send the output a second time.
    EXPECT_EQ(smtp.events("message").size(), 1u);
}

// The attachment goes with every message as it was when the run handed it over, even when
// the file changes while messages wait; the sender's copy is gone afterwards.
TEST(MessageListings, AnAttachmentGoesWithEveryMessageAsItWasWhenQueued) {
    MessageRace f;
    // The delay of 300 ms for each message leaves some of them waiting while the note is rewritten
    // below.
    PeerServer smtp("smtp_peer.py", {"--delay", "300"}, f.work.path());
    ASSERT_TRUE(smtp.started());
    const std::string note = "Awards at noon by the finish line.\r\n";
    f.race.write("NOTE.TXT", note);
    ASSERT_TRUE(f.race.open());
    // The listing names the note in the race's folder as "~NOTE.TXT", and the message must carry
    // the plain file name.
    ASSERT_TRUE(f.run("MAIL.LST", resultsByMail(smtp.port(), line("EMAIL ATTACHMENT", "~NOTE.TXT"))));
    // The run has returned and the messages are queued, so what is sent from here on must not come
    // from this file.
    f.race.write("NOTE.TXT", "Changed while the messages waited.\r\n");
    ASSERT_TRUE(smtp.waitForEvents("message", 3, 20'000));
    ASSERT_TRUE(waitUntil([] { return statusText().starts_with("Done sending e-mail"); }, 10'000));
    for (const json& m : smtp.events("message")) {
        SCOPED_TRACE(m["rcpt_tos"][0].asString());
        // The first part is the text and the second the attachment.
        ASSERT_EQ(m["parts"].size(), 2u) << m.toStyledString();
        EXPECT_EQ(m["parts"][1]["filename"], "NOTE.TXT");
        // The hash is that of the first wording, so a message that read the file again would fail
        // here.
        EXPECT_EQ(m["parts"][1]["sha256"], qvtest::sha256Hex(note));
    }
    // The copies carry the process number in their names, so those of another test process in the
    // same folder are not counted.
    const std::string copies = "quoravel-mail-" + std::to_string(::getpid()) + "-";
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(copies)) << entry.path();
    f.race.close();
}

// Each case lacks one setting, or has an unusable one, and must end in one box with the exact
// refusal.
TEST(MessageListings, MissingSettingsRefuseTheRunBeforeAnythingIsQueued) {
    struct Case {
        const char* name;
        const char* rules;
        std::vector<std::pair<const char*, const char*>> settings;
        std::string listing;
        const char* refusal;
    };
    const std::string noServer = line("EVENT", "5K") + line("FIELD", "Name") + line("EMAIL TO", "Email") +
                                 line("EMAIL FROM", "results@race.test");
    const std::string badFrom = resultsByMail(25).replace(resultsByMail(25).find("results@race.test"), 17, "results");
    const Case cases[] = {
        {"no mail server", "", {}, noServer, "No SMTP server defined"},
        {"no sender address", "", {}, badFrom, "EMAIL FROM does not name one e-mail address: nothing was sent"},
        {"SendGrid without its address",
         "",
         {},
         line("EVENT", "5K") + line("FIELD", "Name") + line("EMAIL TO", "Email") + line("EMAIL SERVER", "SendGrid") +
             line("EMAIL APIKEY", "SG.key") + line("EMAIL FROM", "results@race.test"),
         "The SendGrid address is not set (setting \"SendGrid URL\"): nothing was sent"},
        {"no gateway", "", {}, resultsByText(), "Unknown or no SMS provider specified"},
        {"gateway without address",
         "SMS PROVIDER        TwiLio\r\n",
         {{"SMS login", "AC123"}, {"SMS password", "s3cret"}},
         resultsByText(),
         "The text-message provider's address is not set (setting \"SMS Twilio URL\"): nothing was sent"},
        {"gateway over plain HTTP",
         "SMS PROVIDER        UpCellText\r\n",
         {{"SMS UpCellText URL", "http://gateway.example.com"}, {"SMS login", "timer"}, {"SMS password", "s3cret"}},
         resultsByText(),
         "The text-message provider's address (setting \"SMS UpCellText URL\") must begin with https://: nothing was "
         "sent"},
        {"gateway without login",
         "SMS PROVIDER        BULKSMS\r\n",
         {{"SMS BulkSMS URL", "https://gateway.example.com"}},
         resultsByText(),
         "The text-message login and password are not set (settings \"SMS login\" and \"SMS password\"): nothing was "
         "sent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageRace f(c.rules);
        for (const auto& [name, value] : c.settings) ASSERT_TRUE(setText(name, value));
        ASSERT_TRUE(f.race.open());
        // The counts run on for the whole process, so only the change during this run means
        // something.
        const long before = emailsThread().counts().accepted + smsThread().counts().accepted;
        // A refusal is told in a box; the run itself still returns true.
        ASSERT_TRUE(f.run("REFUSED.LST", c.listing));
        auto boxes = ui::HeadlessUi::instance().boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.refusal);
        EXPECT_EQ(emailsThread().counts().accepted + smsThread().counts().accepted, before) << "nothing was queued";
        f.race.close();
        // Blanks the settings of this case, so that the next one really lacks them.
        for (const auto& [name, value] : c.settings) ASSERT_TRUE(setText(name, ""));
    }
}

// What each gateway must receive for one message.
struct GatewayCase {
    const char* provider;
    const char* urlSetting;
    const char* reply;
    std::function<std::string(const Finisher&)> path;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::string> absentHeaders;
    std::function<std::string(const Finisher&)> body;
    const char* method;
    // SMS FROM PHONE of the race's rules.
    const char* fromPhone = "1 775 555 0000";
};

// Stands before kFormHeaders, whose initial value uses it: variables of one file are set up in the
// order they are written.
const std::string kUserAgent = std::string("Quoravel/") + QV_VERSION_TEXT;
const std::vector<std::pair<std::string, std::string>> kFormHeaders = {
    {"User-Agent", kUserAgent}, {"Content-Type", "application/x-www-form-urlencoded"}};

// The expected requests are written out as whole strings, so the order of the fields and the
// encoding count. Twilio is there twice, for its two kinds of sender.
std::vector<GatewayCase> gatewayCases() {
    return {
        {"UpCellText",
         "SMS UpCellText URL",
         "OK",
         [](const Finisher& f) {
             // This gateway takes everything in the query of a GET, login and password included,
             // so the body is empty.
             return "/sms.gateway?&username=timer&password=s3cret&shortmessage=" + formValue(smsText(f)) +
                    "&destnumber=" + f.digits;
         },
         {},
         {"User-Agent", "Content-Type", "Authorization"},
         [](const Finisher&) { return std::string(); },
         "GET"},
        {"TextingForward",
         "SMS TextingForward URL",
         "OK",
         [](const Finisher& f) {
             // The apikey is the SMS API KEY that textRules puts into the race's rules. The
             // request has the form content type, yet its fields are in the query and the body is
             // empty.
             return std::string(
                        "/pls/text/api_tadpole_sendsms?keyword=QUORAVEL&usercode=timer&passcode=s3cret"
                        "&apikey=KEY123&smsto=") +
                    f.digits + "&smsmsg=" + formValue(smsText(f));
         },
         kFormHeaders,
         {"Authorization"},
         [](const Finisher&) { return std::string(); },
         "GET"},
        {"TwiLio",
         "SMS Twilio URL",
         "{\"sid\":\"SM1\"}",
         [](const Finisher&) { return std::string("/2010-04-01/Accounts/timer/Messages"); },
         {{"User-Agent", kUserAgent},
          {"Content-Type", "application/x-www-form-urlencoded"},
          {"Authorization", "Basic dGltZXI6czNjcmV0"}},
         {},
         [](const Finisher& f) {
             // The sender "1 775 555 0000" goes out as bare digits, 17755550000. The login is part
             // of the path, and the password appears in neither path nor body.
             return std::string("To=") + f.digits + "&From=17755550000&Body=" + formValue(smsText(f));
         },
         "POST"},
        {"TwiLio",
         "SMS Twilio URL",
         "{\"sid\":\"SM2\"}",
         [](const Finisher&) { return std::string("/2010-04-01/Accounts/timer/Messages"); },
         kFormHeaders,
         {},
         [](const Finisher& f) {
             // A sender that begins with MG is no phone number: it goes out unchanged as
             // MessagingServiceSid and takes the place of From.
             return std::string("To=") + f.digits +
                    "&MessagingServiceSid=MG0123456789abcdef01&Body=" + formValue(smsText(f));
         },
         "POST",
         "MG0123456789abcdef01"},
        {"BULKSMS",
         "SMS BulkSMS URL",
         "0|IN_PROGRESS|1234",
         [](const Finisher&) { return std::string("/eapi/submission/send_sms/2/2.0"); },
         kFormHeaders,
         {"Authorization"},
         [](const Finisher& f) {
             // The message is declared as 16bit, so it is sent as hex digits from hex16 and not
             // form-encoded.
             return std::string("username=timer&password=s3cret&msisdn=") + f.digits +
                    "&dca=16bit&message=" + hex16(smsText(f));
         },
         "POST"},
        {"SendinBlue",
         "SMS SendinBlue URL",
         "{\"code\":\"success\"}",
         [](const Finisher&) { return std::string("/v2.0/sms"); },
         {{"api-key", "s3cret"}},
         {"Content-Type", "Authorization", "User-Agent"},
         [](const Finisher& f) {
             // Put together by hand so that the JSON is compared to the letter, key order
             // included. The password travels in the api-key header instead of the body.
             return "{\"text\":\"" + smsText(f) + "\",\"to\":\"" + f.digits +
                    "\",\"from\":\"Quoravel\",\"type\":\"transactional\"}";
         },
         "POST"},
    };
}

// Gives the lines that MessageRace writes below [CONTROL]. The login, the password and the
// gateway's address are settings, not rules, and are written with setText.
std::string textRules(const char* provider, const char* fromPhone = "1 775 555 0000") {
    return line("SMS PROVIDER", provider) + line("SMS API KEY", "KEY123") + line("SMS FROM PHONE", fromPhone);
}

TEST(MessageListings, TextListingsReachEachGatewayWithItsExactRequests) {
    for (const GatewayCase& c : gatewayCases()) {
        SCOPED_TRACE(std::string(c.provider) + " from " + c.fromPhone);
        MessageRace f(textRules(c.provider, c.fromPhone));
        PeerServer gateway("http_peer.py", {"--body", c.reply}, f.work.path());
        ASSERT_TRUE(gateway.started());
        // The address ends in a slash and the expected paths begin with one, so this also shows
        // that no double slash arises. Plain HTTP is accepted for this local address, while the
        // refusal test has it turned away for another host.
        ASSERT_TRUE(setText(c.urlSetting, "http://127.0.0.1:" + std::to_string(gateway.port()) + "/"));
        ASSERT_TRUE(setText("SMS login", "timer"));
        ASSERT_TRUE(setText("SMS password", "s3cret"));
        ASSERT_TRUE(f.race.open());
        ASSERT_TRUE(f.run("TEXT.LST", resultsByText()));
        EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty());
        ASSERT_TRUE(gateway.waitForEvents("request", 3, 20'000));
        ASSERT_TRUE(waitUntil([] { return statusText().starts_with("Done sending text messages"); }, 10'000));
        // Ann's field with two numbers is the refused one. Bob has no number and is not counted.
        EXPECT_EQ(statusText(), "Done sending text messages: 3 sent, 1 refused");
        std::vector<json> requests = gateway.events("request");
        ASSERT_EQ(requests.size(), 3u) << "one request per number; the field with two numbers is refused";
        for (size_t i = 0; i < requests.size(); ++i) {
            // The requests arrive in finishing order, like the mails.
            const Finisher& finisher = kSent[i];
            const json& r = requests[i];
            SCOPED_TRACE(finisher.digits);
            EXPECT_EQ(r["method"], c.method);
            EXPECT_EQ(r["path"].asString(), c.path(finisher));
            EXPECT_EQ(r["body"].asString(), c.body(finisher));
            for (const auto& [name, value] : c.headers) EXPECT_EQ(headerValue(r, name), value) << name;
            for (const std::string& name : c.absentHeaders) EXPECT_EQ(headerValue(r, name), "<none>") << name;
        }
        EXPECT_TRUE(
            f.logHas("The phone number of record 3 refused: it holds characters that are not part of a phone number"));
        f.race.close();
        // Takes the address back, so the next gateway's case does not find this one.
        ASSERT_TRUE(setText(c.urlSetting, ""));
    }
}

TEST(MessageListings, GatewayFailuresAreReportedWithTheirReasonAndTheOthersGoOut) {
    // The peer arguments make the gateway fail only for a request that contains John's number. In
    // some cases the failure comes with status 200, so the reason has to be read from the reply's
    // text.
    struct Case {
        const char* provider;
        const char* urlSetting;
        std::vector<std::string> peerArgs;
        bool reachable;
        const char* reason;
    };
    // John's number fails; the gateways' replies echo the number, which must not be logged.
    const Case cases[] = {
        {"TwiLio",
         "SMS Twilio URL",
         {"--fail-when", "To=17755550101", "--fail-status", "400", "--fail-body",
          "{\"code\":21211,\"message\":\"The 'To' number 17755550101 is not a valid phone number.\"}"},
         true,
         "The text-message provider refused the message (HTTP 400): {\"code\":21211,\"message\":\"The 'To' number *** "
         "is not a valid phone number.\"}"},
        {"BULKSMS",
         "SMS BulkSMS URL",
         {"--body", "0|IN_PROGRESS|1", "--fail-when", "msisdn=17755550101", "--fail-status", "200", "--fail-body",
          "23|invalid msisdn 17755550101|"},
         true,
         "BulkSMS error: 23|invalid msisdn ***|"},
        {"SendinBlue",
         "SMS SendinBlue URL",
         {"--body", "{\"code\":\"success\"}", "--fail-when", "17755550101", "--fail-status", "200", "--fail-body",
          "{\"code\":\"failure\",\"message\":\"Invalid number\"}"},
         true,
         "SMS problem: Invalid number"},
        {"UpCellText", "SMS UpCellText URL", {}, false, "The text-message provider could not be reached: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.provider);
        MessageRace f(textRules(c.provider));
        PeerServer gateway("http_peer.py", c.peerArgs, f.work.path());
        ASSERT_TRUE(gateway.started());
        // For the unreachable case the address points to a port where nothing listens, and the
        // peer server stays unused.
        uint16_t port = c.reachable ? gateway.port() : qvtest::closedLoopbackPort();
        ASSERT_TRUE(setText(c.urlSetting, "http://127.0.0.1:" + std::to_string(port)));
        ASSERT_TRUE(setText("SMS login", "timer"));
        ASSERT_TRUE(setText("SMS password", "s3cret"));
        ASSERT_TRUE(f.race.open());
        ASSERT_TRUE(f.run("TEXT.LST", resultsByText()));
        ASSERT_TRUE(waitUntil([] { return statusText().starts_with("Done sending text messages"); }, 20'000));
        if (c.reachable) {
            // Mary and Tom are sent, John fails and Ann is refused.
            EXPECT_EQ(statusText(), "Done sending text messages: 2 sent, 1 refused, 1 failed");
            EXPECT_EQ(gateway.events("request").size(), 3u) << "a failure does not stop the others";
        } else {
            // With no gateway to reach, all three messages fail in the same way.
            EXPECT_EQ(statusText(), "Done sending text messages: 0 sent, 1 refused, 3 failed");
        }
        std::vector<std::string> log = f.logLines();
        bool reported = false;
        for (const std::string& l : log) {
            // Only the beginning of the reason is compared. For the unreachable gateway the text
            // after the colon is left open.
            if (l.find("Text message of record 1 not sent: " + std::string(c.reason)) != std::string::npos)
                reported = true;
            // Searched without the leading 1, so the number is found in the log with or without
            // it.
            EXPECT_EQ(l.find("7755550101"), std::string::npos) << l;
        }
        EXPECT_TRUE(reported) << "the gateway's reason is logged by record number";
        f.race.close();
        ASSERT_TRUE(setText(c.urlSetting, ""));
    }
}

TEST(MessageListings, SendGridMailGoesThroughItsWebInterface) {
    MessageRace f;
    PeerServer service(
        "http_peer.py",
        {"--status", "202", "--body", "", "--fail-when", "tom@example.net", "--fail-status", "400", "--fail-body",
         "{\"errors\":[{\"message\":\"The to email does not contain a valid address.\"}]}"},
        f.work.path());
    ASSERT_TRUE(service.started());
    // The service's address comes from this setting, so the server name in the listing only
    // selects SendGrid and is not connected to.
    ASSERT_TRUE(setText("SendGrid URL", "http://127.0.0.1:" + std::to_string(service.port())));
    ASSERT_TRUE(f.race.open());
    // The port plays no part in the web interface, so it is 0.
    std::string listing = resultsByMail(0, line("EMAIL APIKEY", "SG.secret-key"));
    // Replaces the 9 characters of the SMTP address with the SendGrid name, in mixed case.
    listing.replace(listing.find("127.0.0.1"), 9, "smtp.SendGrid.net");
    ASSERT_TRUE(f.run("GRID.LST", listing));
    ASSERT_TRUE(service.waitForEvents("request", 3, 20'000));
    ASSERT_TRUE(waitUntil([] { return statusText().starts_with("Done sending e-mail"); }, 10'000));
    // Mary and John are sent, Tom's message fails and Ann's is refused.
    EXPECT_EQ(statusText(), "Done sending e-mail: 2 sent, 1 refused, 1 failed");
    std::vector<json> requests = service.events("request");
    // Tom's message did reach the service, while Ann's was refused before a request was made.
    ASSERT_EQ(requests.size(), 3u);
    for (size_t i = 0; i < requests.size(); ++i) {
        const json& r = requests[i];
        SCOPED_TRACE(kSent[i].address);
        EXPECT_EQ(r["method"], "POST");
        EXPECT_EQ(r["path"], "/v3/mail/send");
        EXPECT_EQ(headerValue(r, "Authorization"), "Bearer SG.secret-key");
        EXPECT_EQ(headerValue(r, "Content-Type"), "application/json");
        json mail;
        // The body is parsed before it is compared, so the order of its keys does not matter here.
        ASSERT_TRUE(Json::Reader().parse(r["body"].asString(), mail));
        EXPECT_EQ(mail["from"]["email"], "results@race.test");
        EXPECT_EQ(mail["subject"], "Your 5K result");
        EXPECT_EQ(mail["personalizations"][0]["to"][0]["email"], kSent[i].address);
        // One recipient in each request, so no finisher sees another's address.
        EXPECT_EQ(mail["personalizations"][0]["to"].size(), 1u);
        EXPECT_EQ(mail["content"][0]["type"], "text/plain");
        EXPECT_NE(mail["content"][0]["value"].asString().find(kSent[i].row), std::string::npos);
    }
    EXPECT_TRUE(
        f.logHas("E-mail of record 5 not sent: SendGrid refused the message (HTTP 400): The to email does not "
                 "contain a valid address."));
    // The key goes out in the Authorization header and must not turn up in the log.
    EXPECT_FALSE(f.logHas("SG.secret-key"));
    f.race.close();
}

TEST(MessageListings, ClosingTheRaceWhileMessagesWaitStopsTheSenders) {
    struct Case {
        const char* name;
        ui::BoxAnswer answer;
    };
    const Case cases[] = {{"send them first", ui::BoxAnswer::Yes}, {"drop them", ui::BoxAnswer::No}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageRace f(textRules("UpCellText"));
        // The 400 ms for each message keep both queues busy until the race is closed.
        PeerServer smtp("smtp_peer.py", {"--delay", "400"}, f.work.path());
        PeerServer gateway("http_peer.py", {"--delay", "400"}, f.work.path());
        ASSERT_TRUE(smtp.started() && gateway.started());
        ASSERT_TRUE(setText("SMS UpCellText URL", "http://127.0.0.1:" + std::to_string(gateway.port())));
        ASSERT_TRUE(setText("SMS login", "timer"));
        ASSERT_TRUE(setText("SMS password", "s3cret"));
        ASSERT_TRUE(f.race.open());
        // The senders count for the whole process, so the checks below use the differences from
        // here.
        const SenderCounts mailBefore = emailsThread().counts();
        const SenderCounts textBefore = smsThread().counts();
        ASSERT_TRUE(f.run("MAIL.LST", resultsByMail(smtp.port())));
        ASSERT_TRUE(f.run("TEXT.LST", resultsByText()));
        // Six messages are accepted, three mails and three texts. More than two must still wait,
        // or the close would have little to ask about.
        ASSERT_GT(emailsThread().waiting() + smsThread().waiting(), 2u);

        // The answer is laid down beforehand, because the question comes up inside close().
        ui::HeadlessUi::instance().scriptAnswer(c.answer);
        f.race.close();
        auto boxes = ui::HeadlessUi::instance().boxes();
        ASSERT_FALSE(boxes.empty());
        EXPECT_NE(boxes.back().text.find("still waiting to be sent"), std::string::npos) << boxes.back().text;
        // Checked right after close() has returned, without a wait: close itself has to end the
        // senders.
        EXPECT_EQ(emailsThread().waiting() + smsThread().waiting(), 0u) << "the senders have ended";

        const SenderCounts mail = emailsThread().counts();
        const SenderCounts text = smsThread().counts();
        const long mailSent = mail.sent - mailBefore.sent, textSent = text.sent - textBefore.sent;
        const long dropped = mail.dropped - mailBefore.dropped + text.dropped - textBefore.dropped;
        // With Yes both queues are sent to the end before the race closes.
        if (c.answer == ui::BoxAnswer::Yes) {
            EXPECT_EQ(mailSent, 3);
            EXPECT_EQ(textSent, 3);
            EXPECT_EQ(dropped, 0);
        } else {
            // With No the messages under way may still be finished, so how many are sent is not
            // fixed. The sum is: three mails and three texts. Ann's refused ones were not accepted
            // and do not count.
            EXPECT_GT(dropped, 0);
            EXPECT_EQ(mailSent + textSent + dropped, 6) << "every accepted message was sent or dropped";
        }
        // Nothing arrives after the race closed, and nothing arrived twice.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        std::vector<json> mails = smtp.events("message");
        std::vector<json> texts = gateway.events("request");
        // What the servers received must match what the senders counted, or a message was lost or
        // came late.
        EXPECT_EQ(static_cast<long>(mails.size()), mailSent);
        EXPECT_EQ(static_cast<long>(texts.size()), textSent);
        // A set keeps equal entries once, so a repeated message would make it smaller than the
        // list. The gateway's path holds the number, which makes it different for each finisher.
        std::set<std::string> recipients, paths;
        for (const json& m : mails) recipients.insert(m["rcpt_tos"][0].asString());
        for (const json& r : texts) paths.insert(r["path"].asString());
        EXPECT_EQ(recipients.size(), mails.size());
        EXPECT_EQ(paths.size(), texts.size());
        if (dropped > 0) {
            EXPECT_TRUE(f.logHas("e-mail or text messages were dropped as the race closed"));
        }
        ASSERT_TRUE(setText("SMS UpCellText URL", ""));
    }
}

TEST(MessageListings, NoPasswordKeyNumberOrTextReachesTheLogs) {
    MessageRace f(line("SMS PROVIDER", "UpCellText") + line("SMS API KEY", "RULEKEY9"));
    // Turns on the most talkative logging for this test, so that the secrets have as many chances
    // as possible to appear.
    Settings.debug = 1;
    ASSERT_TRUE(openRegKey() && writeRegDword("Log Level", 6) && closeRegKey());
    // The log is created anew so that it starts with the level just written.
    Log::DestroyInstance();
    Log::CreateInstance();
    // The gateway fails Mary's message with a reply that echoes the request.
    PeerServer gateway("http_peer.py",
                       {"--fail-when", "17755550102", "--fail-status", "500", "--fail-body",
                        "cannot send to 17755550102 for timer/pw-Secret-77"},
                       f.work.path());
    // The mail server asks for a login but offers no TLS: the password is never sent.
    PeerServer smtp("smtp_peer.py", {"--auth", "PLAIN", "--user", "timer", "--password", "mail-Secret-55"},
                    f.work.path());
    ASSERT_TRUE(gateway.started() && smtp.started());
    ASSERT_TRUE(setText("SMS UpCellText URL", "http://127.0.0.1:" + std::to_string(gateway.port())));
    ASSERT_TRUE(setText("SMS login", "timer"));
    ASSERT_TRUE(setText("SMS password", "pw-Secret-77"));
    ASSERT_TRUE(f.race.open());
    ASSERT_TRUE(f.run("TEXT.LST", resultsByText()));
    // The texts are finished before the mail run starts, so the two summaries do not overwrite
    // each other in the pane.
    ASSERT_TRUE(waitUntil([] { return statusText().starts_with("Done sending text messages"); }, 20'000));
    ASSERT_TRUE(f.run("MAIL.LST", resultsByMail(smtp.port(), line("EMAIL USERID", "timer") +
                                                                 line("EMAIL PASSWORD", "mail-Secret-55"))));
    ASSERT_TRUE(waitUntil([] { return statusText().starts_with("Done sending e-mail"); }, 20'000));
    // Ann is refused and Mary's mail fails because the server offers no TLS. John's and Tom's
    // would meet the same server, so they are not tried and count as not sent after the failure.
    EXPECT_EQ(statusText(), "Done sending e-mail: 0 sent, 1 refused, 1 failed, 2 not sent after the failure");
    EXPECT_TRUE(smtp.events("auth").empty()) << "no password goes over a connection without TLS";
    f.race.close();

    std::vector<std::string> lines = f.logLines();
    // Debug output goes to a file of its own, which is searched together with the event log when
    // it exists.
    std::string debug = fs::exists(f.work / "Debug.txt") ? qvtest::readFile(f.work / "Debug.txt") : std::string();
    std::string all = debug;
    for (const std::string& l : lines) all += l + "\n";
    // These two checks show that both failures were logged, so the search below runs over lines
    // that could have held a secret.
    EXPECT_NE(all.find("Text message of record 2 not sent: The text-message provider refused the message (HTTP 500)"),
              std::string::npos);
    EXPECT_NE(all.find("E-mail of record 2 not sent: The server offers no STARTTLS"), std::string::npos);
    // The secrets are searched for in the shapes they could take: numbers without the leading 1 or
    // with dashes, and message text as plain text and as form-encoded text.
    for (const char* secret : {"pw-Secret-77", "mail-Secret-55", "RULEKEY9", "7755550102", "7755550101", "775-555",
                               "MARY+JONES", "Spring+5K", "Spring 5K:    1"})
        EXPECT_EQ(all.find(secret), std::string::npos) << secret;
    // This flag is global, so it is turned off again for the tests that follow.
    Settings.debug = 0;
}

}  // namespace

namespace {

// Holds the model in a static, because the window class inside the test cannot use the test's own
// local variables. The static outlives the test, which therefore has to empty it.
std::unique_ptr<AnnouncerModel>& openedAnnouncer() {
    static std::unique_ptr<AnnouncerModel> model;
    return model;
}

}  // namespace

// The announcer hands a looked-up runner to the sender threads: one text message to the
// number of its Phone field through the gateway, one e-mail with its block to its Email
// address. Neither the number nor the address reaches the event log.
TEST(MessageListings, TheAnnouncerTextsAndMailsEachRunnerItFinds) {
    // The provider is written "Twilio" here and "TwiLio" in the gateway cases, and both spellings
    // must lead to the same service.
    MessageRace f(textRules("Twilio"));
    PeerServer smtp("smtp_peer.py", {}, f.work.path());
    PeerServer gateway("http_peer.py", {"--body", "{\"sid\":\"SM1\"}"}, f.work.path());
    ASSERT_TRUE(smtp.started());
    ASSERT_TRUE(gateway.started());
    ASSERT_TRUE(setText("SMS Twilio URL", "http://127.0.0.1:" + std::to_string(gateway.port()) + "/"));
    ASSERT_TRUE(setText("SMS login", "timer"));
    ASSERT_TRUE(setText("SMS password", "s3cret"));
    struct Windows : ListingWindows {
        bool openAnnouncer(const AnnouncerHandOff& handOff) override {
            // The model works on the open race's main database, so it can be built only while the
            // race is open and must go before the race is closed.
            openedAnnouncer() = std::make_unique<AnnouncerModel>(handOff, *dbState().mainDatabase);
            return true;
        }
    } windows;
    // Held by pointer so that the hook can be taken out before the race is closed. It has to be in
    // place before the listing runs, since ANNOUNCE opens the window during the run.
    auto installed = std::make_unique<qvtest::ScopedInstall<ListingWindows>>(listingWindowsSlot(), windows);
    ASSERT_TRUE(f.race.open());
    ASSERT_TRUE(f.run("CALL.LST", line("ANNOUNCE") + line("SMS DESTINATION", "Phone") + line("EMAIL TO", "Email") +
                                      line("EMAIL SERVER", "127.0.0.1") +
                                      line("EMAIL PORT", std::to_string(smtp.port())) +
                                      line("EMAIL FROM", "announcer@race.test") +
                                      line("EMAIL SUBJECT", "You finished") + line("FIELD", "Name")));
    ASSERT_TRUE(openedAnnouncer()) << "the listing opened no announcer";
    // The listing itself sends nothing here; looking up the runner is what hands over the text
    // message and the e-mail.
    openedAnnouncer()->lookUp("102");
    EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty()) << ui::HeadlessUi::instance().boxes()[0].text;

    ASSERT_TRUE(gateway.waitForEvents("request", 1, 20'000)) << "no text message reached the gateway";
    const json request = gateway.events("request")[0];
    // The number goes out here without the leading 1 that the listings' own messages have, and the
    // text is the name with one blank after it.
    EXPECT_EQ(request["body"].asString(), "To=7755550102&From=17755550000&Body=" + formValue("MARY JONES "));
    ASSERT_TRUE(smtp.waitForEvents("message", 1, 20'000)) << "no e-mail reached the server";
    const json m = smtp.events("message")[0];
    json to(Json::arrayValue);
    to.append("mary@example.org");
    EXPECT_EQ(m["rcpt_tos"], to);
    EXPECT_EQ(headerValue(m, "Subject"), "You finished");
    EXPECT_NE(m["parts"][0]["text"].asString().find("MARY JONES"), std::string::npos);
    // A server can have its message before the sender is done with it, so both queues must be
    // empty before the log is searched.
    ASSERT_TRUE(waitUntil([] { return smsThread().waiting() == 0 && emailsThread().waiting() == 0; }, 10'000));
    EXPECT_FALSE(f.logHas("mary@example.org"));
    // The number is looked for with its dash, as a field may hold it, and as bare digits, as the
    // gateway gets it.
    EXPECT_FALSE(f.logHas("555-0102"));
    EXPECT_FALSE(f.logHas("5550102"));
    // The order matters: the model goes first because it uses the race's database, then the hook,
    // and the race is closed last.
    openedAnnouncer().reset();
    installed.reset();
    f.race.close();
    // Empties the settings, which would otherwise still be there for later tests.
    ASSERT_TRUE(setText("SMS Twilio URL", ""));
    ASSERT_TRUE(setText("SMS login", ""));
    ASSERT_TRUE(setText("SMS password", ""));
}
