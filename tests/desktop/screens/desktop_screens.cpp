// Screenshots of the desktop's windows on a real X display (run under
// xvfb-run): the splash picture, the tray menu, the About box, the port
// dialog, the Exit question and the "stopping" box, each saved as
// <folder>/<name>.png to be looked at. It also checks what can be checked
// without eyes: the splash window's size and that it goes after its time.
//
// Usage: desktop_screens <folder>
#include <gtest/gtest.h>

#include "common/qt_leak_suppressions.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include "desktop/desktop.h"
#include "desktop/splash_window.h"
#include "desktop_test_util.h"

namespace {

std::string g_folder;

// The whole screen, once the window is exposed and painted.
bool Shoot(QWidget* window, const char* name) {
  if (window == nullptr || !QTest::qWaitForWindowExposed(window, vorn_test::kWindowWaitMs)) return false;
  QTest::qWait(300);  // let the window paint its contents
  const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
  return shot.save(QString::fromStdString(g_folder + "/" + name + ".png"));
}

TEST(DesktopScreens, SplashPicture) {
  const std::string picture = g_folder + "/splash-picture.bmp";
  ASSERT_TRUE(desktop_test::WritePicture(picture, 320, 200));
  QPointer<vorn::desktop::SplashWindow> splash = vorn::desktop::SplashWindow::Show(picture, 2);
  ASSERT_FALSE(splash.isNull());
  EXPECT_EQ(splash->size(), QSize(320, 200));
  EXPECT_EQ(splash->DisplayMilliseconds(), 2000);
  EXPECT_TRUE(Shoot(splash, "splash"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return splash.isNull(); }, vorn_test::kWindowWaitMs));
}

class DesktopWindows : public testing::Test {
 protected:
  DesktopWindows() : m_desktop(&m_core, VornDesktopOptions{"1.5.67", "brennick"}, Hooks()) {}
  static vorn::desktop::DesktopHooks Hooks() {
    vorn::desktop::DesktopHooks hooks;
    hooks.traySettings = [] { return vorn::desktop::TraySettings{false, false}; };
    return hooks;
  }
  desktop_test::RecordingCore m_core;
  vorn::desktop::Desktop m_desktop;
};

TEST_F(DesktopWindows, TrayMenu) {
  QMenu* menu = m_desktop.Tray().Menu();
  menu->popup(QPoint(400, 300));
  EXPECT_TRUE(Shoot(menu, "tray_menu"));
  menu->hide();
}

TEST_F(DesktopWindows, AboutBox) {
  m_desktop.Run(vorn::desktop::TrayCommand::kAbout);
  EXPECT_TRUE(Shoot(m_desktop.About(), "about"));
  m_desktop.About()->close();
}

TEST_F(DesktopWindows, PortDialog) {
  m_desktop.PostSignal(VornDesktopSignal{VornDesktopSignal::kAskQueryPort, {}, 20001});
  ASSERT_TRUE(QTest::qWaitFor([&] { return m_desktop.PortQuestion() != nullptr; }, vorn_test::kWindowWaitMs));
  EXPECT_TRUE(Shoot(m_desktop.PortQuestion(), "port_dialog"));
  m_desktop.PortQuestion()->reject();
}

TEST_F(DesktopWindows, ExitQuestionAndStoppingBox) {
  m_desktop.PostSignal(VornDesktopSignal{VornDesktopSignal::kConfirmExit,
                                         "Database update is currently in progress. Are you sure you want to quit?"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return m_desktop.ConfirmExitBox() != nullptr; }, vorn_test::kWindowWaitMs));
  EXPECT_TRUE(Shoot(m_desktop.ConfirmExitBox(), "exit_question"));
  m_desktop.ConfirmExitBox()->reject();
  m_desktop.PostSignal(VornDesktopSignal{VornDesktopSignal::kShowStopping, "Stopping update, please wait..."});
  ASSERT_TRUE(QTest::qWaitFor([&] { return m_desktop.StoppingBox() != nullptr; }, vorn_test::kWindowWaitMs));
  EXPECT_TRUE(Shoot(m_desktop.StoppingBox(), "stopping"));
  m_desktop.PostSignal(VornDesktopSignal{VornDesktopSignal::kHideStopping, {}, 0});
  EXPECT_TRUE(QTest::qWaitFor([&] { return m_desktop.StoppingBox() == nullptr; }, vorn_test::kWindowWaitMs));
}

// A start-up failure as the server reports it when its settings file is
// missing: the cause in the box, not a port.
TEST_F(DesktopWindows, StartUpFailure) {
  m_desktop.PostSignal(VornDesktopSignal{
      VornDesktopSignal::kShowFailure,
      "The settings file '/home/ada/.config/vorn/registry.reg' does not exist. Set VORN_REGISTRY to the server's "
      "settings file, or write its values there."});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !m_desktop.FailureBoxes().empty(); }, vorn_test::kWindowWaitMs));
  QMessageBox* box = m_desktop.FailureBoxes().back();
  EXPECT_TRUE(Shoot(box, "startup_failure"));
  box->accept();
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: desktop_screens <folder>\n");
    return 2;
  }
  g_folder = argv[1];
  QDir().mkpath(QString::fromStdString(g_folder));
  desktop_test::TestFolder();  // a settings store of its own
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
