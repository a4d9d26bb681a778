#pragma once
// Installs a test's implementation of an interface for the scope, then puts back the one
// that was installed before.

#include "core/installed.h"

namespace qvtest {

template <class Interface>
class ScopedInstall {
public:
    ScopedInstall(Installed<Interface>& slot, Interface& implementation) : slot_(slot), previous_(slot.installed()) {
        slot_.install(&implementation);
    }
    ~ScopedInstall() { slot_.install(previous_); }
    ScopedInstall(const ScopedInstall&) = delete;
    ScopedInstall& operator=(const ScopedInstall&) = delete;

private:
    Installed<Interface>& slot_;
    Interface* previous_;
};

}  // namespace qvtest
