#pragma once
// The programs' start-up checks (missingProgramParts, missingClientParts): whether an
// interface is installed with the program's implementation, and whether that implementation
// provides an operation itself.

#include "core/installed.h"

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
template <size_t N>
std::vector<std::string> missingOf(const PartCheck (&checks)[N]) {
    std::vector<std::string> missing;
    for (const PartCheck& check : checks)
        if (!check.present) missing.emplace_back(check.name);
    return missing;
}
