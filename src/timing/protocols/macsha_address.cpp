/*
 * Reads the leading number of a text by hand, after blanks and an optional sign, and maps it to an
 * address; text behind the digits is ignored, so "7b" gives 192.168.1.17.
 */
#include "timing/protocols/macsha_address.h"

#include "core/event_log.h"
#include "core/function_name.h"
#include "core/message_boxes.h"

#include <cctype>
#include <string>

std::string macshaAddress(std::string_view id) {
    size_t i = 0;
    while (i < id.size() && (id[i] == ' ' || id[i] == '\t')) ++i;
    bool negative = i < id.size() && id[i] == '-';
    if (i < id.size() && (id[i] == '-' || id[i] == '+')) ++i;
    if (i >= id.size() || !std::isdigit(static_cast<unsigned char>(id[i]))) {
        // Told without a box: starting a row never waits for a person.
        NOTICE(LOG_WARNING, QV_HERE, "Unable to read id. Macsha ID's are between 0 and 15. Please try again.");
        return "ERR";
    }
    long value = 0;
    // Stops once value reaches 1000, so a long number can't overflow: "123456" ends as 1234, still
    // "ERR".
    while (i < id.size() && std::isdigit(static_cast<unsigned char>(id[i])) && value < 1000)
        value = value * 10 + (id[i++] - '0');
    if (negative) value = -value;
    if (value >= 0 && value <= 15) return "192.168.1." + std::to_string(10 + value);
    if (value == 16) return "127.0.0.1";
    return "ERR";
}
