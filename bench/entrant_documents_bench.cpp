// The entrant documents of the online services for 50,000 entrants: the CSV upload document
// (RunSignUp's layout, names through the field mapping), RTRT's JSON array and RunSignUp's
// participants document with one answered question each. Each must take under a second.

#include "core/dictionary.h"
#include "online/uploads/entrant_export.h"
#include "online/uploads/participants_document.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Times the building of three upload documents in memory; nothing is sent. The columns and the
// entrants' record images come from one fixed-width layout, and each benchmark prepares them
// before its loop, so only the export is measured. The CSV and RTRT cases call the same export
// function with a different mode, while the participants document gets its fields by their
// position in the layout. The order and lengths in the layout, the print format of the rows and
// those positions must therefore change together.
constexpr int kEntrants = 50000;

struct Layout {
    const char* name;
    int length;
};
constexpr Layout kLayout[] = {{"Bib", 6}, {"First", 15}, {"Last", 20}, {"Email", 40}, {"DOB", 10}, {"Event", 6},
                              {"Shirt", 4}, {"Team", 20}};

std::vector<EntrantColumn> columns() {
    std::vector<EntrantColumn> out;
    // Each field starts where the one before it ends: Bib at 0, First at 6, Last at 21, Email at
    // 41, and Team at 101.
    int offset = 0;
    for (const Layout& l : kLayout) {
        EntrantColumn c;
        c.name = l.name;
        c.hasField = true;
        c.field.name = l.name;
        c.field.offset = offset;
        c.field.length = l.length;
        c.field.isDate = std::string(l.name) == "DOB";
        out.push_back(c);
        offset += l.length;
    }
    return out;
}

std::vector<EntrantRow> rows() {
    std::vector<EntrantRow> out;
    out.reserve(kEntrants);
    char image[256];
    for (int n = 1; n <= kEntrants; ++n) {
        // The widths repeat the layout's lengths, 121 characters plus CR LF, well inside the
        // buffer. The values are awkward on purpose of the test: the last name holds a comma and
        // quotes, which CSV and JSON must quote or escape, and the team has a byte above ASCII
        // that is not valid UTF-8 by itself.
        std::snprintf(image, sizeof image, "%6d%-15s%-20s%-40s%-10s%-6s%-4s%-20s\r\n", n, "Ann", "O'Neil, \"Jr\"",
                      ("runner" + std::to_string(n) + "+race@example.org").c_str(), "3/4/85", n % 2 ? "5K" : "10K", "M",
                      "Caf\xe9 Runners");
        out.push_back({n - 1, n, image, std::to_string(100000 + n)});
    }
    return out;
}

Dictionary& mapping() {
    // Built at the first call and kept until the program ends, so the pointer handed to the export
    // stays valid. Shirt has no entry here.
    static Dictionary d = [] {
        Dictionary m;
        for (auto [key, value] : {std::pair{"bib_num", "Bib"}, {"first_name", "First"}, {"last_name", "Last"},
                                  {"email", "Email"}, {"dob", "DOB"}, {"event_name", "Event"}, {"team_id", "Team"}})
            (void)m.add(key, value);
        return m;
    }();
    return d;
}

void csvDocument(benchmark::State& state) {
    const auto cols = columns();
    const auto entrants = rows();
    ExportOptions options;
    options.isoDates = true;
    options.mode = ExportMode::RunSignUpRegistrations;
    // A fixed year rather than the clock's, so that two-digit birth years such as 85 are treated
    // alike whenever the benchmark runs.
    options.currentYear2 = 24;
    for (auto _ : state) benchmark::DoNotOptimize(exportEntrants(cols, entrants, options, {&mapping(), nullptr}));
}

void rtrtDocument(benchmark::State& state) {
    const auto cols = columns();
    const auto entrants = rows();
    ExportOptions options;
    options.isoDates = true;
    options.mode = ExportMode::Rtrt;
    options.currentYear2 = 24;
    for (auto _ : state) benchmark::DoNotOptimize(exportEntrants(cols, entrants, options, {&mapping(), nullptr}));
}

void participantsJson(benchmark::State& state) {
    const auto cols = columns();
    ParticipantsLayout layout;
    // The numbers are positions in the layout. Event (5) is left out, and Shirt (6) is used below
    // as the question's field.
    for (const auto& [member, index] : {std::pair{"bib_num", 0}, {"first_name", 1}, {"last_name", 2}, {"email", 3},
                                        {"dob", 4}, {"team_id", 7}})
        layout.members[member] = cols[static_cast<size_t>(index)].field;
    Json::Value responses;
    // Equals the text the rows carry in Shirt, so every entrant's answer matches this response.
    responses[0]["response"] = "M";
    responses[0]["response_id"] = 701;
    layout.questions.push_back({Json::Value(77), 'R', responses, cols[6].field});
    const auto entrants = rows();
    for (auto _ : state) benchmark::DoNotOptimize(participantsDocumentText(layout, entrants, 24));
}

BENCHMARK(csvDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(rtrtDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(participantsJson)->Unit(benchmark::kMillisecond);

}  // namespace
