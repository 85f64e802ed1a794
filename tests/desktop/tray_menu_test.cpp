// The tray menu for each combination of "Service" and "Quendal", its
// commands, the double-click, and starting the administration client.
#include <QAction>
#include <QLabel>
#include <QMenu>

#include "desktop/admin_launcher.h"
#include "desktop/desktop.h"
#include "desktop/desktop_texts.h"
#include "desktop/tray_menu.h"
#include "desktop_test_util.h"
#include "support/util/registry.h"

namespace {

using desktop_test::App;
using desktop_test::RecordingCore;
using vorn::desktop::Desktop;
using vorn::desktop::DesktopHooks;
using vorn::desktop::LaunchResult;
using vorn::desktop::TrayCommand;
using vorn::desktop::TraySettings;

// The menu as text: the items' texts, "-" for a separator.
std::vector<std::string> MenuTexts(const QMenu& menu) {
  std::vector<std::string> texts;
  // A separator is turned into "-" so that its place in the menu can be compared too. The texts
  // keep their "&" mnemonic marks, so expected strings must contain them.
  for (const QAction* action : menu.actions()) texts.push_back(action->isSeparator() ? "-" : action->text().toStdString());
  return texts;
}

// One row of the table: the two settings and the exact item order they must give.
struct MenuCase {
  bool service;
  bool quendal;
  std::vector<std::string> texts;
};

// The order of the rows matters, because another test uses rows 0 and 3 by index. With service
// set, "&Exit" goes together with its separator; with quendal set, "&Add" goes. With both set only
// "&Administrate" and "A&bout" are left.
const MenuCase kMenuCases[] = {
    {false, false, {"&Administrate", "A&bout", "&Add", "-", "&Exit"}},
    {false, true, {"&Administrate", "A&bout", "-", "&Exit"}},
    {true, false, {"&Administrate", "A&bout", "&Add"}},
    {true, true, {"&Administrate", "A&bout"}},
};

TEST(TrayMenuTest, EachCombinationOfTheSettingsGivesItsMenu) {
  App();
  for (const MenuCase& c : kMenuCases) {
    SCOPED_TRACE(testing::Message() << "service " << c.service << " quendal " << c.quendal);
    TraySettings settings{c.service, c.quendal};
    // The first callback captures settings by reference and the tray is made anew for each row, so
    // no menu is carried over from the previous row.
    vorn::desktop::TrayIcon tray([&] { return settings; }, [](TrayCommand) {}, [](const std::string&) {});
    EXPECT_EQ(MenuTexts(*tray.Menu()), c.texts);
    // A failed ASSERT leaves the test function, so a missing default action also ends the
    // remaining rows; it guards the dereference below.
    ASSERT_NE(tray.Menu()->defaultAction(), nullptr);
    EXPECT_EQ(tray.Menu()->defaultAction()->text().toStdString(), "&Administrate");
  }
}

TEST(TrayMenuTest, TheMenuFollowsTheSettingsEachTimeItOpens) {
  App();
  TraySettings settings{false, false};
  vorn::desktop::TrayIcon tray([&] { return settings; }, [](TrayCommand) {}, [](const std::string&) {});
  EXPECT_EQ(MenuTexts(*tray.Menu()), kMenuCases[0].texts);
  // The callback refers to this variable, so assigning it changes what the tray reads next,
  // without making a new tray.
  settings = {true, true};
  // Qt sends this signal just before a menu pops up. Emitting it by hand runs the refresh without
  // opening a window.
  emit tray.Menu()->aboutToShow();
  EXPECT_EQ(MenuTexts(*tray.Menu()), kMenuCases[3].texts);
}

TEST(TrayMenuTest, SettingsComeFromTheStoreWithTheirDefaults) {
  App();
  // The store is shared by the tests of this process, so both values are removed first; otherwise
  // the defaults would not be what is read.
  DeleteVornValue(CVornRegistry::ORVEX_SERVER, CVornRegistry::SERVICE);
  DeleteVornValue(CVornRegistry::ORVEX_SERVER, CVornRegistry::QUENDAL);
  TraySettings settings = vorn::desktop::ReadTraySettings();
  EXPECT_FALSE(settings.service);
  EXPECT_TRUE(settings.quendal);
  // Each value is the opposite of its default (service false to 1, quendal true to 0), so a reader
  // that ignored the store would fail on both.
  SetVornValue(CVornRegistry::ORVEX_SERVER, CVornRegistry::SERVICE, uint32_t{1});
  SetVornValue(CVornRegistry::ORVEX_SERVER, CVornRegistry::QUENDAL, uint32_t{0});
  settings = vorn::desktop::ReadTraySettings();
  EXPECT_TRUE(settings.service);
  EXPECT_FALSE(settings.quendal);
  // Leaves no values behind for tests that run later in the same process.
  DeleteVornValue(CVornRegistry::ORVEX_SERVER, CVornRegistry::SERVICE);
  DeleteVornValue(CVornRegistry::ORVEX_SERVER, CVornRegistry::QUENDAL);
}

// A desktop over a recording core, every item in its menu, and a launcher
// that counts.
struct DesktopWithAllItems {
  // The members before desktop are constructed first and destroyed last. The desktop holds a
  // pointer to core, and its hooks use launches and chosenFile through this, so desktop must stay
  // the last member and the object must not be copied or moved.
  RecordingCore core;
  int launches = 0;
  std::string chosenFile;
  Desktop desktop;
  DesktopWithAllItems()
      : desktop(&core, VornDesktopOptions{"1.5.67", "brennick"}, [this] {
          DesktopHooks hooks;
          hooks.traySettings = [] { return TraySettings{false, false}; };
          hooks.launch = [this](const std::string&) {
            ++launches;
            return LaunchResult{true, ""};
          };
          // Read at the time of the call, so a test can set chosenFile between two triggers; an
          // empty name stands for a cancelled dialog.
          hooks.chooseConfigFile = [this] { return chosenFile; };
          hooks.showMessages = false;
          return hooks;
        }()) {}
  // The text must match exactly, "&" included. The result is null when no item has it, and the
  // tests call trigger() on it unchecked.
  QAction* Item(const char* text) {
    for (QAction* action : desktop.Tray().Menu()->actions())
      if (action->text() == text) return action;
    return nullptr;
  }
};

TEST(TrayMenuTest, ADoubleClickAdministratesAndASingleClickDoesNot) {
  App();
  DesktopWithAllItems d;
  // The icon's signal is emitted directly, so no click on a real tray is needed.
  emit d.desktop.Tray().Icon()->activated(QSystemTrayIcon::Trigger);
  EXPECT_EQ(d.launches, 0);
  emit d.desktop.Tray().Icon()->activated(QSystemTrayIcon::DoubleClick);
  EXPECT_EQ(d.launches, 1);
  d.Item("&Administrate")->trigger();
  // The count goes from 1 to 2, which shows that the menu item reaches the same launch hook as the
  // double-click.
  EXPECT_EQ(d.launches, 2);
}

TEST(TrayMenuTest, ExitAndAddGoToTheCoreAndAboutShowsTheVersion) {
  App();
  DesktopWithAllItems d;
  d.Item("&Exit")->trigger();
  EXPECT_EQ(d.core.OfKind(VornDesktopCommand::kExit).size(), 1u);

  d.chosenFile = "";  // the file dialog cancelled
  d.Item("&Add")->trigger();
  EXPECT_TRUE(d.core.OfKind(VornDesktopCommand::kAddProject).empty());
  d.chosenFile = "/data/projects/manual/manual.cfg";
  d.Item("&Add")->trigger();
  // "&Add" was triggered twice, but the cancelled choice posted nothing, so exactly one command is
  // expected, carrying the second path.
  const auto added = d.core.OfKind(VornDesktopCommand::kAddProject);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].text, d.chosenFile);

  d.Item("A&bout")->trigger();
  ASSERT_NE(d.desktop.About(), nullptr);
  EXPECT_EQ(d.desktop.About()->windowTitle().toStdString(), "Tarvind");
  const auto* version = d.desktop.About()->findChild<QLabel*>("version");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->text().toStdString(), "1.5.67");
  d.Item("A&bout")->trigger();  // one About box at a time
  EXPECT_EQ(QApplication::topLevelWidgets().count(d.desktop.About()), 1);
}

TEST(TrayMenuTest, WithoutATrayHostTheDesktopSaysSoOnceAndGoesOn) {
  App();
  // The test needs a display without a tray host; elsewhere it is skipped rather than failed.
  if (QSystemTrayIcon::isSystemTrayAvailable()) GTEST_SKIP() << "this display has a tray";
  DesktopWithAllItems d;
  EXPECT_FALSE(d.desktop.Tray().Refresh());
  // The core records from the desktop's construction on, so a size of 1 covers that time and the
  // Refresh above together.
  const auto notes = d.core.OfKind(VornDesktopCommand::kLogWarning);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].text, vorn::desktop::kNoSystemTray);
}

TEST(AdminLauncherTest, AMissingProgramGivesAClearMessage) {
  App();
  const std::string key = CVornRegistry::ADMIN_CLIENT_KEY;
  // Named but not there.
  SetVornValue(key, "AppPath", std::string("/nonexistent/folder/brennick"));
  LaunchResult result = vorn::desktop::LaunchAdminClient("brennick");
  EXPECT_FALSE(result.started);
  EXPECT_NE(result.message.find(vorn::desktop::kAdminClientFailed), std::string::npos) << result.message;
  EXPECT_NE(result.message.find("/nonexistent/folder/brennick"), std::string::npos) << result.message;
  // This is the system's own text for a missing file, so the message must carry the cause as well
  // as the path.
  EXPECT_NE(result.message.find("No such file or directory"), std::string::npos) << result.message;

  // Not named, and no default beside the program.
  DeleteVornValue(key, "AppPath");
  result = vorn::desktop::LaunchAdminClient("no-such-client");
  EXPECT_FALSE(result.started);
  EXPECT_EQ(result.message, vorn::desktop::kAdminClientNotConfigured);

  // A program that is there starts.
  SetVornValue(key, "AppPath", std::string("/bin/true"));
  // This program exits at once, so started tells only that the launch worked, not that the client
  // is still running.
  EXPECT_TRUE(vorn::desktop::LaunchAdminClient("brennick").started);
  DeleteVornValue(key, "AppPath");
}

TEST(AdminLauncherTest, AFailedAdministrateIsLoggedThroughTheCore) {
  App();
  RecordingCore core;
  DesktopHooks hooks;
  hooks.traySettings = [] { return TraySettings{}; };
  // Fails without starting a process. The same text is then expected both in the logged command
  // and in LastFailure.
  hooks.launch = [](const std::string&) { return LaunchResult{false, "cannot start it"}; };
  hooks.showMessages = false;
  Desktop desktop(&core, VornDesktopOptions{"1.5.67", "brennick"}, hooks);
  desktop.Run(TrayCommand::kAdministrate);
  const auto errors = core.OfKind(VornDesktopCommand::kLogError);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text, "cannot start it");
  EXPECT_EQ(desktop.LastFailure(), "cannot start it");
}

}  // namespace
