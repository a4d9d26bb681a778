#pragma once
// A result set's custom fields kept in step with the "#|<name>" columns of a results file.

#include "online/uploads/result_sets.h"

#include <string>
#include <vector>

// Lists the set's custom fields; with prune, removes those no column names; rewrites each
// column of a listed field to "custom-field-<id>" (as RunSignUp's full-results upload names
// them) and creates the fields still missing.
// Returns how many were created, or -1 (with `message`) when the service refused or failed.
int syncCustomFields(ServiceClient& client, const ResultSetTarget& target, long long setId,
                     std::vector<std::string>& columns, bool prune, std::string& message);
