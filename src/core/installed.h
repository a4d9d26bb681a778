#pragma once
// The place of one interface through which a lower layer reaches a higher one. The program's
// start-up wiring installs the implementation (src/apps); until then, and after null is
// installed, the interface's own defaults answer: each operation does what the program does
// without that part (nothing, or an empty answer). Any thread may read it.

#include <atomic>

template <class Interface>
class Installed {
public:
    // The installed implementation, or the defaults.
    Interface& get() const {
        Interface* p = installed_.load(std::memory_order_acquire);
        return p ? *p : defaults();
    }
    // The installed implementation; null while none is.
    Interface* installed() const { return installed_.load(std::memory_order_acquire); }
    // Installs an implementation that outlives its installation (null: the defaults again).
    void install(Interface* implementation) { installed_.store(implementation, std::memory_order_release); }

private:
    static Interface& defaults() {
        static Interface fallback;
        return fallback;
    }
    std::atomic<Interface*> installed_{nullptr};
};
