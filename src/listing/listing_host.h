#pragma once
// The listing host: everything a listing run says to or asks of the person who runs it goes
// through one interface. A local run answers on the server's own screen; a run for a network
// client carries every question, report and window hand-off over that client's connection.
// Whether a run is "for a client" is a property of its host (isRemote).
//
// Who uses it: the listing runner and its statements, through ListingRunner::host(): what a
// statement says to or asks of the person goes here, not to uiHost(), so a client's run
// carries it over its link.

#include "core/installed.h"
#include "listing/listing_loader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct AnnouncerHandOff;
struct LiveResultsHandOff;

// The rights over the race's data that the logged-on role of a client's run holds. A local
// run holds them all.
struct ListingRights {
    bool editRecords = true;  // data entry: edit
    bool editResults = true;  // results: edit
    bool initResults = true;  // initialise results
};

// An error or warning of a listing statement.
struct ListingProblem {
    std::string message;
    std::string keyword;
    std::string value;
    // Source name (up to its first blank), line number and statement; shown only when set.
    bool hasSource = false;
    std::string source;
    int line = 0;
    std::string statement;
};

// The room on disk that the files a run writes may take (listing/run_output_files.h): a
// client's run has its server's room for workstations.
class OutputRoom {
public:
    virtual ~OutputRoom() = default;
    // Takes room for `bytes` more; why not otherwise.
    virtual std::optional<std::string> take(int64_t bytes) = 0;
    // The file at the real path is about to be replaced: its old bytes count no more.
    virtual void replacing(const std::string& path) = 0;
    // The file at the real path was written whole.
    virtual void written(const std::string& path) = 0;
};

class ListingHost {
public:
    virtual ~ListingHost() = default;

    // True for a run on behalf of a network client.
    virtual bool isRemote() const = 0;
    // The client's name for a remote run (its temporary output is named after it).
    virtual std::string clientName() const { return {}; }

    // A number question for a statement's value. nullopt stops the listing (cancelled, the
    // client said stop, or the connection was lost).
    virtual std::optional<int> askNumber(const std::string& value, const std::string& keyword,
                                         const std::string& localPrompt) = 0;
    // A text question. An empty text for a local Cancel; nullopt only when the client's
    // connection was lost (the listing stops).
    virtual std::optional<std::string> askText(const std::string& title1, const std::string& title2,
                                               const std::string& keyword, const std::string& value,
                                               const std::string& localPrompt) = 0;
    // An error of a statement; true to go on with the next line.
    virtual bool reportError(const ListingProblem& problem) = 0;
    // A warning (statements a client's run cannot do); the listing stops afterwards.
    virtual void reportWarning(const ListingProblem& problem) = 0;

    // A question answered OK (go on) or Cancel (stop); a client answers 'Y' to go on.
    virtual bool confirm(const std::string& text) = 0;
    // A notice whose answer only matters locally (OK/Cancel); a client's answer is ignored.
    // False stops (a local Cancel or a lost connection).
    virtual bool notice(const std::string& text) = 0;
    // Plain message boxes of a run.
    virtual void info(const std::string& text) = 0;
    virtual void warning(const std::string& text) = 0;

    // Progress texts of a local run (the Listing window shows them).
    virtual void progress(const std::string& text) = 0;
    // BROWSE: opens a browser over the records (a client opens its own). False when it
    // could not be handed over.
    virtual bool browseRecords(const std::vector<int>& records) = 0;
    // The connection the listing-file loader asks its questions over; null for a local run.
    virtual ListingClient* loaderClient() { return nullptr; }

    // A Yes/No question; true for Yes.
    virtual bool askYesNo(const std::string& text) { return confirm(text); }
    // REMOVE DUPLICATES: a browser over the duplicate records (a client opens its own).
    virtual bool browseDuplicates(const std::vector<int>& records) = 0;
    // The announcer's display and the live-results board (a client opens its own).
    virtual bool openAnnouncer(const AnnouncerHandOff& handOff) = 0;
    virtual bool openLiveResults(const LiveResultsHandOff& handOff) = 0;
    // The rights of the run over the race's data.
    virtual ListingRights rights() const { return {}; }
    // Whether the run may read the file at the path (a listing, a file it includes or names):
    // a client's run only what its role may fetch.
    virtual bool mayRead(const std::string& /*path*/) { return true; }
    // The room of the files the run writes; null: what the disk has.
    virtual OutputRoom* outputRoom() { return nullptr; }
    // The column dialog's question of a results document for a column heading, with the
    // choices of the race's online platform: the placeholder (with the Pellmark service, the
    // chosen result field's id); an empty text with ignore set to ignore the heading for good;
    // nullopt when the person cancelled (the heading is asked again next time).
    virtual std::optional<std::string> askPlaceholder(const std::string& heading, bool& ignore) = 0;
};

// The connection of a network client, as the server's protocol thread offers it.
class ListingClientLink {
public:
    virtual ~ListingClientLink() = default;
    virtual std::string clientName() const = 0;
    // Sends a text message; false when the connection is lost.
    virtual bool sendText(const std::string& text) = 0;
    // Sends the text and reads the client's one-character answer; nullopt when lost.
    virtual std::optional<char> askClient(const std::string& text) = 0;
    // A 4-byte integer from the client; nullopt when lost.
    virtual std::optional<int> receiveInt() = 0;
    // One reply of at most maxLength bytes; nullopt when lost.
    virtual std::optional<std::string> receiveReply(size_t maxLength) = 0;
    // "IndexBrowse|<count>", the reply, then the record numbers; false when lost.
    virtual bool sendIndexBrowse(const std::vector<int>& records) = 0;
    // The duplicate-records browser, the announcer and the board on the client; false when
    // the connection cannot carry them.
    virtual bool sendRemoveDupsBrowse(const std::vector<int>&) { return false; }
    virtual bool sendAnnounce(const AnnouncerHandOff&) { return false; }
    virtual bool sendLiveResults(const LiveResultsHandOff&) { return false; }
    // Whether the client's role may read the file at the path, by the rights of its file
    // requests.
    virtual bool mayRead(const std::string& path) = 0;
};

// The host of a local run: message boxes and the input line of the UI host.
class LocalListingHost : public ListingHost {
public:
    bool isRemote() const override { return false; }
    std::optional<int> askNumber(const std::string& value, const std::string& keyword,
                                 const std::string& localPrompt) override;
    std::optional<std::string> askText(const std::string& title1, const std::string& title2, const std::string& keyword,
                                       const std::string& value, const std::string& localPrompt) override;
    bool reportError(const ListingProblem& problem) override;
    void reportWarning(const ListingProblem& problem) override;
    bool confirm(const std::string& text) override;
    bool notice(const std::string& text) override;
    void info(const std::string& text) override;
    void warning(const std::string& text) override;
    void progress(const std::string& text) override;
    bool browseRecords(const std::vector<int>& records) override;
    bool askYesNo(const std::string& text) override;
    bool browseDuplicates(const std::vector<int>& records) override;
    bool openAnnouncer(const AnnouncerHandOff& handOff) override;
    bool openLiveResults(const LiveResultsHandOff& handOff) override;
    std::optional<std::string> askPlaceholder(const std::string& heading, bool& ignore) override;

    // The one host of local runs.
    static LocalListingHost& instance();
};

// The host of a client's run over its connection.
class RemoteListingHost : public ListingHost {
public:
    // room: where the run's files may write (null: what the disk has).
    RemoteListingHost(ListingClientLink& link, OutputRoom* room) : link_(link), loader_(link), room_(room) {}
    bool isRemote() const override { return true; }
    std::string clientName() const override { return link_.clientName(); }
    std::optional<int> askNumber(const std::string& value, const std::string& keyword,
                                 const std::string& localPrompt) override;
    std::optional<std::string> askText(const std::string& title1, const std::string& title2, const std::string& keyword,
                                       const std::string& value, const std::string& localPrompt) override;
    bool reportError(const ListingProblem& problem) override;
    void reportWarning(const ListingProblem& problem) override;
    bool confirm(const std::string& text) override;
    bool notice(const std::string& text) override;
    void info(const std::string& text) override;
    void warning(const std::string& text) override;
    void progress(const std::string&) override {}
    bool browseRecords(const std::vector<int>& records) override;
    ListingClient* loaderClient() override { return &loader_; }
    bool askYesNo(const std::string& text) override;
    bool browseDuplicates(const std::vector<int>& records) override { return link_.sendRemoveDupsBrowse(records); }
    bool openAnnouncer(const AnnouncerHandOff& handOff) override { return link_.sendAnnounce(handOff); }
    bool openLiveResults(const LiveResultsHandOff& handOff) override { return link_.sendLiveResults(handOff); }
    // The client shows the choices in its own column dialog.
    std::optional<std::string> askPlaceholder(const std::string& heading, bool& ignore) override;
    // The rights of the client's role; none until the server gives them.
    ListingRights rights() const override { return rights_; }
    void setRights(const ListingRights& rights) { rights_ = rights; }
    bool mayRead(const std::string& path) override { return link_.mayRead(path); }
    OutputRoom* outputRoom() override { return room_; }

private:
    // A question answered with something that is no answer: the client's run is cancelled.
    std::nullopt_t cancelRun();

    // The loader's view of the same connection.
    class LoaderClient : public ListingClient {
    public:
        explicit LoaderClient(ListingClientLink& link) : link_(link) {}
        bool sendText(std::string_view text) override { return link_.sendText(std::string(text)); }
        std::optional<std::string> receive(size_t maxBytes) override { return link_.receiveReply(maxBytes); }
        bool mayRead(const std::string& path) override { return link_.mayRead(path); }

    private:
        ListingClientLink& link_;
    };

    ListingClientLink& link_;
    LoaderClient loader_;
    OutputRoom* const room_;
    ListingRights rights_{false, false, false};
};

// The text of a local error box: message, keyword and value, then source, line and statement
// when the problem has them.
std::string localProblemText(const ListingProblem& problem);

// ListingWindows: the windows that local runs reach (the Listing window, the browsers, the
// announcer, the live-results board, the column dialog). The program's start-up wiring
// installs the implementation; without a window an operation returns false (no value) and
// the run logs that the window is missing.
class ListingWindows {
public:
    virtual ~ListingWindows() = default;
    virtual void showProgress(const std::string& /*text*/) {}
    [[nodiscard]] virtual bool browseListing(const std::vector<int>& /*records*/) { return false; }
    [[nodiscard]] virtual bool browseDuplicates(const std::vector<int>& /*records*/) { return false; }
    [[nodiscard]] virtual bool openAnnouncer(const AnnouncerHandOff& /*handOff*/) { return false; }
    [[nodiscard]] virtual bool openLiveResults(const LiveResultsHandOff& /*handOff*/) { return false; }
    // The placeholder question of a local run's results document (the column dialog); no
    // value without the dialog, or the answer.
    virtual std::optional<std::optional<std::string>> askPlaceholder(const std::string& /*heading*/, bool& /*ignore*/) {
        return std::nullopt;
    }
};

Installed<ListingWindows>& listingWindowsSlot();
inline ListingWindows& listingWindows() { return listingWindowsSlot().get(); }
