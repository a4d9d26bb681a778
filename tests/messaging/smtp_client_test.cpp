/*
 * Checks an SMTP client at two levels: the text functions that build sign-in answers and read
 * server replies, and whole deliveries over loopback connections. The deliveries run against a
 * peer script that records what it saw as JSON events, or against a scripted peer with fixed
 * replies, and the tests compare those events with what was put into the mail. A fixture supplies
 * the files, certificate paths and a standard message, and one helper turns the client's
 * exceptions into plain error numbers. Options such as the self-signed registry value and the
 * debug flag live outside the client, so tests set them before sending.
 */
#include "core/base64.h"
#include "core/registry.h"
#include "core/settings.h"
#include "messaging/smtp_auth.h"
#include "messaging/smtp_client.h"
#include "support/peer_helpers.h"
#include "platform/text_encoding.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>

namespace {

namespace fs = std::filesystem;
using json = Json::Value;
using qvtest::PeerServer;

// Runs the action and returns the number of the ECSmtp it throws, or 0 if it throws nothing. Other
// exception types pass through and fail the test, so a 0 is not mistaken for some unrelated
// failure.
int errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const ECSmtp& e) {
        return e.getErrorNum();
    }
    return 0;
}

// ---- The sign-in texts ----------------------------------------------------

TEST(SmtpAuth, ChallengeAnswersMatchTheRfcExamples) {
    EXPECT_EQ(cramMd5Answer("tim", "tanstaaftanstaaf", "<1896.697170952@postoffice.reston.mci.net>"),
              "tim b913a602c7eda7a495b4e6e7334d3890");
    // The last argument is the client nonce. Passing it in, rather than having the function draw
    // one, is what makes the response digest repeatable and comparable with a fixed string.
    std::string answer = digestMd5Answer(
        "chris", "secret", "realm=\"elwood.innosoft.com\",nonce=\"OA6MG9tEQGm2hh\",qop=\"auth\",algorithm=md5-sess",
        "imap/elwood.innosoft.com", "OA6MHXh6VqTrRk");
    EXPECT_EQ(answer,
              "charset=utf-8,username=\"chris\",realm=\"elwood.innosoft.com\",nonce=\"OA6MG9tEQGm2hh\",nc=00000001,"
              "cnonce=\"OA6MHXh6VqTrRk\",digest-uri=\"imap/elwood.innosoft.com\","
              "response=d388dad90d4bbd760a152321f2143af7,qop=auth");
    // The first challenge has no nonce and the second never closes its quote. Both must end in 207
    // rather than in an answer computed from partial data.
    EXPECT_EQ(errorOf([] { digestMd5Answer("a", "b", "realm=\"x\",qop=\"auth\"", "smtp/1.2.3.4", "1"); }), 207);
    EXPECT_EQ(errorOf([] { digestMd5Answer("a", "b", "nonce=\"abc", "smtp/1.2.3.4", "1"); }), 207);
}

TEST(SmtpReplies, KeywordsAndCompleteRepliesAreFound) {
    struct KeywordCase {
        const char* reply;
        const char* keyword;
        bool found;
    };
    // A keyword matches without regard to case, must stand apart from its neighbours, and may be
    // set off by "=" as well as a space. So "AUTH=LOGIN" holds both AUTH and LOGIN, while
    // "AUTHLOGIN" holds neither.
    static const KeywordCase cases[] = {
        {"250-mail\r\n250-AUTH LOGIN PLAIN\r\n250 HELP\r\n", "AUTH", true},
        {"250-mail\r\n250-AUTH LOGIN PLAIN\r\n250 HELP\r\n", "plain", true},
        {"250-mail\r\n250-AUTH=LOGIN\r\n250 OK\r\n", "AUTH", true},
        {"250-mail\r\n250-AUTH=LOGIN\r\n250 OK\r\n", "LOGIN", true},
        {"250-mail\r\n250-AUTHLOGIN\r\n250 OK\r\n", "AUTH", false},
        {"250-mail\r\n250-AUTHLOGIN\r\n250 OK\r\n", "LOGIN", false},
        {"250-mail\r\n250-STARTTLS\r\n250 OK\r\n", "STARTTLS", true},
        {"AUTH LOGIN\r\n", "AUTH", false},  // at the very start
        {"250 AUTH", "AUTH", false},        // at the very end without CR LF
        {"250-AUTH CRAM-MD5\r\n", "CRAM-MD5", true},
    };
    for (const KeywordCase& c : cases) EXPECT_EQ(hasEsmtpKeyword(c.reply, c.keyword), c.found) << c.reply << c.keyword;

    struct ReplyCase {
        const char* text;
        int code;
    };
    // A result of 0 means "keep reading". "250-a", "250-b" still has a dash on its last line, and
    // "220 ready" lacks its line end, so both give 0. A bare "354" with a line end is complete,
    // and in a reply with mixed codes the last line's 530 counts, not the 250 before it.
    static const ReplyCase replies[] = {{"250-a\r\n250-b\r\n", 0},
                                        {"250-a\r\n250-b\r\n250 c\r\n", 250},
                                        {"220 ready", 0},
                                        {"354\r\n", 354},
                                        {"250-a\r\n530 no\r\n", 530}};
    for (const ReplyCase& r : replies) EXPECT_EQ(completeSmtpReply(r.text, std::strlen(r.text)), r.code) << r.text;
}

// ---- against a real server -----------------------------------------------------------------

// The least a message needs: server, sender, one recipient.
void addressMail(CSmtp& mail, uint16_t port) {
    mail.setServer("127.0.0.1", port);
    mail.setSenderAddress("timer@race.test");
    mail.addRecipient("ann@club.test");
}

// A line may hold line breaks of its own, even one that would end the message early.
const std::vector<std::string> kBodyLines = {"Results of the 5K",
                                             ".",
                                             "..two dots",
                                             ".leading dot",
                                             "",
                                             "Ren\xe9 Dupr\xe9 0:17:05",
                                             "held lines\r\n.\r\nQUIT\r\n.after",
                                             "last line"};

// Members initialise in declaration order, so dir must stay ahead of the two paths built from it.
// Tests declare the fixture before the peer, so the peer is destroyed first and the directory
// outlives it.
struct MailFixture {
    qvtest::TempDir dir;
    std::string binary = qvtest::randomBytes(10'000, 7);
    // Byte 0x1a counts as end of file when Windows reads in text mode, and CR LF would be altered
    // as well. The digest check on this attachment therefore passes only if the file is read as
    // binary.
    std::string text = "Place,Name\r\n1,Ann\r\n2,Bob\x1a tail\r\n";
    fs::path cert = dir / "cert.pem";
    fs::path key = dir / "key.pem";

    MailFixture() {
        qvtest::writeFile(dir / "results.pdf", binary);
        qvtest::writeFile(dir / "results.csv", text);
    }

    // Fills in a full message with To, Cc and Bcc recipients, awkward body lines and both
    // attachments; expectDelivered checks for these same values, so the two must change together.
    // The server is a parameter so that the certificate test can reach the same loopback peer by
    // name or by address.
    void fill(CSmtp& mail, uint16_t port, const std::string& login, const std::string& password,
              const std::string& server = "127.0.0.1") {
        mail.setServer(server, port);
        mail.setLogin(login);
        mail.setPassword(password);
        mail.setSenderAddress("timer@race.test");
        mail.setSenderName("timer");
        mail.setSubject("5K results");
        mail.setXMailer("Quoravel");
        mail.addRecipient("ann@club.test");
        mail.addRecipient("bob@club.test");
        mail.addCcRecipient("coach@club.test");
        mail.addBccRecipient("secret@club.test");
        for (const auto& line : kBodyLines) mail.addMessageLine(line);
        mail.addAttachment((dir / "results.pdf").string());
        mail.addAttachment((dir / "results.csv").string());
    }
};

std::string headerValue(const json& message, const std::string& name) {
    for (const auto& h : message["headers"])
        if (h[0].asString() == name) return h[1].asString();
    return "<none>";
}

// The ASSERT in here leaves only this function, not the calling test; it guards the indexing of
// the three parts that follows it.
void expectDelivered(const json& message, const MailFixture& f) {
    EXPECT_EQ(message["mail_from"], "timer@race.test");
    // The array comparison is sensitive to order, so the envelope must list the To recipients
    // first, then Cc, then Bcc.
    json recipients(Json::arrayValue);
    for (const char* to : {"ann@club.test", "bob@club.test", "coach@club.test", "secret@club.test"})
        recipients.append(to);
    EXPECT_EQ(message["rcpt_tos"], recipients);
    EXPECT_EQ(headerValue(message, "Bcc"), "<none>") << "a blind copy never shows in the header";
    // Equal first and last positions mean the address occurs at most once in the whole event; the
    // recipient check above already demands that one occurrence.
    EXPECT_EQ(message.toStyledString().find("secret@club.test"), message.toStyledString().rfind("secret@club.test"))
        << "the blind copy is named once, in the envelope";
    EXPECT_EQ(headerValue(message, "To"), "<ann@club.test>,<bob@club.test>");
    EXPECT_EQ(headerValue(message, "Cc"), "<coach@club.test>");
    EXPECT_EQ(headerValue(message, "Subject"), "5K results");
    EXPECT_EQ(headerValue(message, "From"), "timer <timer@race.test>");
    EXPECT_EQ(headerValue(message, "X-Mailer"), "Quoravel");
    EXPECT_TRUE(message["defects"].empty()) << message["defects"].toStyledString();
    ASSERT_EQ(message["parts"].size(), 3u) << message.toStyledString();
    std::string body;
    // The lines are held in Windows-1252, where \xe9 is an accented e, while the event text is
    // UTF-8, so the expected body is converted before comparing.
    for (const auto& line : kBodyLines) body += platform::win1252ToUtf8(line) + "\r\n";
    std::string text = message["parts"][0]["text"].asString();
    // The line break just before a MIME boundary belongs to the boundary, so the part's text
    // arrives without its last CR LF and one is added back here.
    EXPECT_EQ(text + "\r\n", body) << "every line arrives, the dot lines unchanged";
    const json& pdf = message["parts"][1];
    EXPECT_EQ(pdf["filename"], "results.pdf");
    EXPECT_EQ(pdf["encoding"], "base64");
    EXPECT_EQ(pdf["sha256"], qvtest::sha256Hex(f.binary));
    EXPECT_EQ(message["parts"][2]["filename"], "results.csv");
    EXPECT_EQ(message["parts"][2]["sha256"], qvtest::sha256Hex(f.text));
}

TEST(SmtpClient, EachSignInMethodDeliversOverStartTls) {
    MailFixture f;
    ASSERT_TRUE(qvtest::makeSelfSignedCertificate(f.cert, f.key, "localhost", true));
    // The peer shows a self-signed certificate; without this setting Send would stop with 414
    // before any sign-in.
    ASSERT_TRUE(writeRegByte(kSmtpAcceptSelfSignedValue, 1));
    // The log is read back from the fixture directory as Debug.txt, so the working directory has
    // to point there. Being declared after the fixture, this object restores the old directory
    // before the temporary one is removed.
    qvtest::ScopedCurrentDir cwd(f.dir.path());
    Settings.debug = 1;

    struct Case {
        const char* method;
        std::string password;
        const char* realm;
    };
    const Case cases[] = {
        {"LOGIN", "pa55 word", ""},
        {"PLAIN", "pa55 word", ""},
        {"CRAM-MD5", std::string(70, 'k') + "long", ""},  // longer than 64 bytes: its digest is the key
        {"DIGEST-MD5", "pa55 word", "race.test"},
        {"DIGEST-MD5", "pa55 word", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " realm " + c.realm);
        // All cases share one directory, so the files of the previous peer are removed before the
        // next starts. The exact event counts below are meant for a single run.
        fs::remove(f.dir / "smtp_peer.py.ready");
        fs::remove(f.dir / "smtp_peer.py.events");
        PeerServer peer("smtp_peer.py",
                        {"--auth", c.method, "--user", "timer", "--password", c.password, "--cert", f.cert.string(),
                         "--key", f.key.string(), "--realm", c.realm},
                        f.dir.path());
        ASSERT_TRUE(peer.started());
        {
            // The inner block destroys the client before the peer's events are read, so anything
            // it sends while closing has already gone out.
            CSmtp mail;
            mail.setSecurity(SMTP_STARTTLS);
            f.fill(mail, peer.port(), "timer", c.password);
            EXPECT_EQ(errorOf([&] { mail.Send(); }), 0);
        }
        auto auth = peer.events("auth");
        ASSERT_EQ(auth.size(), 1u);
        EXPECT_EQ(auth[0]["mechanism"], c.method);
        EXPECT_TRUE(auth[0]["ok"].asBool());
        auto messages = peer.events("message");
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0]["tls"].asBool());
        EXPECT_EQ(messages[0]["login"], "timer");
        expectDelivered(messages[0], f);
        EXPECT_TRUE(peer.waitForEvents("quit", 1, 5000)) << "the client ends with QUIT";
        std::string debug = qvtest::readFile(f.dir / "Debug.txt");
        // Shows that the log was really written; without this, the two checks for an absent
        // password would also pass on an empty file.
        EXPECT_NE(debug.find("Send data"), std::string::npos);
        EXPECT_EQ(debug.find(c.password), std::string::npos);
        // LOGIN sends the password in base64, which is trivially reversed, so that form must stay
        // out of the log too.
        EXPECT_EQ(debug.find(base64_encode(c.password)), std::string::npos);
    }
}

TEST(SmtpClient, ServerCertificateIsCheckedUnlessSelfSignedIsAllowed) {
    struct Case {
        const char* name;
        const char* server;
        const char* certName;
        bool withIp;
        bool allowSelfSigned;
        bool delivered;
    };
    // Allowing self-signed certificates does not lift the name check. In the fourth case the
    // certificate carries neither the address nor a matching name, so it fails even with the
    // setting on. In the fifth it is made with the IP option, but the server was reached as
    // "localhost", and the address entry does not make up for the wrong name.
    static const Case cases[] = {
        {"self-signed refused by default", "127.0.0.1", "localhost", true, false, false},
        {"self-signed allowed by the setting", "127.0.0.1", "localhost", true, true, true},
        {"server name sent and matched", "localhost", "localhost", false, true, true},
        {"another server's name is refused all the same", "127.0.0.1", "mail.elsewhere.test", false, true, false},
        {"a server reached by name showing another name is refused", "localhost", "mail.elsewhere.test", true, true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MailFixture f;
        ASSERT_TRUE(qvtest::makeSelfSignedCertificate(f.cert, f.key, c.certName, c.withIp));
        ASSERT_TRUE(writeRegByte(kSmtpAcceptSelfSignedValue, c.allowSelfSigned ? 1 : 0));
        PeerServer peer("smtp_peer.py",
                        {"--auth", "PLAIN", "--user", "timer", "--password", "pw", "--cert", f.cert.string(), "--key",
                         f.key.string()},
                        f.dir.path());
        ASSERT_TRUE(peer.started());
        // Declared outside the block so that the result survives the client, which must be gone
        // before the events are counted.
        int error = 0;
        {
            CSmtp mail;
            mail.setSecurity(SMTP_STARTTLS);
            f.fill(mail, peer.port(), "timer", "pw", c.server);
            error = errorOf([&] { mail.Send(); });
        }
        EXPECT_EQ(error, c.delivered ? 0 : 414);
        EXPECT_EQ(peer.events("message").size(), c.delivered ? 1u : 0u);
        if (!c.delivered) {
            EXPECT_TRUE(peer.events("auth").empty()) << "no password goes to an unchecked server";
        }
        // The name goes with the handshake; an address does not.
        auto sni = peer.events("sni");
        bool byName = std::string(c.server) == "localhost";
        // One event is expected even in the refused cases, because the server name travels at the
        // start of the handshake, before the client has seen the certificate. A null name stands
        // for a handshake that carried none.
        ASSERT_EQ(sni.size(), 1u);
        EXPECT_EQ(sni[0]["name"], byName ? json("localhost") : json());
    }
}

TEST(SmtpClient, RefusedSignInFailsWithTheStepsErrorAndDeliversNothing) {
    struct Case {
        const char* method;
        int error;
    };
    // The number tells at which step the sign-in broke off, so it differs by method for the same
    // wrong password: LOGIN and CRAM-MD5 share 406, while PLAIN and DIGEST-MD5 have numbers of
    // their own.
    static const Case cases[] = {{"LOGIN", 406}, {"PLAIN", 302}, {"CRAM-MD5", 406}, {"DIGEST-MD5", 306}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        MailFixture f;
        PeerServer peer("smtp_peer.py", {"--auth", c.method, "--user", "timer", "--password", "right"}, f.dir.path());
        ASSERT_TRUE(peer.started());
        CSmtp mail;
        f.fill(mail, peer.port(), "timer", "wrong");
        EXPECT_EQ(errorOf([&] { mail.Send(); }), c.error);
        EXPECT_TRUE(peer.events("message").empty());
    }
}

TEST(SmtpClient, ServerWithoutAuthGetsNoSignInAndAnEmptyBodyGetsOneBlankLine) {
    MailFixture f;
    PeerServer peer("smtp_peer.py", {"--auth", "none"}, f.dir.path());
    ASSERT_TRUE(peer.started());
    {
        CSmtp mail;
        addressMail(mail, peer.port());
        // Credentials are set on purpose: the peer offers no AUTH, and the client must then
        // deliver without signing in rather than fail.
        mail.setLogin("timer");
        mail.setPassword("pw");
        EXPECT_EQ(errorOf([&] { mail.Send(); }), 0);
    }
    EXPECT_TRUE(peer.events("auth").empty());
    auto messages = peer.events("message");
    ASSERT_EQ(messages.size(), 1u);
    // The body line, then the empty line before the end-of-data dot.
    EXPECT_EQ(messages[0]["parts"][0]["text"], " \r\n\r\n");
    EXPECT_EQ(messages[0]["parts"][0]["content_type"], "text/plain");
    EXPECT_EQ(headerValue(messages[0], "From"), "<timer@race.test>");
}

TEST(SmtpClient, BadInputAndUnreachableServersFailClearly) {
    uint16_t closed = qvtest::closedLoopbackPort();
    {
        CSmtp mail;
        addressMail(mail, closed);
        EXPECT_EQ(errorOf([&] { mail.Send(); }), 104) << ECSmtp(104).getErrorText();
    }
    CSmtp mail;
    EXPECT_EQ(errorOf([&] { mail.addRecipient(nullptr); }), 209);
    // A line break inside an address would let its remainder reach the server as a command of its
    // own. Such input is refused with 210 when added, and the list checks below confirm that
    // nothing of it was kept.
    EXPECT_EQ(errorOf([&] { mail.addRecipient("ann@club.test\r\nRCPT TO:<x@y.test>"); }), 210);
    EXPECT_EQ(errorOf([&] { mail.addBccRecipient("ann@club.test", "Ann\nBcc: x@y.test"); }), 210);
    EXPECT_TRUE(mail.recipients().empty());
    EXPECT_TRUE(mail.bccRecipients().empty());
    // The closed port acts as a tripwire: had Send tried to connect before checking the message,
    // the next two calls would return 104 instead of 201 and 210.
    mail.setServer("127.0.0.1", closed);
    mail.addRecipient("ann@club.test");
    EXPECT_EQ(errorOf([&] { mail.Send(); }), 201) << "no sender";
    mail.setSenderAddress("timer@race.test");
    // Unlike the recipients, the subject is accepted here and its line break is only caught in
    // Send.
    mail.setSubject("Results\r\nBcc: x@y.test");
    EXPECT_EQ(errorOf([&] { mail.Send(); }), 210) << "refused before any connection";
    EXPECT_EQ(errorOf([&] { mail.messageLine(0); }), 412);
    EXPECT_EQ(ECSmtp(0).getErrorText(), "");
    EXPECT_EQ(ECSmtp(999).getErrorText(), "Undefined error id");
}

TEST(SmtpClient, OversizedAttachmentsEndTheConnectionWithoutDelivery) {
    MailFixture f;
    // Each file is 3000 * 1024 = 3,072,000 bytes, so the two together come to 6,144,000 bytes
    // before base64 adds about a third.
    qvtest::writeFile(f.dir / "a.bin", qvtest::randomBytes(3000 * 1024, 1));
    qvtest::writeFile(f.dir / "b.bin", qvtest::randomBytes(3000 * 1024, 2));
    PeerServer peer("smtp_peer.py", {"--auth", "none"}, f.dir.path());
    ASSERT_TRUE(peer.started());
    auto start = std::chrono::steady_clock::now();
    {
        CSmtp mail;
        addressMail(mail, peer.port());
        mail.addAttachment((f.dir / "a.bin").string());
        mail.addAttachment((f.dir / "b.bin").string());
        EXPECT_EQ(errorOf([&] { mail.Send(); }), 405);
        // Adding a path that does not exist raises nothing; the file is first looked for in Send,
        // which is where the 404 below comes from.
        mail.addAttachment((f.dir / "missing.bin").string());
    }
    // The measured time includes the client's destruction, so a destructor that waited for a reply
    // the peer will not give would show up here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << "no wait for a QUIT reply";
    EXPECT_TRUE(peer.events("message").empty());
    // Once the message text has begun, the server reads whatever follows as content until the
    // closing dot. The client therefore has to drop the connection without a QUIT.
    EXPECT_TRUE(peer.events("quit").empty()) << "no QUIT inside the message text";

    CSmtp missing;
    addressMail(missing, peer.port());
    missing.addAttachment((f.dir / "missing.bin").string());
    EXPECT_EQ(errorOf([&] { missing.Send(); }), 404);
    EXPECT_TRUE(peer.events("message").empty());
}

TEST(SmtpClient, SplitRepliesAreJoinedAnd530EndsWithoutQuit) {
    // Each step lists the pieces to send and then the client text that leads on to the next step.
    // The second reply is cut inside "AUTH", so the client finds the keyword only if it joins the
    // pieces and waits for the final "250 OK" line.
    qvtest::ScriptedPeer peer({
        {{"220 scripted ready\r\n"}, "EHLO "},
        {{"250-scripted\r\n250-AU", "TH=LOGIN\r\n250-SIZE 100\r\n", "250 OK\r\n"}, "AUTH LOGIN"},
        {{"530 5.7.0 Must issue a STARTTLS command first\r\n"}, ""},
    });
    CSmtp mail;
    addressMail(mail, peer.port());
    mail.setLogin("timer");
    mail.setPassword("pw");
    // The 530 comes in answer to the AUTH command itself, before any user name or password is
    // sent, and has its own error, 303, rather than the 406 of a rejected LOGIN.
    EXPECT_EQ(errorOf([&] { mail.Send(); }), 303);
    std::string received = peer.received();
    EXPECT_NE(received.find("AUTH LOGIN\r\n"), std::string::npos) << received;
    EXPECT_EQ(received.find("QUIT"), std::string::npos) << received;
}

}  // namespace
