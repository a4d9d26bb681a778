/*
 * Holds the one hook table, made on first use and shared by all callers.
 */
#include "core/client_hooks.h"

ClientHooks& clientHooks() {
    static ClientHooks hooks;
    return hooks;
}
