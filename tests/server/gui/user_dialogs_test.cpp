// The windows of the multi-user server on a running race server: the logons and roles dialogs
// edit, save and re-read the tables (and a log-on then uses them), the connected-clients
// list, and the list of the timers' device connections.

#include "timing/device_table.h"
#include "core/app_globals.h"
#include "core/race_paths.h"
#include "core/registry.h"
#include "core/ui_host.h"
#include "core/version.h"
#include "server/clients_table.h"
#include "ui/server/clients_dialog.h"
#include "ui/server/clients_table_dialog.h"
#include "ui/server/qv_client_dialog.h"
#include "ui/server/qv_role_dialog.h"
#include "ui/server/roles_table_dialog.h"
#include "ui/server/tcp_dialog.h"
#include "ui/server/user_table_commands.h"
#include "server/master_server.h"
#include "server/password_hash.h"
#include "server/race_server.h"
#include "server/role_lists.h"
#include "server/roles_table.h"
#include "server/server_settings.h"
#include "support/gui/real_keys_helpers.h"
#include "support/raw_client.h"
#include "support/loopback_socket.h"
#include "support/session_fixture_helpers.h"
#include "support/wx_test_env.h"
#include "timing/device_rows.h"
#include "timing/listen_thread.h"
#include "timing/serial_io.h"
#include "ui/base/wx_ui_host.h"

#include <gtest/gtest.h>
#include <wx/spinctrl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Stored logons of the tests hash quickly; the server verifies any count.
constexpr int kTestIterations = 1000;

std::string talk(int fd, const std::string& text) {
    ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    char buffer[512];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

void click(wxWindow& window, int id) {
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(window.FindWindow(id));
    window.GetEventHandler()->ProcessEvent(event);
}

void tick(wxWindow& window, int id, bool on) {
    auto* box = dynamic_cast<wxCheckBox*>(window.FindWindow(id));
    ASSERT_NE(box, nullptr) << id;
    box->SetValue(on);
    wxCommandEvent event(wxEVT_CHECKBOX, id);
    event.SetEventObject(box);
    event.SetInt(on ? 1 : 0);
    window.GetEventHandler()->ProcessEvent(event);
}

// Runs `act` on the first shown dialog of type T once it is up (within 10 s); a dialog that
// never shows fails the test and ends the modal loop that waits for it.
template <typename T>
void whenShown(std::function<void(T&)> act,
               std::chrono::steady_clock::time_point end = std::chrono::steady_clock::now() + 10s) {
    wxTheApp->CallAfter([act, end] {
        for (wxWindow* w : wxTopLevelWindows) {
            if (auto* dialog = dynamic_cast<T*>(w); dialog && dialog->IsShown() && dialog->IsModal()) {
                act(*dialog);
                return;
            }
        }
        if (std::chrono::steady_clock::now() > end) {
            ADD_FAILURE() << "the dialog did not show";
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal()) d->EndModal(wxID_CANCEL);
            return;
        }
        std::this_thread::sleep_for(5ms);
        whenShown<T>(act, end);
    });
}

// Real key presses into the window titled `title`, into its control that has the focus.
bool typeInto(const std::string& title, const std::string& text) {
    std::string command = "xdotool search --sync --name '^" + title + "$' windowfocus --sync type --delay 30 '" + text +
                          "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

class UserDialogs : public qvtest::WxTest {
protected:
    void SetUp() override {
        ui::HeadlessUi::instance().reset();
        // The program folder is the test's own and holds no logons table.
        homePath = home.folder();
        ASSERT_TRUE(race.open());
        race.write("QVRoles.xml", rolesFileText({RoleRecord("Entry")}));
        race.write("RES.lst", "EVENT               5K\r\n");
        race.write("RES.2.lst", "EVENT               5K\r\n");
        race.write("AWARDS.lst", "EVENT               5K\r\n");
        port = qvtest::freeTcpPort();
        startRaceServer(race.master(), port);
        for (int i = 0; i < 500 && !raceServer()->listening(); ++i) std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(raceServer()->listening());
    }
    void TearDown() override {
        stopDeviceRows();
        race.close();
        homePath.clear();
    }

    qvtest::TempDir home;
    qvtest::SessionRace race;
    int port = 0;
};

// Types with real keys: runs alone, so no other window takes the focus.
class UserDialogsWithRealKeys : public UserDialogs {};

// "Edit QVClient" as a person uses it: Enter is OK; OK without a role says why and keeps the
// dialog, which then takes the role.
TEST_F(UserDialogsWithRealKeys, EnterIsOkAndALogonWithoutARoleIsRefused) {
    RolesTable roles;
    roles.entries.resize(1);
    roles.entries[0].name = "Entry";
    ClientLogon logon;
    QVClientDialog dialog(nullptr, logon, roles);
    ui::HeadlessUi::instance().reset();
    std::vector<std::string> boxes;
    qvtest::ModalAnswers answers({[&](wxDialog& d) {
        auto& edit = static_cast<QVClientDialog&>(d);
        edit.logonEdit()->ChangeValue("desk7");
        edit.logonEdit()->SetFocus();
        auto until = [](const std::function<bool()>& done) {
            const auto end = std::chrono::steady_clock::now() + 10s;
            while (!done() && std::chrono::steady_clock::now() < end) {
                wxYield();
                std::this_thread::sleep_for(10ms);
            }
            return done();
        };
        EXPECT_TRUE(until([&] { return wxWindow::FindFocus() == edit.logonEdit(); })) << "the logon box has no focus";
        // Enter without a role: a word why, and the dialog stays.
        qvtest::pressKeys("Return");
        EXPECT_TRUE(until([] { return !ui::HeadlessUi::instance().boxes().empty(); })) << "Enter said nothing";
        for (const auto& box : ui::HeadlessUi::instance().boxes()) boxes.push_back(box.text);
        EXPECT_TRUE(edit.IsModal()) << "OK took a logon without a role";
        edit.roleBox()->SetValue("Entry");
        edit.logonEdit()->SetFocus();
        EXPECT_TRUE(qvtest::pressKeysAndWait("Return"));
    }});
    EXPECT_EQ(dialog.ShowModal(), wxID_OK) << "Enter is not the dialog's OK";
    EXPECT_FALSE(answers.timedOut());
    EXPECT_EQ(boxes, (std::vector<std::string>{"Choose a role for this logon: without one it has no rights."}));
    EXPECT_EQ(logon.logon, "desk7");
    EXPECT_EQ(logon.role, "Entry");
}

TEST_F(UserDialogsWithRealKeys, ALogonAddedInTheDialogIsSavedHashedAndLogsOn) {
    whenShown<ClientsTableDialog>([](ClientsTableDialog& table) {
        whenShown<QVClientDialog>([](QVClientDialog& logon) {
            logon.logonEdit()->SetValue("desk9");
            logon.roleBox()->SetValue("Entry");
            logon.passwordEdit()->SetFocus();
            wxYield();
            EXPECT_TRUE(typeInto("Edit QVClient", "Secret9")) << "xdotool typed the password";
            for (int i = 0; i < 200 && logon.passwordEdit()->GetValue() != "Secret9"; ++i) {
                wxYield();
                std::this_thread::sleep_for(10ms);
            }
            EXPECT_EQ(logon.passwordEdit()->GetValue(), "Secret9");
            click(logon, wxID_OK);
        });
        // The dialog says where the table is kept.
        bool said = false;
        for (wxWindow* w : table.GetChildren())
            said = said || w->GetLabel() == WxUiHost::toWx("Kept in " + raceFolder + "QVClients.xml");
        EXPECT_TRUE(said);
        click(table, ClientsTableDialog::IDC_ADD);
        EXPECT_EQ(table.list()->GetCount(), 1u);
        EXPECT_EQ(table.list()->GetString(0), "desk9");
        click(table, wxID_CANCEL);  // the client table is saved on Cancel too
    });
    editClientsTable(nullptr);

    // Saved with the race (no table was there before), hashed, and read back the same.
    ClientsTable reread;
    reread.Read();
    EXPECT_EQ(reread.filePath(), raceFolder + "QVClients.xml");
    EXPECT_FALSE(std::filesystem::exists(home / "QVClients.xml"));
    ASSERT_EQ(reread.entries.size(), 1u);
    EXPECT_EQ(reread.entries[0].logon, "desk9");
    EXPECT_EQ(reread.entries[0].role, "Entry");
    EXPECT_TRUE(verifyPassword(reread.entries[0].password, "Secret9"));
    EXPECT_EQ(qvtest::readFile(reread.filePath()).find("Secret9"), std::string::npos);
    EXPECT_EQ(raceServer()->tables().clients()->entries, reread.entries) << "published for the next log-ons";

    int fd = qvtest::connectLoopback(port);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(talk(fd, "Hello|" + getVersionString()), "LogonRequired");
    EXPECT_EQ(talk(fd, "Logon|desk9|Secret9|end"), "Role|Entry");
    ::close(fd);
}

// Enter in the connected-clients dialog, with a line of its list picked, presses its default
// button, Refresh: a client that connected after the dialog opened shows up.
TEST_F(UserDialogsWithRealKeys, EnterInTheClientsDialogPressesRefresh) {
    // A connection is listed once it has said something.
    auto connect = [&](int clients) {
        int fd = qvtest::connectLoopback(port);
        EXPECT_EQ(talk(fd, "Ping"), "RUN5K");
        for (int i = 0; i < 500 && raceServer()->clientCount() < clients; ++i) std::this_thread::sleep_for(10ms);
        EXPECT_EQ(raceServer()->clientCount(), clients);
        return fd;
    };
    const int first = connect(1);
    ASSERT_GE(first, 0);
    auto* dialog = new ClientsDialog(nullptr);
    dialog->Show();
    ASSERT_EQ(dialog->list()->GetCount(), 1u);
    dialog->list()->SetSelection(0);
    dialog->list()->SetFocus();
    const int fd = connect(2);
    ASSERT_GE(fd, 0);
    wxYield();
    EXPECT_EQ(std::system("xdotool search --sync --name '^Clients$' windowfocus --sync key Return >/dev/null 2>&1"), 0)
        << "xdotool pressed Enter";
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (dialog->list()->GetCount() < 2 && std::chrono::steady_clock::now() < end) {
        wxYield();
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(dialog->list()->GetCount(), 2u) << "Enter did not refresh the list";
    dialog->Destroy();
    ::close(fd);
    ::close(first);
}

// The switch in the Clients dialog, pressed with a real key, refuses the next plain-text
// workstation at once and is saved for the next start; a workstation already served stays.
TEST_F(UserDialogsWithRealKeys, PlainTextClientsSwitchedOffInTheClientsDialogAreRefused) {
    // The saved setting goes back for the tests that follow in this process.
    struct PutBack {
        ~PutBack() {
            if (openRegKey()) writeRegByte("Accept plain-text clients", 1);
            closeRegKey();
        }
    } putBack;
    const int before = qvtest::connectLoopback(port);
    ASSERT_GE(before, 0);
    ASSERT_TRUE(raceServer()->acceptsPlainClients());
    ASSERT_EQ(talk(before, "Hello|" + getVersionString()), "RUN5K");
    auto* dialog = new ClientsDialog(nullptr);
    dialog->Show();
    auto* box = dynamic_cast<wxCheckBox*>(dialog->FindWindow(ClientsDialog::IDC_ACCEPT_PLAIN));
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->GetValue());
    // The keys go to this dialog's own window, not to another of the same title.
    qvtest::focusForKeys(*dialog);
    box->SetFocus();
    const auto focused = std::chrono::steady_clock::now() + 10s;
    while (!qvtest::holdsKeys(*dialog) && std::chrono::steady_clock::now() < focused) wxYield();
    ASSERT_TRUE(qvtest::holdsKeys(*dialog)) << "the dialog did not get the keys";
    box->SetFocus();
    qvtest::pressKeys("space");
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (raceServer()->acceptsPlainClients() && std::chrono::steady_clock::now() < end) {
        wxYield();
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_FALSE(raceServer()->acceptsPlainClients()) << "the key did not switch plain-text clients off";
    EXPECT_FALSE(box->GetValue());
    // Gone before the next test looks for a window of this title.
    dialog->Destroy();
    const auto gone = std::chrono::steady_clock::now() + 10s;
    while (wxTopLevelWindows.Find(dialog) && std::chrono::steady_clock::now() < gone) wxYield();
    EXPECT_FALSE(wxTopLevelWindows.Find(dialog)) << "the dialog was not destroyed";

    const int after = qvtest::connectLoopback(port);
    ASSERT_GE(after, 0);
    EXPECT_EQ(talk(after, "Hello|" + getVersionString()), "NAK");
    EXPECT_EQ(talk(before, "Ping"), "RUN5K") << "a workstation already served stays served";
    ASSERT_TRUE(openRegKey());
    unsigned char saved = 1;
    EXPECT_TRUE(readRegByte("Accept plain-text clients", saved));
    closeRegKey();
    EXPECT_EQ(saved, 0);
    ::close(after);
    ::close(before);
}

// The count of connections one logon may hold, typed into the Clients dialog with real keys
// and Enter: the next log-on past it is refused with the limit named, the connections held stay,
// a count raised again lets the next one in at once, and the count is saved for the next start.
TEST_F(UserDialogsWithRealKeys, ConnectionsPerLogonTypedInTheClientsDialogHoldFromTheNextLogOn) {
    const char* setting = "Server connections per logon";
    // The saved setting goes for the tests that follow in this process.
    struct PutBack {
        const char* setting;
        ~PutBack() {
            if (openRegKey()) deleteRegValue(setting);
            closeRegKey();
        }
    } putBack{setting};
    auto logons = std::make_shared<ClientsTable>();
    logons->entries.push_back(ClientLogon{"desk", hashPassword("Desk1", kTestIterations), "Entry"});
    raceServer()->tables().publishClients(logons);
    auto logOn = [&](qvtest::RawClient& c) {
        std::string reply = c.request("Hello|" + getVersionString());
        if (reply == "LogonRequired") reply = c.request("Logon|desk|Desk1|end");
        if (reply != "Role|Entry") return reply;
        c.send("ACK");
        if (c.exact(protocol::kRoleRecordSize).size() != protocol::kRoleRecordSize) return std::string("no role");
        return c.request("ACK");
    };
    std::vector<std::unique_ptr<qvtest::RawClient>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<qvtest::RawClient>(port));
        ASSERT_EQ(logOn(*held.back()), "RUN5K") << i;
    }

    auto* dialog = new ClientsDialog(nullptr);
    dialog->Show();
    auto* count = dynamic_cast<wxSpinCtrl*>(dialog->FindWindow(ClientsDialog::IDC_PER_LOGON));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->GetValue(), 20) << "the count the server holds to";
    ASSERT_TRUE(qvtest::takeKeys(*dialog)) << "the dialog did not get the keys";
    auto type = [&](const std::string& digits, int most) {
        count->SetFocus();
        qvtest::pressKeys("ctrl+a");
        for (char digit : digits) qvtest::pressKeys(std::string(1, digit));
        qvtest::pressKeys("Return");
        EXPECT_TRUE(qvtest::loopUntil([&] { return raceServer()->connectionsPerLogon() == most; }))
            << "the server holds to " << raceServer()->connectionsPerLogon() << ", not " << most;
    };
    type("2", 2);
    qvtest::RawClient refused(port);
    EXPECT_EQ(logOn(refused), "NAK|limit|logon|2");
    for (const auto& c : held) EXPECT_EQ(c->request("Ping"), "RUN5K") << "a connection held was cut";
    held.pop_back();
    held.pop_back();
    type("3", 3);
    qvtest::RawClient again(port);
    EXPECT_EQ(logOn(again), "RUN5K");
    dialog->Destroy();
    const auto gone = std::chrono::steady_clock::now() + 10s;
    while (wxTopLevelWindows.Find(dialog) && std::chrono::steady_clock::now() < gone) wxYield();

    ASSERT_TRUE(openRegKey());
    int saved = 0;
    EXPECT_TRUE(readRegDword(setting, saved));
    closeRegKey();
    EXPECT_EQ(saved, 3);
    EXPECT_EQ(loadServerSettings().connectionsPerLogon, 3) << "taken at the next start";
}

// Delete names the entry selected in the sorted list, asks, and removes only that entry after
// a Yes; the table is marked changed either way and saved when the dialog closes.
TEST_F(UserDialogs, DeleteAsksAndRemovesTheSelectedLogonOnly) {
    auto table = std::make_shared<ClientsTable>();
    table->Read();
    table->entries = {{"zed", "", "Entry"}, {"amy", "", "Entry"}};
    raceServer()->tables().publishClients(table);
    ui::HeadlessUi::instance().scriptAnswer(ui::BoxAnswer::No);
    ui::HeadlessUi::instance().scriptAnswer(ui::BoxAnswer::Yes);
    whenShown<ClientsTableDialog>([](ClientsTableDialog& dialog) {
        EXPECT_EQ(dialog.list()->GetString(0), "amy") << "sorted by name and the first selected";
        click(dialog, ClientsTableDialog::IDC_DELETE);
        EXPECT_EQ(dialog.list()->GetCount(), 2u) << "No keeps the logon";
        click(dialog, ClientsTableDialog::IDC_DELETE);
        ASSERT_EQ(dialog.list()->GetCount(), 1u);
        EXPECT_EQ(dialog.list()->GetString(0), "zed");
        click(dialog, wxID_CANCEL);
    });
    editClientsTable(nullptr);
    const std::vector<ui::HeadlessUi::ShownBox> boxes = ui::HeadlessUi::instance().boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Do you want to delete \"amy\".");
    ClientsTable reread;
    reread.Read();
    ASSERT_EQ(reread.entries.size(), 1u);
    EXPECT_EQ(reread.entries[0].logon, "zed");
}

TEST_F(UserDialogs, ARoleEditedInTheDialogIsSavedWithItsListingList) {
    whenShown<RolesTableDialog>([](RolesTableDialog& table) {
        EXPECT_EQ(table.list()->GetString(0), "Entry");
        whenShown<QVRoleDialog>([](QVRoleDialog& role) {
            // Without a list every listing is allowed.
            EXPECT_EQ(role.allowed()->GetCount(), 3u);
            EXPECT_EQ(role.hidden()->GetCount(), 0u);
            click(role, wxID_OK);  // no name yet
            ASSERT_FALSE(ui::HeadlessUi::instance().boxes().empty());
            EXPECT_EQ(ui::HeadlessUi::instance().boxes().back().text, "You must specify a name for this role");
            role.nameEdit()->SetValue("Timer  ");
            tick(role, QVRoleDialog::IDC_ENTER_ACCESS, false);
            tick(role, QVRoleDialog::IDC_LISTINGS_EDIT, false);
            tick(role, QVRoleDialog::IDC_LISTINGS_CREATE, true);
            EXPECT_TRUE(role.box(QVRoleDialog::IDC_LISTINGS_EDIT)->GetValue()) << "Create ticks Edit";
            tick(role, QVRoleDialog::IDC_TYPE_KEYS, true);
            // AWARDS goes to the hidden list; "Mark/Unmark All" selects all, then none.
            role.allowed()->SetSelection(role.allowed()->FindString("AWARDS"));
            click(role, QVRoleDialog::IDC_HIDE);
            EXPECT_EQ(role.hidden()->GetCount(), 1u);
            click(role, QVRoleDialog::IDC_MARK_ALLOWED);
            wxArrayInt selected;
            EXPECT_EQ(role.allowed()->GetSelections(selected), 2);
            click(role, QVRoleDialog::IDC_MARK_ALLOWED);
            EXPECT_EQ(role.allowed()->GetSelections(selected), 0);
            click(role, wxID_OK);
        });
        click(table, RolesTableDialog::IDC_ADD);
        EXPECT_EQ(table.list()->GetCount(), 2u);
        click(table, wxID_OK);
    });
    editRolesTable(nullptr);

    RolesTable reread;
    reread.Read();
    ASSERT_EQ(reread.entries.size(), 2u);
    const RoleRecord& timer = reread.entries[1];
    EXPECT_EQ(timer.name, "Timer");
    EXPECT_EQ(timer.enter.access, 0);
    EXPECT_EQ(timer.listings, (AreaRights{1, 1, 1, 1}));
    EXPECT_EQ(timer.typeKeys, 1);
    EXPECT_EQ(readRoleList("Timer"), (std::vector<std::string>{"RES", "RES"})) << "one line per listing file";
    EXPECT_EQ(raceServer()->tables().roles()->entries, reread.entries);
}

TEST_F(UserDialogs, CancelInTheRolesTableKeepsTheEditsUnsaved) {
    const std::string saved = race.file("QVRoles.xml");
    whenShown<RolesTableDialog>([](RolesTableDialog& table) {
        whenShown<QVRoleDialog>([](QVRoleDialog& role) {
            role.nameEdit()->SetValue("Announcer");
            click(role, wxID_OK);
        });
        click(table, RolesTableDialog::IDC_ADD);
        click(table, wxID_CANCEL);
    });
    editRolesTable(nullptr);
    EXPECT_EQ(race.file("QVRoles.xml"), saved);
    EXPECT_NE(raceServer()->tables().roles()->findEntryByName("Announcer"), nullptr)
        << "the new role is offered until the race closes";
}

TEST_F(UserDialogs, ActiveClientsShowAddressesAndLogons) {
    int fd = qvtest::connectLoopback(port);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(talk(fd, "Ping"), "RUN5K") << "a connection is listed once it has said something";
    for (int i = 0; i < 500 && raceServer()->clientCount() < 1; ++i) std::this_thread::sleep_for(10ms);
    auto* dialog = new ClientsDialog(nullptr);
    ASSERT_EQ(dialog->list()->GetCount(), 1u);
    const std::string address = WxUiHost::fromWx(dialog->list()->GetString(0));
    EXPECT_EQ(address.find(','), std::string::npos) << "not logged on: the address alone";
    auto logons = std::make_shared<ClientsTable>();
    logons->entries.push_back({"desk1", hashPassword("pw", kTestIterations), "Entry"});
    raceServer()->tables().publishClients(logons);
    EXPECT_EQ(talk(fd, "Hello|" + getVersionString()), "LogonRequired");
    EXPECT_EQ(talk(fd, "Logon|DESK1|pw|end"), "Role|Entry");
    EXPECT_EQ(talk(fd, "ACK").size(), protocol::kRoleRecordSize);
    EXPECT_EQ(talk(fd, "ACK"), "RUN5K");
    click(*dialog, ClientsDialog::IDC_REFRESH);
    EXPECT_EQ(dialog->list()->GetString(0), address + ", desk1, Entry");
    dialog->Destroy();
    ::close(fd);
}

TEST_F(UserDialogs, ConnectionsDialogListsTheDeviceRowsAndTheirConnections) {
    auto* empty = new TCPDialog(nullptr);
    EXPECT_EQ(empty->list()->GetCount(), 0u);
    ASSERT_FALSE(ui::HeadlessUi::instance().boxes().empty());
    EXPECT_EQ(ui::HeadlessUi::instance().boxes().back().text, "No connections exist");
    empty->Destroy();

    const int devicePort = qvtest::freeTcpPort();
    std::string error;
    ASSERT_TRUE(init_ext_timer(0, false, devicePort, 9600, true, false, DEV_ACTIVE_TIMING, "2", error)) << error;
    int device = -1;
    for (int i = 0; i < 300 && device < 0; ++i) {
        device = qvtest::connectLoopback(devicePort);
        if (device < 0) std::this_thread::sleep_for(10ms);
    }
    ASSERT_GE(device, 0);
    ListenThread& listener = *deviceRows().at(0)->listener();
    for (int i = 0; i < 500; ++i) {
        {
            std::lock_guard lock(listener.connectionsLock);
            if (!listener.connections.empty()) break;
        }
        std::this_thread::sleep_for(10ms);
    }
    auto* dialog = new TCPDialog(nullptr);
    ASSERT_EQ(dialog->list()->GetCount(), 2u);
    EXPECT_EQ(dialog->list()->GetString(0), wxString::Format("1: %s, TCP Listen port: %d, Event: 5K",
                                                             deviceNameOfCode(DEV_ACTIVE_TIMING), devicePort));
    const wxString connection = dialog->list()->GetString(1);
    EXPECT_TRUE(connection.StartsWith("     ")) << connection;
    EXPECT_TRUE(connection.Contains(" socket: ")) << connection;
    ::close(device);
    dialog->Destroy();
}

}  // namespace
