#include "timing/location_events.h"

std::string eventNameForLocation(const std::string&) { return {}; }

std::string eventNameOrFirst(const std::string& location) { return eventNameForLocation(location); }
