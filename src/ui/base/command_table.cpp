/*
 * Keeps commands by id, with the callbacks that run them and tell whether they are enabled or
 * checked, so that a caller can look one up and invoke it without knowing its subsystem.
 */
#include "ui/base/command_table.h"

#include "core/race_state.h"

#include "ui/base/workspace_host.h"

#include <cassert>
#include <utility>

void CommandTable::add(int id, std::function<void(CommandSite&)> run, std::function<bool()> enabled) {
    // The insertion stands outside the assert so that it still happens in a build without asserts,
    // where a repeated id keeps its first entry.
    [[maybe_unused]] const bool added = commands_.emplace(id, RegisteredCommand{std::move(run), std::move(enabled), {}}).second;
    assert(added && "a command id entered twice");
}

void CommandTable::addOption(int id, std::function<void(CommandSite&)> run, std::function<bool()> checked) {
    [[maybe_unused]] const bool added =
        commands_.emplace(id, RegisteredCommand{std::move(run), {}, std::move(checked)}).second;
    assert(added && "a command id entered twice");
}

const RegisteredCommand* CommandTable::find(int id) const {
    auto it = commands_.find(id);
    return it == commands_.end() ? nullptr : &it->second;
}

std::vector<int> CommandTable::ids() const {
    std::vector<int> ids;
    ids.reserve(commands_.size());
    for (const auto& entry : commands_) ids.push_back(entry.first);
    return ids;
}

bool whileRaceOpen() {
    // Without a host of its own the program is QVServer, whose race is this process's.
    const WorkspaceHost* host = installedWorkspaceHost();
    return host ? host->raceOpen() : raceState().raceOpen;
}
