#include "online/downloads/stamp_bounds.h"

#include "core/function_name.h"
#include "core/instants.h"
#include "core/message_boxes.h"

#include <algorithm>
#include <cctype>

namespace {

// A Date header as the notice quotes it: one short line of printable characters.
std::string quotedHeader(const std::string& header) {
    std::string out;
    for (const char c : header.substr(0, 40)) out += std::isprint(static_cast<unsigned char>(c)) ? c : ' ';
    if (header.size() > 40) out += "...";
    return out;
}

}  // namespace

ReplyClock replyClock(const platform::HttpReply& reply) {
    const long long now = nowUnixTime();
    const long long date = httpDateToUnix(reply.header("Date"));
    if (date > 0 && date >= now - 86400 && date <= now + kClockMargin) return {date, true};
    return {now, false};
}

RunClock::RunClock(ServiceClient& client) : client_(client), start_(nowUnixTime()) {}

void RunClock::note(const platform::HttpReply& reply) {
    if (noted_) return;
    noted_ = true;
    const long long now = nowUnixTime();
    const std::string header = reply.header("Date");
    const long long date = httpDateToUnix(header);
    if (date > 0 && date <= now + kClockMargin) {
        start_ = date;
        margin_ = kStampMargin;
        return;
    }
    start_ = now;
    margin_ = kClockMargin;
    // Told once while the race keeps the client: its syncs would say it every minute.
    if (!client_.firstTelling("no Date")) return;
    const std::string name = onlineServiceInfo(client_.service()).name;
    const std::string why = header.empty() ? std::string("no Date header")
                            : date <= 0    ? "a Date header that cannot be read (\"" + quotedHeader(header) + "\")"
                                           : "a Date header " + std::to_string((date - now) / 60) +
                                              " minutes after this machine's clock";
    const int minutes = kClockMargin / 60;
    NOTICE(LOG_WARNING, QV_HERE,
           "%s sent %s, so its clock is not known. Its downloads keep their stamps %d minutes before this "
           "machine's clock and read those minutes again each time.\nA change could be missed only if this "
           "machine's clock is more than %d minutes off: make sure it is right.",
           name.c_str(), why.c_str(), minutes, minutes);
}

bool StampOffsets::note(const std::string& id, long long stamp, ReplyClock reply, long long furthest) {
    const long long offset = stamp - reply.at;
    if (offset > furthest + kAheadSlack + (reply.dated ? 0 : kClockMargin)) return false;
    // A registration read again (a later pass) keeps its latest offset.
    for (size_t i = 0; i < noted_; ++i) {
        if (id.empty() || latest_[i].id != id) continue;
        latest_[i].seconds = std::max(latest_[i].seconds, offset);
        std::sort(latest_.begin(), latest_.begin() + noted_,
                  [](const Offset& a, const Offset& b) { return a.seconds > b.seconds; });
        return true;
    }
    if (noted_ < latest_.size()) {
        latest_[noted_++] = {id, offset};
    } else if (offset > latest_.back().seconds) {
        latest_.back() = {id, offset};
    } else {
        return true;
    }
    std::sort(latest_.begin(), latest_.begin() + noted_,
              [](const Offset& a, const Offset& b) { return a.seconds > b.seconds; });
    return true;
}

long long StampOffsets::bound(long long least, long long most) const {
    if (noted_ < latest_.size()) return least;
    return std::clamp(latest_.back().seconds, least, most);
}

long long boundedStamp(long long newestRead, const RunClock& clock, const StampOffsets& offsets, long long runStamp) {
    const long long last = clock.latest() + offsets.bound(-kClockMargin, 0);
    return std::max(runStamp, std::min(newestRead, last));
}

void AheadStamps::note(const std::string& id, const std::string& stamp, long long replyAt, bool anyZone) {
    for (const Ahead& a : ahead_)
        if (!id.empty() && a.id == id) return;
    ahead_.push_back({id, stamp, replyAt, anyZone});
}

void AheadStamps::tell(ServiceClient& client) const {
    std::vector<const Ahead*> untold;
    for (const Ahead& a : ahead_)
        if (client.firstTelling("stamped ahead: " + a.id + " " + a.stamp)) untold.push_back(&a);
    if (untold.empty()) return;
    const Ahead& first = *untold.front();
    const std::string name = onlineServiceInfo(client.service()).name;
    const std::string id = first.id.empty() ? std::string("without an id") : first.id;
    const size_t more = untold.size() - 1;
    const std::string others = more == 0 ? std::string()
                               : more == 1 ? std::string(" (and 1 more registration like it)")
                                           : " (and " + std::to_string(more) + " more registrations like it)";
    NOTICE(LOG_WARNING, QV_HERE,
           "Registration %s at %s is stamped %s, later than %s's clock (%s)%s%s. It was downloaded.\nThe downloads "
           "go on from the registrations before it, so no change is missed, and read it again each time until its "
           "time has come. Nothing needs doing for the race; to end this, ask %s to correct the registration's "
           "stamp.",
           id.c_str(), name.c_str(), first.stamp.c_str(), name.c_str(), unixToIsoUtc(first.replyAt).c_str(),
           first.anyZone ? " in any time zone" : "", others.c_str(), name.c_str());
}
