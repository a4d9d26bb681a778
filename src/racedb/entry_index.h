#pragma once
// The data-entry index (entryIndex): the live records from record 1 in the key order of the
// first search area, blank keys last (record order with "Use record number in Enter-Edit"),
// shared by the data-entry window and every client's data-entry cursor. It is rebuilt as a
// whole after an add; a deletion leaves it as it is, so users of it skip records that are
// no longer live. Holders of a snapshot keep it valid while another thread rebuilds.

#include <memory>
#include <vector>

using EntryIndex = std::shared_ptr<const std::vector<int>>;

// The index; null until it is built.
EntryIndex entryIndex();
// The index, built first when there is none.
EntryIndex entryIndexBuilt();
// Builds the index again (and so recounts n_competitors).
EntryIndex rebuildEntryIndex();
// Rebuilds the index only when one exists.
void refreshEntryIndex();
// Drops the index (race close).
void clearEntryIndex();

// The position of a record in an index, 0 when it is not there.
int findRecordInIndex(const std::vector<int>& index, int record);
