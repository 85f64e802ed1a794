// The port dialog's range, and the question the core asks through it when
// the query port is taken.
#include <QLineEdit>
#include <QPushButton>

#include "desktop/desktop.h"
#include "desktop/fitting_title.h"
#include "desktop/port_dialog.h"
#include "desktop_test_util.h"
#include "server/startup/desktop_link.h"

namespace {

using desktop_test::App;
using desktop_test::WaitFor;

struct PortCase {
  const char* text;
  int port;  // 0: refused
};

const PortCase kPortCases[] = {
    {"1", 1},       {"80", 80},     {"65535", 65535}, {" 8080 ", 8080}, {"0", 0},       {"65536", 0},
    {"70000", 0},   {"", 0},        {"   ", 0},       {"-1", 0},        {"+80", 0},     {"12a", 0},
    {"abc", 0},     {"99999999999999999999", 0},      {"00080", 80},    {"8 080", 0},
};

TEST(PortDialogTest, OnlyPortsFromOneTo65535AreTaken) {
  App();
  for (const PortCase& c : kPortCases) {
    SCOPED_TRACE(std::string("text '") + c.text + "'");
    const auto parsed = vorn::desktop::ParsePort(c.text);
    EXPECT_EQ(parsed.value_or(0), c.port);

    vorn::desktop::PortDialog dialog(20001);
    dialog.open();
    dialog.Edit()->clear();
    QTest::keyClicks(dialog.Edit(), c.text);
    EXPECT_EQ(dialog.OkButton()->isEnabled(), c.port != 0);
    // Enter on a refused value leaves the dialog open; on a good one it
    // closes with the port.
    QTest::keyClick(dialog.Edit(), Qt::Key_Return);
    EXPECT_EQ(dialog.isVisible(), c.port == 0);
    EXPECT_EQ(dialog.Port(), c.port);
  }
}

TEST(PortDialogTest, ItStartsWithTheTakenPortAndCancelGivesNone) {
  App();
  vorn::desktop::PortDialog dialog(20001);
  EXPECT_EQ(dialog.Edit()->text().toStdString(), "20001");
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Please choose a free TCP-IP port");
  dialog.open();
  // Wide enough for the title bar to show the title whole.
  EXPECT_GE(dialog.width(), vorn::desktop::FittingTitleWidth(dialog.windowTitle()));
  dialog.reject();
  EXPECT_EQ(dialog.Port(), 0);
}

// The core asks on its own thread and waits; the desktop's dialog answers.
TEST(PortDialogTest, TheCoreWaitsForTheAnswerOfTheDialog) {
  App();
  desktop_test::CoreThread coreThread;
  vorn::tarvind::DesktopLink link([&](std::function<void()> work) { coreThread.Post(std::move(work)); }, {});
  vorn::desktop::DesktopHooks hooks;
  hooks.traySettings = [] { return vorn::desktop::TraySettings{}; };
  vorn::desktop::Desktop desktop(&link, VornDesktopOptions{"1.5.67", "brennick"}, hooks);
  link.Attach(&desktop);

  for (const char* answer : {"8080", ""}) {
    SCOPED_TRACE(answer);
    std::atomic<int> chosen{-1};
    std::thread core([&] { chosen = link.AskQueryPort(20001); });
    EXPECT_TRUE(WaitFor([&] { return desktop.PortQuestion() != nullptr && desktop.PortQuestion()->isVisible(); }));
    EXPECT_EQ(chosen.load(), -1);  // still waiting
    if (desktop.PortQuestion() != nullptr) {
      if (answer[0] != '\0') {
        desktop.PortQuestion()->Edit()->setText(answer);
        QTest::mouseClick(desktop.PortQuestion()->OkButton(), Qt::LeftButton);
      } else {
        desktop.PortQuestion()->reject();
      }
    }
    EXPECT_TRUE(WaitFor([&] { return chosen.load() != -1; }));
    core.join();
    EXPECT_EQ(chosen.load(), answer[0] != '\0' ? 8080 : 0);
  }
  link.Attach(nullptr);
  // Without a desktop nobody is asked.
  EXPECT_EQ(link.AskQueryPort(20001), 0);
}

}  // namespace
