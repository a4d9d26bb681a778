#pragma once
// RunSignUp's individual result sets of an event: listing, creating, deleting and clearing
// them, reading and posting a set's splits, and the set's header mapping
// ("RunSignUp_header_mapping.ini" in the race folder, read by the delimited export).
//
// Reading never deletes anything online: a set goes only through deleteResultSet and
// clearResultSet, which the commands call after the user agreed. Names are percent-encoded
// in every request; ids and the event id used in a file name are digits only.

#include "online/clients/service_client.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

struct ResultSetEntry {
    long long id = 0;
    std::string name;
    std::map<std::string, std::string> headers;  // results_headers: column header to text
};

// One split of a set; distance 0 and unit 0 stand for none.
struct ResultSplit {
    std::string name;
    float distance = 0;
    char units = 0;  // 'K' or 'M'
    bool operator==(const ResultSplit&) const = default;
};

struct CustomField {
    long long id = 0;
    std::string name;
};

// "individual_results_sets" of a list reply: the sets that have an integral id and a name.
std::vector<ResultSetEntry> parseResultSetList(std::string_view reply);
// "result_set_splits" of a splits reply, in order.
std::vector<ResultSplit> parseResultSplits(std::string_view reply);
// "custom_fields" of a custom-fields reply; `error` gets "error"."error_msg" when the reply
// carries one (the fields are then empty).
std::vector<CustomField> parseCustomFields(std::string_view reply, std::string* error = nullptr);
// The new set's id of a creation reply; 0 when it holds none or an "error".
long long parseCreatedResultSetId(std::string_view reply);

// The CSV request of a splits post: the header line and one line per named split, CR LF each.
std::string resultSplitsCsv(const std::vector<ResultSplit>& splits);

// Where the requests go: the race and event of the chosen online race (decimal ids).
struct ResultSetTarget {
    std::string raceId;
    std::string eventId;
};

// The requests. Each needs a signed-in RunSignUp-family client; a refused, failed or
// unreadable exchange is never reported as Ok.
[[nodiscard]] OnlineStatus listResultSets(ServiceClient& client, const ResultSetTarget& target,
                                          std::vector<ResultSetEntry>& sets);
[[nodiscard]] OnlineStatus createResultSet(ServiceClient& client, const ResultSetTarget& target,
                                           const std::string& name, long long& id);
[[nodiscard]] OnlineStatus deleteResultSet(ServiceClient& client, const ResultSetTarget& target, long long setId);
[[nodiscard]] OnlineStatus clearResultSet(ServiceClient& client, const ResultSetTarget& target, long long setId);
[[nodiscard]] OnlineStatus readResultSetSplits(ServiceClient& client, const ResultSetTarget& target,
                                               long long setId, std::vector<ResultSplit>& splits);
[[nodiscard]] OnlineStatus postResultSetSplits(ServiceClient& client, const ResultSetTarget& target,
                                               long long setId, const std::vector<ResultSplit>& splits);

// One request of this family to "race/<race>/results/<endpoint>" with the session, the extra
// query text and a form body (none when empty); the reply's body in `body` when accepted.
[[nodiscard]] OnlineStatus resultSetExchange(ServiceClient& client, const ResultSetTarget& target, const char* method,
                                             const std::string& endpoint, const std::string& extra,
                                             const std::string& form, std::string& body, const char* caller);
// The race folder's copy of the event's last set list ("RunSignUpResultSets.<event>.txt");
// empty without a race folder or for an event id that is not digits only.
std::string resultSetListFile(const std::string& eventId);

// The names offered as categories, in list order, each once. Nothing is deleted.
std::vector<std::string> resultSetCategories(const std::vector<ResultSetEntry>& sets);
// The sets besides the first one named "Overall": those an event keeps only when the user
// does not ask for them to go. Nothing is deleted here.
std::vector<ResultSetEntry> surplusResultSets(const std::vector<ResultSetEntry>& sets);
// The id of the first set of that exact name; 0 when none.
long long resultSetIdOf(const std::vector<ResultSetEntry>& sets, const std::string& name);

// The set for the name: found in a fresh list, else created (and listed again). Writes the
// set's header mapping file. 0 with a status other than Ok when none could be had.
[[nodiscard]] OnlineStatus findOrCreateResultSet(ServiceClient& client, const ResultSetTarget& target,
                                                 const std::string& name, long long& id);
// Writes the header mapping of the set into the race folder (keys in byte order); removes the
// old file first and writes nothing for a set without headers.
void writeResultSetMapping(const ResultSetEntry& set);
