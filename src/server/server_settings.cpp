#include "server/server_settings.h"

#include "core/protocol/logon_replies.h"
#include "core/registry.h"

ServerSettings loadServerSettings() {
    ServerSettings s;
    if (!openRegKey()) return s;
    int value = 0;
    using protocol::ConnectionLimit;
    if (readRegDword(protocol::limitSetting(ConnectionLimit::Total), value) && value > 0) s.connectionLimit = value;
    if (readRegDword(protocol::limitSetting(ConnectionLimit::PerAddress), value) && value > 0)
        s.connectionsPerAddress = value;
    if (readRegDword(protocol::limitSetting(ConnectionLimit::PerLogon), value) && value > 0)
        s.connectionsPerLogon = value;
    if (readRegDword("Server log-on time-out", value) && value > 0) s.logonTimeoutSeconds = value;
    if (readRegDword("Server reply time-out", value) && value > 0) s.replyTimeoutSeconds = value;
    if (readRegDword("Server lost link time-out", value) && value > 0) s.lostLinkSeconds = value;
    unsigned char flag = 0;
    if (readRegByte("Allow clients without logon", flag)) s.allowClientsWithoutLogon = flag != 0;
    if (readRegByte("Accept plain-text clients", flag)) s.acceptPlainClients = flag != 0;
    uint32_t limit = 0;
    if (readRegDword("Server upload limit", limit) && limit > 0) s.uploadLimit = limit;
    if (readRegDword("Server upload total", limit) && limit > 0) s.uploadTotal = limit;
    closeRegKey();
    return s;
}

std::string limitLogText(const protocol::LimitRefusal& refusal) {
    using protocol::ConnectionLimit;
    const std::string most = std::to_string(refusal.most);
    const std::string setting = std::string(" (\"") + protocol::limitSetting(refusal.limit) + "\")";
    switch (refusal.limit) {
    case ConnectionLimit::Total: return most + " clients are connected" + setting;
    case ConnectionLimit::OtherMachines:
        return "other machines have their " + most + " connections; the rest are kept for this machine" + setting;
    case ConnectionLimit::PerAddress: return most + " clients of that address have not logged on" + setting;
    case ConnectionLimit::PerLogon: return "its logon holds " + most + " connections" + setting;
    }
    return most;
}
