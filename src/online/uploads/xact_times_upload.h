#pragma once
// RESULTS TO Xact: the listed records' times to Xact scoring (scoring.upsert_times) with the
// shared Xact client, a new one signed in with the stored login. The listing's columns come
// as plain columns: split_ids names its time columns, and each record's row holds, column by
// column, a data column's text (leading blanks removed) followed by null, and a time column's
// time in milliseconds.

#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

struct XactTimeColumn {
    std::string name;
    bool data = false;  // the column shows a field of the record
    bool time = false;  // the column holds a time for each record
};

struct XactTimeCell {
    std::string text;    // a data column's text
    int hundredths = 0;  // a time column's time
};

Json::Value xactSplitIds(const std::vector<XactTimeColumn>& columns);
Json::Value xactTimesRow(const std::vector<XactTimeColumn>& columns, const std::vector<XactTimeCell>& cells);

class XactClient;
// The shared client of the uploads: the one there is, or a new one signed in with the stored
// login (null after "Not logged in. Problem.").
std::shared_ptr<XactClient> uploadingXactClient();

// Sends the rows; false (after its box) when nothing was sent or the service refused them.
bool uploadXactTimes(int timeType, const std::string& subevent, const Json::Value& splitIds, const Json::Value& rows);
