#pragma once
// Instant prints: a template file in the race folder turns one entrant into a short text (a
// sheet, a label, clipboard text or a mail) without a listing run. Each line of a template
// holds a keyword in columns 1 to 19 and its value from column 21: the entrant's fields,
// literal texts, event times, paces and places, and where the text goes. Lines between
// "HEADER" and a line starting with '.' are copied as they are.
//
// A run reads the record into buffers of its own and builds its text in memory, so runs on
// the window thread and on the server's connection threads never meet. Delivering the text
// (clipboard, mail, printer) is the caller's.

#include <string>
#include <vector>

class RecordEngine;

struct InstantPrintMail {
    std::string server, from, subject, userId;
    int port = 0;
    std::vector<std::string> to, cc, bcc;
};

struct InstantPrintResult {
    // False when the template could not be read, its name is not a bare file name of the race
    // folder, or a "DESTINATION APPEND" file could not be opened.
    bool ran = false;
    // What goes to the destination: the text before any "DESTINATION APPEND" line.
    std::string text;
    // "DESTINATION": "clipboard" (any case), or anything else for the printer.
    std::string destination;
    InstantPrintMail mail;
    std::string fontName;
    int fontSize = 12;
    bool landscape = false;
    bool toClipboard() const;
    // A mail goes out when there is an address and a sender.
    bool sendsMail() const { return !mail.to.empty() && !mail.from.empty(); }
};

// Runs the template of the race folder for the record; place is the entrant's overall place
// (0 from the data-entry window). Messages: "No E-Mail address", "Problem opening file".
// A print for a workstation appends only to a listing-output file (listing_output_files.h).
InstantPrintResult runInstantPrint(RecordEngine& database, const std::string& templateName, int place, int record,
                                   bool forWorkstation = false);

// True for a template name that names a file of the race folder itself: not empty, no
// folder separator, not "." or "..".
bool isBareTemplateName(const std::string& name);
