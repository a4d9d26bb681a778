#pragma once
// "Events.xml" of the race folder: the definitions of the race's events, one attribute or
// child a line, as the writer lays it out:
//
//   <events>
//     <event
//       name="5K"            attributes, each only when it differs from the default
//       pre_event_none       pre-event flags as bare words
//       >
//   \t<mat_1>3</mat_1>       children, one tab in
//     </event>
//   </events>
//
// Lines end in CR LF. Values between double quotes and child texts are escaped (&amp; &lt;
// &gt; &quot;), so any name reads back as it was written.

#include <string>
#include <string_view>

inline constexpr const char* kEventsXmlFile = "Events.xml";

// Rebuilds eventList from the race folder's Events.xml (writing back and freeing the old list
// first). True when the file existed, could be read and held at least one event.
bool EventsTableRead();
// The events of a folder's Events.xml as a list the caller owns (linked through `next`), the
// pre-events resolved; null when the file is missing or holds no event. No global is touched.
class EventResults;
class LocalEventResults;
LocalEventResults* readEventsXmlList(const std::string& folder);
// Writes eventList to Events.xml, replacing it in one step; nothing when the list is empty.
// False (after a message) when the file could not be written.
bool EventsTableWrite();

std::string escapeEventsXml(std::string_view text);
std::string unescapeEventsXml(std::string_view text);
// A time of day in hundredths as "HH:MM:SS.01" with the hours blank-padded to two places
// (" 9:00:00.00"); a negative time gets a leading '-'.
std::string eventTimeText(int time);
