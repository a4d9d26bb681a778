#pragma once
// The programs' start-up checks (missingProgramParts, missingClientParts): whether an
// interface is installed with the program's implementation, and whether that implementation
// provides an operation itself.

#include "core/installed.h"

#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

// True when Impl (or a class between it and Base) provides the operation itself.
#define QV_PROVIDES(Impl, Base, op) (!std::is_same_v<decltype(&Impl::op), decltype(&Base::op)>)
// A check of one operation, named "Base.op".
#define QV_PART(Impl, Base, op) PartCheck{#Base "." #op, QV_PROVIDES(Impl, Base, op)}

struct PartCheck {
    const char* name;
    bool present;
};

// The interface is installed with the program's implementation (or one built on it).
template <class Impl, class Interface>
bool installedAs(Installed<Interface>& slot) {
    return dynamic_cast<Impl*>(slot.installed()) != nullptr;
}

// The names of the checks that failed.
template <class Checks>
std::vector<std::string> missingOf(const Checks& checks) {
    std::vector<std::string> missing;
    for (const PartCheck& check : checks)
        if (!check.present) missing.emplace_back(check.name);
    return missing;
}

// The exit code of a program whose start-up check found a part missing.
inline constexpr int kPartsMissingExit = 3;

// The start-up check's verdict: 0 when nothing is missing; otherwise each missing part is
// named on the standard error and the program does not start (kPartsMissingExit).
inline int startUpCheck(const char* program, const std::vector<std::string>& missing) {
    for (const std::string& name : missing) std::fprintf(stderr, "%s: the start-up left out %s\n", program, name.c_str());
    if (!missing.empty()) std::fflush(stderr);
    return missing.empty() ? 0 : kPartsMissingExit;
}
