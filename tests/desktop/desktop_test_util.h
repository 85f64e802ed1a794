#pragma once
// Helpers of the desktop tests: the one QApplication (offscreen unless the
// environment names a platform), a settings store of the test process, a
// core thread that runs posted work in order, a core that records the
// desktop's commands, and pictures with known pixels.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/qt_app.h"
#include "common/temp_folder.h"
#include "common/wait.h"
#include "image/image.h"
#include "interfaces/desktop.h"

namespace desktop_test {

using vorn::image::CImage;

// The test process's settings store (made once, before any read).
inline const std::string& TestFolder() {
  static const std::string folder = [] {
    const std::string dir = vorn_test::MakeTempFolder("desktop-test");
    ::setenv("VORN_REGISTRY", (dir + "/registry.reg").c_str(), 1);
    return dir;
  }();
  return folder;
}

inline QApplication& App() {
  TestFolder();
  return vorn_test::QtApp();
}

// Waits (bounded) for `happened` while the event loop runs.
inline bool WaitFor(const std::function<bool()>& happened) {
  return vorn_test::WaitFor(happened, vorn_test::kWaitBound,
                            [](std::chrono::milliseconds pause) { QTest::qWait(static_cast<int>(pause.count())); });
}

// Runs posted work on a thread of its own, in order (the core's thread).
class CoreThread {
 public:
  CoreThread() : m_thread([this] { Loop(); }) {}
  ~CoreThread() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_done = true;
    }
    m_wake.notify_all();
    m_thread.join();
  }
  void Post(std::function<void()> work) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_work.push_back(std::move(work));
    }
    m_wake.notify_all();
  }
  // True once everything posted before the call has run (the GUI keeps
  // running meanwhile).
  bool Drain() {
    std::atomic<bool> reached{false};
    Post([&] { reached = true; });
    return WaitFor([&] { return reached.load(); });
  }

 private:
  void Loop() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      m_wake.wait(lock, [this] { return m_done || !m_work.empty(); });
      if (m_work.empty()) return;
      auto work = std::move(m_work.front());
      m_work.pop_front();
      lock.unlock();
      work();
      lock.lock();
    }
  }
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_work;
  bool m_done = false;
  std::thread m_thread;
};

// A core that only records what the desktop sends.
class RecordingCore : public VornDesktopCore {
 public:
  void PostCommand(const VornDesktopCommand& command) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_commands.push_back(command);
  }
  std::vector<VornDesktopCommand> Commands() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commands;
  }
  std::vector<VornDesktopCommand> OfKind(VornDesktopCommand::Kind kind) {
    std::vector<VornDesktopCommand> found;
    for (const auto& command : Commands())
      if (command.kind == kind) found.push_back(command);
    return found;
  }

 private:
  std::mutex m_mutex;
  std::vector<VornDesktopCommand> m_commands;
};

// A 24-bit BMP of `width` x `height`: a blue-to-green gradient with a red
// band across the top quarter, so that orientation shows.
inline bool WritePicture(const std::string& path, int32_t width, int32_t height) {
  CImage picture;
  if (picture.Create(width, height, 24, -1) == 0) return false;
  for (int32_t y = 0; y < height; ++y) {  // y from the top as shown
    const int32_t row = height - 1 - y;     // the picture counts rows from the bottom
    for (int32_t x = 0; x < width; ++x) {
      if (y < height / 4) {
        picture.SetPixelRGB(x, row, 200, 30, 30);
      } else {
        picture.SetPixelRGB(x, row, 20, static_cast<uint8_t>(255 * x / width),
                            static_cast<uint8_t>(255 * y / height));
      }
    }
  }
  return picture.GetImpl()->Write(path) != 0;
}

}  // namespace desktop_test
