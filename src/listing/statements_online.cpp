// Statements that connect a listing to the world outside the printed page: the announcer and
// the live-results board, online results services, e-mail, text messages, FTP and auto runs.
// They record settings; the run and the runner act on them.

#include "core/main_loop.h"
#include "core/race_paths.h"
#include "core/registry.h"
#include "listing/header_interpreter.h"
#include "listing/listing_text.h"
#include "racedb/record_engine.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

using HI = HeaderInterpreter;

// Returns the letter as written, without changing its case, so callers either convert it
// themselves or compare both cases. An empty text gives '\0'.
char first(const std::string& text) { return text.empty() ? '\0' : text[0]; }

// A secret of a listing: "setting:<name>" takes the text of that value of the program's
// settings, so the secret need not stand in the listing file; any other value is the secret.
// A client's listing cannot read the server's settings: it gets no secret.
std::string secretValue(const HI& in, const std::string& value) {
    // The prefix is recognized in any mix of capitals; a value without it is returned unchanged.
    if (!beginsNoCase(value, "setting:")) return value;
    if (in.runner.isRemote()) return {};
    // "setting:" has eight characters. Blanks after it are dropped, so "setting: MailKey" looks up
    // "MailKey".
    std::string name = value.substr(8);
    while (!name.empty() && name.front() == ' ') name.erase(name.begin());
    std::string secret;
    // The key is closed only if it was opened. When it cannot be opened, the secret stays empty
    // and no error is reported.
    if (openRegKey()) {
        readRegString(name.c_str(), secret);
        closeRegKey();
    }
    return secret;
}

// Turns the listing into an announcer listing. Bit 1 is set in every case and the value may add
// one more: "header" gives 3, "headers" 0x21, a word with N 0x11, one with K 0x41. The whole words
// are tested before the single letters.
void announce(HI& in) {
    int flags = 1;
    if (equalsNoCase(in.value, "header")) flags |= 2;
    else if (equalsNoCase(in.value, "headers")) flags |= 0x20;
    else if (std::toupper(static_cast<unsigned char>(first(in.value))) == 'N') flags |= 0x10;
    else if (std::toupper(static_cast<unsigned char>(first(in.value))) == 'K') flags |= 0x40;
    // The bits are added to those already there, so an earlier CHECK CHIP keeps its 8.
    in.def.announceFlags |= flags;
    in.prt.fontName = "Arial";
    // Limits a number given earlier; RECORDS/PAGE does the same for one given later, once the
    // flags are set.
    in.def.recordsPerPage = std::min(in.def.recordsPerPage, 31);
}

// Serves both LIVE RESULTS and LIVE RESULTS EX. A value starting with W asks for the window in
// addition to the board.
void liveResults(HI& in) {
    in.def.liveResultsBoard = true;
    if (std::toupper(static_cast<unsigned char>(first(in.value))) == 'W') in.def.liveResultsWindow = true;
}

// Picks the results service, by first letter for some and by name for others. The RunSignUp Custom
// test has to stay above the RunSignU prefix test, which would also match it and would then demand
// an event and category.
void resultsTo(HI& in) {
    std::string text = in.text();
    char c = first(text);
    // RUNSIGNUP EVENT and RESULTS CATEGORY have to come before RESULTS TO, since their values are
    // checked when this statement is read. Only the first one lacking is reported, and resultsTo
    // then keeps its old value.
    auto needEventAndCategory = [&] {
        if (in.def.runSignUpEvent.empty()) {
            in.error("Must specify RunSignUp Event before \"Results to\"");
            return false;
        }
        if (in.def.resultsCategory.empty()) {
            in.error("Must specify RunSignUp Category before \"Results to\"");
            return false;
        }
        return true;
    };
    if (c == 'C' || c == 'c') in.prt.resultsTo = 2;
    else if (c == 'X' || c == 'x') in.prt.resultsTo = 11;
    else if (c == 'A' || c == 'a') in.prt.resultsTo = 14;
    else if (equalsNoCase(text, "RunSignUp Custom")) in.prt.resultsTo = 8;
    else if (c == 'M' || c == 'm') in.prt.resultsTo = 4;
    else if (beginsNoCase(text, "RunSignU")) {
        if (needEventAndCategory() && equalsNoCase(text, "RunSignUp")) in.prt.resultsTo = 6;
    } else if (text == "Quoravel Results") {
        // The set is found or made by the upload after the run, off the window thread.
        if (needEventAndCategory()) in.prt.resultsTo = 7;
    } else {
        in.error("Not a known on-line system");
    }
}

// Sets the target of the report and its form. The targets use JSON, except that "pell" keeps a PDF
// or text form already chosen, so OUTPUT FORMAT has to come before it. A target other than 0 also
// keeps a later PDF DESTINATION off the list of output files.
void externalReportTo(HI& in) {
    std::string text = in.text();
    char c = first(text);
    PrtCtl& p = in.prt;
    if (c == 'c' || c == 'C') {
        p.externalReportTo = 1;
        p.json = true;
    } else if (c == 'x' || c == 'X') {
        p.externalReportTo = 11;
        p.json = true;
    } else if (equalsNoCase(text, "runsignup")) {
        p.externalReportTo = 5;
        p.json = true;
    } else if (beginsNoCase(text, "quoravel")) {
        p.externalReportTo = 7;
        p.json = true;
    } else if (beginsNoCase(text, "pell")) {
        p.externalReportTo = 13;
        // JSON is only the fallback here: it is set when neither PDF nor text has been chosen so
        // far.
        if (!p.pdf && !p.text) p.json = true;
    }
}

// A name that is not in the list leaves the target as it was, without an error. The numbers agree
// with those of downloadFrom and externalReportTo, for example 5 for runsignup, but not with
// resultsTo, which uses 6 for it.
void uploadTo(HI& in) {
    std::string text = in.text();
    int& target = in.prt.uploadTo;
    if (equalsNoCase(text, "ctlive")) target = 1;
    else if (equalsNoCase(text, "runsignup")) target = 5;
    else if (equalsNoCase(text, "quoravel results")) target = 7;
    else if (equalsNoCase(text, "RTRT")) target = 10;
    else if (equalsNoCase(text, "XACT")) target = 11;
    else if (equalsNoCase(text, "MYLAPS")) target = 3;
    else if (beginsNoCase(text, "ACTIVE")) target = 14;
}

void downloadFrom(HI& in) {
    std::string text = in.text();
    int& source = in.prt.downloadFrom;
    if (equalsNoCase(text, "ctlive")) source = 1;
    else if (equalsNoCase(text, "runsignup")) source = 5;
    else if (equalsNoCase(text, "RACEIT")) source = 9;
    else if (equalsNoCase(text, "XACT")) source = 11;
}

// The category also names the output file: "5K" gives "5K.GRU" in the race folder, in place of any
// earlier DESTINATION. If the path is refused, the category stays set and the destination is left
// alone.
void resultsCategory(HI& in) {
    in.def.resultsCategory = in.text();
    std::string path = raceFolder + in.def.resultsCategory + ".GRU";
    if (!in.confineOutput(path)) return;
    in.def.destination = path;
    in.prt.destination = path.substr(0, 511);
}

// Each statement adds one address, so several may be given. The only test is for an @ sign;
// notAddress is the error text for a value without one.
void emailList(HI& in, std::vector<std::string>& list, const char* notAddress) {
    std::string text = in.text();
    if (text.find('@') != std::string::npos) list.push_back(text);
    else in.error(notAddress);
}

// Adds one step to the FTP sequence, which keeps the order of the statements, so FTP CD has to
// stand before the FTP PUT it is meant for. With path set, the text is a local file: a tilde is
// resolved and the path has to pass confinePath, or no step is added.
void ftpStep(HI& in, int code, bool path) {
    std::string text = in.text();
    if (!in.def.ftpStarted) {
        in.error("Must first do FTP to open.");
        return;
    }
    if (path) {
        text = HI::tildePath(text);
        if (!in.confinePath(text)) return;
    }
    in.def.ftpSteps.emplace_back(code, std::move(text));
}

// Most handlers only store settings in def and prt; a few write to state shared beyond this
// listing, such as autoRunList and the listing process values. The statements that depend on
// earlier ones are RESULTS TO, the FTP steps and FULL SCREEN, and also EXTERNAL REPORT TO with
// "pell".
const StatementEntry kRules[] = {
    {"ANNOUNCE", announce},
    {"ANNOUNCE EVENT",
     [](HI& in) {
         std::string text = in.text();
         if (text.empty()) {
             in.error("Announce Event command must refer to an event");
             return;
         }
         in.def.announceEvent = text;
         // Sets the announcer bit without the font and page limit that ANNOUNCE brings.
         in.def.announceFlags |= 1;
     }},
    {"ANNOUNCE UPDATE SEC",
     [](HI& in) {
         int n = in.number();
         if (in.going()) in.def.announceUpdateSeconds = n;
     }},
    {"ANNOUNCE USE LAST", [](HI& in) { in.def.announceUseLast = true; }},
    {"CHECK CHIP",
     [](HI& in) {
         // Bit 8 alone already makes announceFlags nonzero, which RECORDS/PAGE, FONT NAME and FULL
         // SCREEN take as the sign of an announcer listing. A value starting with H adds bit 2,
         // giving 10.
         in.def.announceFlags |= 8;
         if (std::toupper(static_cast<unsigned char>(first(in.value))) == 'H') in.def.announceFlags |= 2;
     }},
    {"FULL SCREEN",
     [](HI& in) {
         // Which setting is changed depends on what came before: after ANNOUNCE it is bit 4 of the
         // flags, otherwise def.fullScreen. Putting FULL SCREEN first therefore selects the plain
         // listing's setting.
         if (in.def.announceFlags != 0) in.def.announceFlags |= 4;
         else in.def.fullScreen = true;
     }},
    {"LIVE RESULTS", liveResults},
    {"LIVE RESULTS EX", liveResults},
    {"LIVE RESULTS LOGO", [](HI& in) { in.def.liveResultsLogo = in.text(); }},
    {"LIVE RESULTS MSG", [](HI& in) { in.def.liveResultsMessage = in.text(); }},
    {"SCROLL SIZE",
     [](HI& in) {
         int n = in.number();
         if (in.going()) in.def.scrollSize = n;
     }},
    {"SCROLL SPEED", [](HI& in) { in.def.scrollSpeed = std::atof(in.text().c_str()); }},
    {"SCROLL DELAY", [](HI& in) { in.def.scrollDelay = std::atoi(in.text().c_str()); }},
    {"LIVE RESULTS TO",
     [](HI& in) {
         in.runner.host().info(
             "The \"Live Results to\" command has been removed.\nReplacement: Change the \"Live Results to\" command "
             "to\n"
             "\"Results to\". To activate, right-click on the listing\nand select \"Increment run\". The listing will "
             "then run\n"
             "every time a new times comes into the selected event.");
     }},
    // Online services.
    {"UPLOAD TO", uploadTo},
    {"RESULTS TO", resultsTo},
    {"RESULTS CATEGORY", resultsCategory},
    {"ACTIVE CATEGORY", resultsCategory},
    {"RUNSIGNUP EVENT", [](HI& in) { in.def.runSignUpEvent = in.text(); }},
    {"EXTERNAL REPORT TO", externalReportTo},
    {"DOWNLOAD FROM", downloadFrom},
    {"LOGOUT",
     [](HI& in) {
         if (equalsNoCase(in.text(), "runsignup")) {
             in.def.logoutRunSignUp = true;
             // Status 0 is also what a cancelled PAUSE sets. Names other than runsignup do
             // nothing.
             in.runner.runStatus = 0;
         }
     }},
    {"ACTIVE UPLOAD", [](HI& in) { in.def.activeUpload = true; }},
    {"ACTIVE WORKS ROUTE", [](HI& in) { in.def.activeWorksRoute = in.text(); }},
    {"XACT SUBEVENT", [](HI& in) { in.def.xactSubevent = in.text(); }},
    {"XACT TIME TYPE",
     [](HI& in) {
         char c = first(in.text());
         // The comparison is with capitals only: E gives 3, N gives 2, and anything else, an empty
         // value included, gives 1.
         in.def.xactTimeType = c == 'E' ? 3 : c == 'N' ? 2 : 1;
     }},
    {"MYLAPS EVENT ID",
     [](HI& in) {
         int id = std::atoi(in.text().c_str());
         // The id goes into the values shared by the listing process and not into def. The text is
         // converted beforehand, so the callback does nothing but assign.
         withListingProcessValues([&](ListingProcessValues& v) { v.myLapsEventId = id; });
     }},
    {"RESULTSRACEID",
     [](HI& in) {
         in.def.resultsRaceId = std::atoi(in.text().c_str());
         int id = in.def.resultsRaceId;
         // This id is kept twice, in def for this listing and in the shared process values; change
         // both together.
         withListingProcessValues([&](ListingProcessValues& v) { v.currentResultsRaceId = id; });
     }},
    {"PELLMARK AWARDS", [](HI& in) { in.def.pellmarkAwards = in.text(); }},
    {"PELLMARK RESULT", [](HI& in) { in.def.pellmarkResult = in.text(); }},
    {"SYNC TO RACE.INI", [](HI& in) { in.def.syncToRaceIni = true; }},
    // E-mail and text messages.
    {"EMAIL TO",
     [](HI& in) {
         std::string text = in.text();
         // An @ sign decides between an address and a field name. Addresses collect in a list, but
         // there is one field only, so a second field name replaces the first.
         if (text.find('@') != std::string::npos) {
             in.prt.emailTo.push_back(text);
         } else if (FieldDef* field = in.findField(text)) {
             in.prt.emailField = field;
         } else {
             in.error("Can't find field");
         }
     }},
    {"EMAIL CC TO", [](HI& in) { emailList(in, in.prt.emailCc, "Email CC not an e-mail address"); }},
    {"EMAIL BCC TO", [](HI& in) { emailList(in, in.prt.emailBcc, "Email BCC not an e-mail address"); }},
    {"EMAIL SERVER", [](HI& in) { in.prt.emailServer = in.text(); }},
    {"EMAIL FROM", [](HI& in) { in.prt.emailFrom = in.text(); }},
    {"EMAIL SUBJECT", [](HI& in) { in.prt.emailSubject = in.text(); }},
    {"EMAIL USERID", [](HI& in) { in.prt.emailUserId = in.text(); }},
    {"EMAIL PASSWORD", [](HI& in) { in.prt.emailPassword = secretValue(in, in.text()); }},
    {"EMAIL PORT",
     [](HI& in) {
         int n = in.number();
         if (in.going()) in.prt.emailPort = n;
     }},
    {"EMAIL APIKEY", [](HI& in) { in.prt.emailApiKey = secretValue(in, in.value); }},
    {"EMAIL ATTACHMENT",
     [](HI& in) {
         std::string text = in.text();
         in.prt.emailAttach = true;
         // A leading tilde stands for the race folder: "~list.pdf" is attached under the name
         // "list.pdf" and read from that folder. Other text serves as both name and path. An empty
         // value only switches the attachment on and keeps a name and path given earlier.
         if (!text.empty() && text[0] == '~') {
             in.prt.attachmentName = text.substr(1);
             in.prt.attachmentPath = raceFolder + text.substr(1);
         } else if (!text.empty()) {
             in.prt.attachmentName = in.prt.attachmentPath = text;
         }
         // A refused path is emptied, while the name and the emailAttach flag remain set.
         if (!in.confinePath(in.prt.attachmentPath)) in.prt.attachmentPath.clear();
     }},
    {"SMS DESTINATION",
     [](HI& in) {
         FieldDef* field = in.findField(in.value);
         if (!field) {
             in.error("Can't find SMS destination field.");
             return;
         }
         // The field has to be found and also have a search area, since its entry number is what
         // gets stored.
         if (!field->searchArea) {
             in.error("Not a search field");
             return;
         }
         for (int& slot : in.prt.smsFields) {
             // Zero marks a free slot, so the fields fill the array in the order of the
             // statements. Naming a field twice uses two slots.
             if (slot == 0) {
                 slot = field->entryNumber;
                 return;
             }
         }
         // A full list keeps its first twenty fields.
     }},
    // FTP.
    {"FTP",
     [](HI& in) {
         // Opens the sequence: until this flag is set, the other FTP steps are refused with an
         // error. The host becomes the first step.
         in.def.ftpStarted = true;
         in.def.ftpSteps.emplace_back(FtpCommand::kHost, in.text());
     }},
    {"FTP USER", [](HI& in) { ftpStep(in, FtpCommand::kUser, false); }},
    {"FTP PASSWORD",
     [](HI& in) {
         // Makes the same check as ftpStep, which cannot be used here because it would store the
         // text itself and not the secret that a "setting:" value refers to.
         if (!in.def.ftpStarted) {
             in.error("Must first do FTP to open.");
             return;
         }
         in.def.ftpSteps.emplace_back(FtpCommand::kPassword, secretValue(in, in.text()));
     }},
    {"FTP CD", [](HI& in) { ftpStep(in, FtpCommand::kChangeFolder, false); }},
    {"FTP PUT", [](HI& in) { ftpStep(in, FtpCommand::kPut, true); }},
    {"FTP LOOP",
     [](HI& in) {
         int n = in.number();
         if (in.going()) in.def.ftpLoop = n;
     }},
    {"FTP CLOSE", [](HI& in) { in.def.ftpClose = true; }},
    // Auto runs.
    {"AUTO RUN FILE", [](HI& in) { autoRunList.addFile(in.text()); }},
    {"AUTO RUN SECONDS",
     [](HI& in) {
         int n = in.number();
         if (!in.going()) return;
         // The switch belongs to this listing, while the interval goes to the shared autoRunList.
         // AUTO RUN FILE adds to that list without setting the switch.
         in.def.autoRun = true;
         autoRunList.setSeconds(n);
     }},
};

}  // namespace

// As with layoutStatements, the span refers to a constant table that lives as long as the program.
std::span<const StatementEntry> onlineStatements() { return kRules; }
