#pragma once
// How far the stamp a registration download keeps may go: the service's clock at the run's
// start, and what the stamps read say of the clock that wrote them.
//
// A change made while a run reads its pages may lie on a page already read, while a later
// change on a later page brings a newer stamp: the stamp kept is the newest read, but never
// later than the run's start on the service's clock (its Date header), less a margin.
//
// The stamps need not follow that clock: a zone they do not name, a database whose clock runs
// behind its web front's Date, or one registration stamped ahead of the clock (a wrong clock,
// an edit by hand). For each registration read, its offset is how far its stamp lies after
// the service's clock at the reply that brought it. The latest offset may be a registration
// stamped ahead, which nothing tells apart from a change made a moment ago, so the offset the
// kept stamp may use is the second latest: one registration stamped ahead, by minutes, hours
// or years, never moves the next run's start past a change it did not read. Without two
// registrations to go by, it is the least offset the stamps' clock may have, and the next run
// reads that window again: a registration is stored by its id, so reading it twice costs
// little, while missing it is not undone.

#include "online/clients/service_client.h"

#include <array>
#include <string>
#include <vector>

// How far before the service's clock at the run's first reply a stamp may reach.
inline constexpr int kStampMargin = 10;
// The same when the service's clock is not known (no readable Date header, or one later than
// this machine's clock by more than this margin): kept stamps stop this far before this
// machine's clock, wide enough for either clock to be minutes off. It is also how far the
// stamps' own clock may run behind the service's Date.
inline constexpr int kClockMargin = 15 * 60;
// How far a stamp may lie after its reply's clock, beyond what its zone allows, before its
// registration counts as stamped ahead of the service's clock (clocks a few minutes apart do
// not); kClockMargin more where the reply's clock is this machine's.
inline constexpr int kAheadSlack = 5 * 60;

// The service's clock at a reply: its Date header (dated) unless there is none or it lies more
// than a day before or more than kClockMargin after this machine's clock; else this machine's.
struct ReplyClock {
    long long at = 0;
    bool dated = false;
};
ReplyClock replyClock(const platform::HttpReply& reply);

// The service's clock at the first reply of a run, as far as it can be known: its Date header,
// else this machine's clock with the wider margin; then the timer is told once (a notice, and
// the event log) that the service sent no Date, or one that cannot be read or believed, and
// what he can do.
class RunClock {
public:
    // The client's memory of what the timer was told.
    explicit RunClock(ServiceClient& client);
    void note(const platform::HttpReply& reply);
    long long start() const { return start_; }
    // The latest a stamp the run keeps may be: its start less the margin (the wide one until a
    // reply told the service's clock).
    long long latest() const { return start_ - margin_; }

private:
    ServiceClient& client_;
    long long start_;
    int margin_ = kClockMargin;
    bool noted_ = false;
};

// The offsets of the registrations a run read (see above).
class StampOffsets {
public:
    // A registration's stamp (seconds as written, counted as if they were UTC) from a reply.
    // `furthest`: how far after the service's clock the stamps' zone may put them (0 for UTC).
    // False when the stamp lies further ahead than that and the slack: a registration stamped
    // ahead of the service's clock, not noted. An id "" counts as a registration of its own.
    bool note(const std::string& id, long long stamp, ReplyClock reply, long long furthest);
    // The offset the kept stamp may take after the run's latest: the second latest noted, held
    // within [least, most]; `least` with fewer than two registrations noted.
    long long bound(long long least, long long most) const;

private:
    struct Offset {
        std::string id;
        long long seconds = 0;
    };
    // The latest offsets, of as many registrations, latest first.
    std::array<Offset, 2> latest_;
    size_t noted_ = 0;
};

// The Unix-seconds stamp a complete run keeps: the newest read, no later than the clock's
// latest moved by the offsets the stamps allow (UTC: within kClockMargin behind, never ahead),
// never before the run's own stamp.
long long boundedStamp(long long newestRead, const RunClock& clock, const StampOffsets& offsets, long long runStamp);

// The registrations a run found stamped ahead of the service's clock. The timer is told of
// each once while the race keeps the service's client, whatever run reads it again.
class AheadStamps {
public:
    // `anyZone`: the stamp names no zone, and is ahead in every one.
    void note(const std::string& id, const std::string& stamp, long long replyAt, bool anyZone);
    // One notice naming those not told before, with what the timer can do.
    void tell(ServiceClient& client) const;

private:
    struct Ahead {
        std::string id;
        std::string stamp;
        long long replyAt = 0;
        bool anyZone = false;
    };
    std::vector<Ahead> ahead_;
};
