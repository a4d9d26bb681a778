#pragma once
#include <string>
#include <string_view>

// The address of a Macsha reader from its One4All ID: IDs 0 to 15 are 192.168.1.10 to
// 192.168.1.25, 16 is this computer; "ERR" for any other number, and after a notice for a
// text that is no number.
std::string macshaAddress(std::string_view id);
