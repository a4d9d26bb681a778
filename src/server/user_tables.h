#pragma once
// The logons and roles of a running server as snapshots: connection threads take the current
// table at log-on and keep it for that look-up, while the dialogs edit a copy and publish it
// whole. A published table is never changed again.

#include "server/clients_table.h"
#include "server/roles_table.h"

#include <memory>
#include <mutex>

class UserTables {
public:
    UserTables();

    std::shared_ptr<const ClientsTable> clients() const;
    std::shared_ptr<const RolesTable> roles() const;
    void publishClients(std::shared_ptr<const ClientsTable> table);
    void publishRoles(std::shared_ptr<const RolesTable> table);

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const ClientsTable> clients_;
    std::shared_ptr<const RolesTable> roles_;
};
