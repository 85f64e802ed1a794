// Exit: without an update it ends the core at once; while an update runs
// the tray's Exit asks, No changes nothing, Yes shows the "stopping" box,
// stops the update, waits for it and ends the core. SIGTERM never asks.
#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QTimer>

#include "desktop/desktop.h"
#include "common/qt_leak_suppressions.h"
#include "desktop_test_util.h"
#include "server/startup/desktop_link.h"

namespace {

using desktop_test::App;
using desktop_test::WaitFor;

// An update that runs until it is told to stop. While held, a stop waits
// until the test lets it go (an update that takes its time to stop).
class FakeUpdate {
 public:
  void Start() {
    m_stop = false;
    m_running = true;
    m_thread = std::thread([this] {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_wake.wait(lock, [this] { return m_stop && !m_held; });
      m_running = false;
    });
  }
  ~FakeUpdate() {
    Hold(false);
    StopAndWait();
  }
  void Hold(bool held) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_held = held;
    }
    m_wake.notify_all();
  }
  bool StopAndWait() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
    return true;
  }
  bool IsRunning() const { return m_running.load(); }

 private:
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stop = false;
  bool m_held = false;
  std::atomic<bool> m_running{false};
  std::thread m_thread;
};

class ExitTest : public testing::Test {
 protected:
  ExitTest()
      : m_link([this](std::function<void()> work) { m_core.Post(std::move(work)); }, Actions()),
        m_desktop(&m_link, VornDesktopOptions{"1.5.67", "brennick"}, Hooks()) {
    m_link.Attach(&m_desktop);
  }
  ~ExitTest() override {
    m_update.Hold(false);
    m_core.Drain();
    m_link.Attach(nullptr);
  }

  vorn::tarvind::DesktopCoreActions Actions() {
    vorn::tarvind::DesktopCoreActions actions;
    actions.isUpdateRunning = [this] { return m_update.IsRunning(); };
    actions.stopUpdateAndWait = [this](int seconds) {
      m_waitSeconds = seconds;
      return m_update.StopAndWait();
    };
    actions.exitStarting = [this] { ++m_exitStarting; };
    actions.endCore = [this] { ++m_ended; };
    return actions;
  }
  static vorn::desktop::DesktopHooks Hooks() {
    App();  // before any widget
    vorn::desktop::DesktopHooks hooks;
    hooks.traySettings = [] { return vorn::desktop::TraySettings{false, false}; };
    return hooks;
  }
  // The tray's Exit, as the menu sends it.
  void ChooseExit() { m_desktop.Run(vorn::desktop::TrayCommand::kExit); }
  QMessageBox* Question() { return m_desktop.ConfirmExitBox(); }
  bool WaitForQuestion() {
    return WaitFor([&] { return Question() != nullptr && Question()->isVisible(); });
  }
  bool WaitForStoppingBox() {
    return WaitFor([&] { return m_desktop.StoppingBox() != nullptr && m_desktop.StoppingBox()->isVisible(); });
  }

  desktop_test::CoreThread m_core;
  FakeUpdate m_update;
  vorn::tarvind::DesktopLink m_link;
  vorn::desktop::Desktop m_desktop;
  std::atomic<int> m_ended{0};
  std::atomic<int> m_exitStarting{0};
  std::atomic<int> m_waitSeconds{0};
};

TEST_F(ExitTest, WithoutAnUpdateExitEndsAtOnce) {
  ChooseExit();
  EXPECT_TRUE(WaitFor([&] { return m_ended.load() == 1; }));
  EXPECT_EQ(Question(), nullptr);
  EXPECT_EQ(m_exitStarting.load(), 1);
}

TEST_F(ExitTest, AnsweredNoChangesNothing) {
  m_update.Start();
  ChooseExit();
  ASSERT_TRUE(WaitForQuestion());
  EXPECT_EQ(Question()->text().toStdString(),
            "Database update is currently in progress. Are you sure you want to quit?");
  QTest::mouseClick(Question()->button(QMessageBox::No), Qt::LeftButton);
  EXPECT_TRUE(WaitFor([&] { return Question() == nullptr; }));
  ASSERT_TRUE(m_core.Drain());
  EXPECT_TRUE(m_update.IsRunning());
  EXPECT_EQ(m_ended.load(), 0);
  EXPECT_EQ(m_exitStarting.load(), 0);
  EXPECT_EQ(m_desktop.StoppingBox(), nullptr);
}

TEST_F(ExitTest, AnsweredYesShowsTheStoppingBoxWaitsForTheUpdateAndEnds) {
  m_update.Start();
  m_update.Hold(true);  // the update takes its time to stop
  ChooseExit();
  ASSERT_TRUE(WaitForQuestion());
  QTest::mouseClick(Question()->button(QMessageBox::Yes), Qt::LeftButton);
  // The core waits for the update, with the box up.
  ASSERT_TRUE(WaitForStoppingBox());
  const auto* label = m_desktop.StoppingBox()->findChild<QLabel*>();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text().toStdString(), "Stopping update, please wait...");
  // The box goes up before the core starts its wait.
  EXPECT_TRUE(WaitFor([&] { return m_waitSeconds.load() == 60; })) << m_waitSeconds.load();
  EXPECT_EQ(m_ended.load(), 0);
  m_update.Hold(false);
  EXPECT_TRUE(WaitFor([&] { return m_ended.load() == 1; }));
  EXPECT_FALSE(m_update.IsRunning());
  EXPECT_EQ(m_exitStarting.load(), 1);
  EXPECT_TRUE(WaitFor([&] { return m_desktop.StoppingBox() == nullptr; }));
}

TEST_F(ExitTest, TheEndingSignalNeverAsks) {
  m_update.Start();
  m_core.Post([&] { m_link.RequestExit(false); });  // SIGTERM's path
  EXPECT_TRUE(WaitFor([&] { return m_ended.load() == 1; }));
  EXPECT_FALSE(m_update.IsRunning());
  EXPECT_EQ(Question(), nullptr);
  EXPECT_EQ(m_waitSeconds.load(), 60);
}

TEST_F(ExitTest, QuitClosesEveryWindowAndEndsTheLoop) {
  m_update.Start();
  ChooseExit();
  ASSERT_TRUE(WaitForQuestion());
  // Quit ends the desktop's loop (run here, bounded by a safety timer).
  QTimer::singleShot(0, [&] { m_link.Quit(); });
  QTimer safety;
  safety.setSingleShot(true);
  QObject::connect(&safety, &QTimer::timeout, [] { QApplication::exit(1); });
  safety.start(vorn_test::kWindowWaitMs);
  m_desktop.Run();
  EXPECT_TRUE(safety.isActive());  // ended by the quit, not by the safety timer
  safety.stop();
  EXPECT_TRUE(WaitFor([&] { return Question() == nullptr; }));
  // No answer was given: the update still runs and the core did not end.
  EXPECT_TRUE(m_update.IsRunning());
  EXPECT_EQ(m_ended.load(), 0);
}

}  // namespace

namespace {

// A start-up failure that ends the server is shown in the server's words;
// the core's end (kQuit) leaves the loop running until the box is closed.
TEST_F(ExitTest, AStartUpFailureStaysOnTheDesktopUntilItIsRead) {
  const std::string text = "Cannot listen to administration TCP/IP port 8932 (Address already in use)";
  m_link.ShowFailure(text);
  ASSERT_TRUE(WaitFor([&] { return m_desktop.FailureBoxes().size() == 1; }));
  QMessageBox* box = m_desktop.FailureBoxes().front();
  EXPECT_EQ(box->text().toStdString(), text);
  EXPECT_EQ(m_desktop.LastFailure(), text);
  const std::string shots = std::string(VORN_BIN_DIR) + "/../screenshots";
  QDir().mkpath(QString::fromStdString(shots));
  EXPECT_TRUE(box->grab().save(QString::fromStdString(shots + "/tarvind_startup_failure.png"), "PNG"));

  // The core ends; the loop goes on while the box is up, and ends when the
  // user closes it.
  bool openAfterQuit = false;
  QTimer::singleShot(0, [&] {
    m_link.Quit();
    // Queued after the quit signal, so it runs once the desktop handled it.
    QMetaObject::invokeMethod(
        &m_desktop,
        [&] {
          openAfterQuit = !m_desktop.FailureBoxes().empty();
          if (openAfterQuit)
            QTest::mouseClick(m_desktop.FailureBoxes().front()->button(QMessageBox::Ok), Qt::LeftButton);
        },
        Qt::QueuedConnection);
  });
  QTimer safety;
  safety.setSingleShot(true);
  QObject::connect(&safety, &QTimer::timeout, [] { QApplication::exit(1); });
  safety.start(vorn_test::kWindowWaitMs);
  m_desktop.Run();
  EXPECT_TRUE(safety.isActive());  // ended by the box, not by the safety timer
  safety.stop();
  EXPECT_TRUE(openAfterQuit);
  EXPECT_TRUE(m_desktop.FailureBoxes().empty());
}

}  // namespace
