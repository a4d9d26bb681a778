/*
 * Hands out and replaces whole tables under one mutex, held just while a pointer is copied or
 * moved in; a reader's shared pointer keeps its older table alive after a newer one is published.
 */
#include "server/user_tables.h"

UserTables::UserTables() : clients_(std::make_shared<ClientsTable>()), roles_(std::make_shared<RolesTable>()) {}

std::shared_ptr<const ClientsTable> UserTables::clients() const {
    std::lock_guard lock(mutex_);
    return clients_;
}

std::shared_ptr<const RolesTable> UserTables::roles() const {
    std::lock_guard lock(mutex_);
    return roles_;
}

void UserTables::publishClients(std::shared_ptr<const ClientsTable> table) {
    std::lock_guard lock(mutex_);
    clients_ = std::move(table);
}

void UserTables::publishRoles(std::shared_ptr<const RolesTable> table) {
    std::lock_guard lock(mutex_);
    roles_ = std::move(table);
}
