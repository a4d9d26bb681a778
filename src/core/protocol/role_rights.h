#pragma once
// Which rights of a role each kind of request needs; the server checks them, and the
// workstation names the one a refused request lacked. Reading records serves every area
// (the results editor, listings and announcer show runners too); changes need the create,
// edit or delete right of data entry or browsing; results need the results area, and reads
// from timing devices may also come from a role that initialises timers.

#include "core/protocol/role_record.h"

inline bool canReadRecords(const protocol::RoleRecord& r) {
    return r.enter.access || r.browse.access || r.results.access || r.listings.access;
}
inline bool canCreateRecords(const protocol::RoleRecord& r) { return r.enter.create || r.browse.create; }
inline bool canEditRecords(const protocol::RoleRecord& r) { return r.enter.edit || r.browse.edit; }
inline bool canDeleteRecords(const protocol::RoleRecord& r) { return r.enter.remove || r.browse.remove; }
inline bool canUseDataEntry(const protocol::RoleRecord& r) { return r.enter.access != 0; }
inline bool canSearchRecords(const protocol::RoleRecord& r) { return r.enter.access || r.browse.access; }
// A runner the results or a device read names, added as a new record.
inline bool canAddRunners(const protocol::RoleRecord& r) {
    return canCreateRecords(r) || r.results.edit || r.init_timers;
}

inline bool canReadResults(const protocol::RoleRecord& r) { return r.results.access || r.listings.access; }
inline bool canChangeResults(const protocol::RoleRecord& r) { return r.results.edit != 0; }
// A read of a timing device stored into the results.
inline bool canRecordReads(const protocol::RoleRecord& r) { return r.results.edit || r.init_timers; }
// Emptying an event's finish order or times.
inline bool canInitialiseResults(const protocol::RoleRecord& r) { return r.init_results != 0; }

inline bool canRunListings(const protocol::RoleRecord& r) { return r.listings.access != 0; }
inline bool canEditListings(const protocol::RoleRecord& r) { return r.listings.edit != 0; }
inline bool canCreateListings(const protocol::RoleRecord& r) { return r.listings.create != 0; }

// Changing the race's set-up through its files (form, events, rules, the other race files)
// and the roles' listing lists.
inline bool canAdminister(const protocol::RoleRecord& r) { return r.administer != 0; }
