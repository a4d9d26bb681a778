#pragma once
// Where each half of a place came from: every runner and every time of an event's places
// (PlaceList, place_list.h) carries a tag that moves with it, so that a reload can tell, at the
// moment it is made, which halves are a read's since the files were written (and which read's:
// the read journal notes each read with its serial), which the timer typed since, and which the
// files hold (their place in the file). A reload keeps each read with the partner it has and
// drops what was typed (results_reload.h).
//
// A tag is 32 bits: the kind in the top two, then the value: a file's half its place in the
// file (1 on), a read's or a typed half the serial of the change that wrote it. Serials are
// counted once for the whole program, reads and edits alike. A tag says nothing outside the
// program that gave it; the files and the journal's snapshots keep none.

#include <cstdint>
#include <optional>

using PlaceTag = uint32_t;

enum class TagKind { None, Filed, Read, Typed };

inline constexpr PlaceTag kNoTag = 0;

inline constexpr PlaceTag filedTag(int place) { return (1u << 30) | (static_cast<uint32_t>(place) & 0x3FFFFFFFu); }
inline constexpr PlaceTag readTag(uint32_t serial) { return (2u << 30) | (serial & 0x3FFFFFFFu); }
inline constexpr PlaceTag typedTag(uint32_t serial) { return (3u << 30) | (serial & 0x3FFFFFFFu); }
inline constexpr TagKind tagKind(PlaceTag tag) { return static_cast<TagKind>(tag >> 30); }
inline constexpr uint32_t tagValue(PlaceTag tag) { return tag & 0x3FFFFFFFu; }

// The next serial of a read or an edit (never 0); any thread.
uint32_t nextPlaceSerial();

// While one lives on this thread, the event's store is storing a device's or a workstation's
// read (journalled as a read, not as an edit): what the store writes carries the read's tag.
// A read put back with the serial it was noted with keeps it; otherwise it takes a new one.
class ReadStoring {
public:
    explicit ReadStoring(uint32_t serial = 0);
    ~ReadStoring();
    ReadStoring(const ReadStoring&) = delete;
    ReadStoring& operator=(const ReadStoring&) = delete;
    uint32_t serial() const { return serial_; }

private:
    uint32_t serial_;
    const ReadStoring* outer_;
};

// The read being stored on this thread, if any.
std::optional<uint32_t> readBeingStored();

// The reads whose store wrote a place (any thread): a reload tells a read the timer took out
// since from one that never made a place (a repeat, a push-button time used up).
void notePlacedRead(uint32_t serial);
bool readWasPlaced(uint32_t serial);
