#pragma once
// The two views of a connection that the engines running for its client borrow: the
// data-entry cursor's and the listing run's.

#include "core/protocol/protocol_words.h"
#include "server/tcp_server.h"

// What the data-entry cursor needs of its connection.
class TCPServer::EnterLink : public RemoteConnection {
public:
    explicit EnterLink(TCPServer& s) : s_(s) {}
    char askClient(const std::string& text) override { return s_.askClient(text); }
    std::string clientName() const override { return s_.clientName(); }

private:
    TCPServer& s_;
};

// What a listing run for the client needs of its connection. Once the connection is being
// closed every exchange fails, which stops the run. It notes whether the client has already
// given up the run (an "error" answered No, a "warn", an unanswered "query", a "Cancel"), so
// that the end of the run and its output are not sent to a client no longer reading them.
class TCPServer::ListingLink : public ListingClientLink {
public:
    explicit ListingLink(TCPServer& s) : s_(s) {}
    void beginRun() {
        clientEnded = false;
        queryInts_ = -1;
        ackLeft_ = 0;
    }
    std::string clientName() const override { return s_.outputName(); }
    // Nothing more of a run goes to a client that has given it up: it would take it for the
    // answer to its next request.
    bool sendText(const std::string& text) override {
        if (clientEnded) return false;
        if (text.compare(0, 6, "query|") == 0) queryInts_ = 0;
        // The client ends its run at a "warn" as at a "Cancel" (the loader's missing file).
        if (text.compare(0, 7, "Cancel|") == 0 || text.compare(0, 5, "warn|") == 0) clientEnded = true;
        if (text.compare(0, 5, "warn|") == 0) ackLeft_ = kAckLength;
        return !s_.stopping_ && s_.sendText(text);
    }
    std::optional<char> askClient(const std::string& text) override {
        if (clientEnded || s_.stopping_ || !s_.sendText(text)) return std::nullopt;
        char answer = 0;
        if (s_.socket_.receiveExact(&answer, 1) != ConnectionSocket::Result::Ok) return std::nullopt;
        if (text.compare(0, 5, "warn|") == 0 || (text.compare(0, 6, "error|") == 0 && answer != 'Y'))
            clientEnded = true;
        ackLeft_ = text.compare(0, 5, "warn|") == 0 && answer == protocol::kAck[0] ? kAckLength - 1 : 0;
        return answer;
    }
    std::optional<int> receiveInt() override {
        std::optional<int> value = s_.stopping_ ? std::nullopt : s_.receiveInt();
        // The second integer of a query's answer is the client's go-on flag.
        if (queryInts_ >= 0 && ++queryInts_ == 2) {
            if (!value || *value == 0) clientEnded = true;
            queryInts_ = -1;
        }
        return value;
    }
    std::optional<std::string> receiveReply(size_t maxLength) override {
        if (s_.stopping_) return std::nullopt;
        if (ackLeft_ > 0) return restOfAck();
        return s_.receiveReply(maxLength);
    }
    bool sendIndexBrowse(const std::vector<int>& records) override {
        return !s_.stopping_ && s_.sendIndexBrowse(records);
    }
    // A display the client did not take has ended its run there (or the connection).
    bool sendRemoveDupsBrowse(const std::vector<int>& records) override {
        return taken(!s_.stopping_ && s_.sendRemoveDupsBrowse(records));
    }
    bool sendAnnounce(const AnnouncerHandOff& handOff) override {
        return taken(!s_.stopping_ && s_.sendAnnounce(handOff));
    }
    bool sendLiveResults(const LiveResultsHandOff& handOff) override {
        return taken(!s_.stopping_ && s_.sendLiveResults(handOff));
    }
    bool mayRead(const std::string& path) override { return s_.mayRead(path); }

    bool clientEnded = false;

private:
    static constexpr size_t kAckLength = 3;

    // The client answers a warning with "ACK" and leaves its run: its next request may come
    // in the same receive, so only the bytes of that answer are taken (up to the first that
    // is not).
    std::optional<std::string> restOfAck() {
        std::string taken;
        while (ackLeft_ > 0) {
            char c = 0;
            if (!s_.receiveExact(&c, 1)) return std::nullopt;
            taken += c;
            if (c != protocol::kAck[kAckLength - ackLeft_]) break;
            --ackLeft_;
        }
        ackLeft_ = 0;
        return taken;
    }

    bool taken(bool ok) {
        if (!ok) clientEnded = true;
        return ok;
    }

    TCPServer& s_;
    int queryInts_ = -1;
    size_t ackLeft_ = 0;  // bytes of the warning's "ACK" still to take
};
