// A small Active registration library for the tests. Each call appends a line of its
// arguments to $QV_FAKE_QVAM_CALLS (tab-separated, "<null>" for a null text), appends the
// bytes of the file $QV_FAKE_QVAM_RECORDS to the race's data file (the third argument and
// ".DTA") and returns the number in $QV_FAKE_QVAM_RESULT (0 when unset).

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string shown(const char* text) { return text ? text : "<null>"; }

}  // namespace

extern "C" int DownloadRegistrations(const char* login, const char* password, const char* racePath,
                                     const char* raceName, const char* raceDate) {
    if (const char* calls = std::getenv("QV_FAKE_QVAM_CALLS")) {
        std::ofstream out(calls, std::ios::app | std::ios::binary);
        out << shown(login) << '\t' << shown(password) << '\t' << shown(racePath) << '\t' << shown(raceName) << '\t'
            << shown(raceDate) << '\n';
    }
    if (const char* records = std::getenv("QV_FAKE_QVAM_RECORDS"); records && racePath) {
        std::ifstream in(records, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::ofstream dta(std::string(racePath) + ".DTA", std::ios::app | std::ios::binary);
        dta << bytes;
    }
    const char* result = std::getenv("QV_FAKE_QVAM_RESULT");
    return result ? std::atoi(result) : 0;
}
