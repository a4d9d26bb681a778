#pragma once
// Reading what the Xact service answers: the JSON-RPC reply envelope, the prepare reply of an
// entrant download and the text of one downloaded cell by its column type.

#include <json/json.h>

#include <string>
#include <string_view>
#include <vector>

struct XactReply {
    enum class Kind { Result, Error, NotJson };
    Kind kind = Kind::NotJson;
    Json::Value result;  // "result" (null when absent)
    std::string error;   // the "error" member as indented JSON
};
XactReply readXactReply(std::string_view body);

// The result of entrant.prepare_retrieve.
struct XactPrepare {
    int count = 0;
    std::vector<std::string> headers;
    std::vector<int> dataTypes;  // integers, or decimal texts read as numbers; others 0
    std::string token;
    Json::Value headersValue;    // as the service sent them, for XactHeaders.ini
    Json::Value dataTypesValue;  // for XactDataTypes.ini
};
// False when the result is not an object with a headers array.
bool readXactPrepare(const Json::Value& result, XactPrepare& out);

// The headers and data types of XactHeaders.ini and XactDataTypes.ini.
std::vector<std::string> xactHeaderList(const Json::Value& headers);
std::vector<int> xactDataTypeList(const Json::Value& dataTypes);

// The text of a cell by its type code: 0 text, 1 integer, 2 none, 3 "DATETIME", 4 Unix
// seconds as UTC "YYYY-MM-DDTHH:MM:SS", 5 milliseconds as a time (0: none), 6 gender code.
std::string xactCellText(const Json::Value& value, int type);

// A value as one line of compact JSON (the request bodies and the race folder's Xact files).
std::string compactXactJson(const Json::Value& value);

// The position of the first header of that name; -1 when none.
int findColumnIndex(const std::vector<std::string>& headers, const std::string& name);
