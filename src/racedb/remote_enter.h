#pragma once
// The data-entry cursor of one client workstation on the server: the client's current
// record over the race database, with the moves, searches, saves and deletions of the
// data-entry screen. Its values live in the buffers of the connection's own record engine;
// the data file, the counts, the search areas and the data-entry index are shared.
//
// Each operation is one request "Enter|<operation>|<arguments>"; serveEnterRequest carries
// it out and gives the reply. A refused save is told to the client as "NAK|<message>",
// which the client answers with one character before it gets the reply.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class RecordEngine;

// What the cursor needs of its client's connection.
class RemoteConnection {
public:
    virtual ~RemoteConnection() = default;
    // Sends the text and waits for the client's one-character answer; 'N' when no answer
    // can be read.
    virtual char askClient(const std::string& text) = 0;
    // The client's logon name, for the log.
    virtual std::string clientName() const = 0;
};

class RemoteEnter {
public:
    enum class Ending { Update, Add };

    // A start record not below the record count becomes 0. Builds the data-entry index when
    // there is none.
    RemoteEnter(int startRecord, RemoteConnection& connection, RecordEngine& database);

    // -1: a new record is being entered; 0 .. n_records - 1: that record; n_records: none
    // (after the last live record was deleted).
    int curr_record = -1;
    // The place of curr_record in the data-entry index after the last move.
    int position = 0;

    // Moves; false when there is no record to move to.
    bool CmNext();
    bool CmPrior();
    bool CmCtrlHome();
    bool CmCtrlEnd();
    void CmClear();
    // Stores the entry values; false when refused (the client was told why) or when there
    // is no record to update.
    bool CmAdd();
    bool CmUpdate();
    bool save(Ending ending);
    // Searches the field (by entry number) in index order from after the current record;
    // false when the form has no such field. curr_record is -1 when nothing was found.
    bool CmSearch(int field, std::string_view text);
    // The record found from after `start` in record order, or -1; the cursor stays.
    int Srch(int field, std::string_view text, int start, bool wrap) const;
    // Deletes the record (curr_record becomes it first); false when it is out of range.
    bool DeleteRecord(int record);

    // 0 when record n may be stored, 1 when refused (after telling the client).
    int check(int n);
    // True when an entry value differs from the read value (the write brings the keys along).
    bool entryChanged() const;
    // Sends "NAK|" and the message; the client's answer.
    char nak(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    // Why record n may not be stored, after the rules ran on the entry values.
    std::optional<std::string> refusal(int n);
    void dittoCopy();

    RemoteConnection& connection_;
    RecordEngine& database_;
};

// Live records from 1 whose key in the first search area is not blank; 0 without areas.
int countAssigned();

// The connection's record input and output: record n into the engine's read values, or the
// entry values written as record n (logged with the client's name). 0 when done, 1 on failure.
int readClientRecord(RecordEngine& database, int n);
int writeClientRecord(RecordEngine& database, int n, const std::string& clientName);

// Serves one request whose fields are "Enter", the operation and its arguments, with the
// connection's cursor (made or replaced by "Open"). The reply to send; nullopt for an
// unknown operation. "LookUp", "dbSearchIndex", "typeAheadSearchIndex" and "getSearchData"
// are the connection's own and are not served here.
std::optional<std::string> serveEnterRequest(const std::vector<std::string>& fields,
                                             std::unique_ptr<RemoteEnter>& cursor, RemoteConnection& connection,
                                             RecordEngine& database);
