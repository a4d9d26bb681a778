#include "server/server_hooks.h"

ServerHooks& serverHooks() {
    static ServerHooks hooks;
    return hooks;
}
