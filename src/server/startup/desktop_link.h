#pragma once
// The core's side of the desktop (interfaces/desktop.h): it loads the
// desktop library when there is a display, receives the desktop's commands
// and hands them to the core's thread, and sends the desktop its signals.
// It also holds the Exit rule that the tray and the ending signals share:
// while an update runs, the tray's Exit asks first; a confirmed Exit (and
// SIGTERM, which never asks) shows the "stopping" box, stops the update,
// waits at most 60 seconds for it, and then ends the core.
//
// Threads: PostCommand from the desktop's thread; AskQueryPort, RequestExit
// and the signal senders on the core's thread; Run on the desktop's thread
// (the program's main thread).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "interfaces/desktop.h"
#include "platform/dynamic_library.h"

namespace vorn::tarvind {

// Whether the environment names a display a desktop could open: DISPLAY,
// WAYLAND_DISPLAY or QT_QPA_PLATFORM set and not empty.
bool DisplayPresent();

// What the desktop's commands do in the core; each runs on the core's thread.
struct DesktopCoreActions {
  std::function<bool()> isUpdateRunning;
  std::function<bool(int seconds)> stopUpdateAndWait;
  std::function<void()> exitStarting;  // the core begins to end (nothing asks any more)
  std::function<void()> endCore;       // ends the core's event loop
  std::function<void(const std::string& cfgPath)> addProject;
  std::function<void(uint32_t severity, const std::string& text)> log;
};

// The desktop library, loaded by file name and checked for its version.
class DesktopLibrary {
 public:
  static constexpr char kFileName[] = "libvorndesktop.so";
  DesktopLibrary() = default;
  ~DesktopLibrary();
  DesktopLibrary(const DesktopLibrary&) = delete;
  DesktopLibrary& operator=(const DesktopLibrary&) = delete;

  // Loads the library and makes the desktop on the calling thread. Null
  // with the reason in *error.
  VornDesktop* Create(const std::string& fileName, VornDesktopCore* core, const VornDesktopOptions& options,
                      std::string* error);
  // Destroys the desktop (on the thread that made it).
  void Release();

 private:
  vorn::platform::DynamicLibrary m_library;
  VornReleaseDesktopFn m_release = nullptr;
  VornDesktop* m_desktop = nullptr;
};

class DesktopLink final : public VornDesktopCore {
 public:
  // `runOnCore` queues work for the core's thread.
  DesktopLink(std::function<void(std::function<void()>)> runOnCore, DesktopCoreActions actions);
  DesktopLink(const DesktopLink&) = delete;
  DesktopLink& operator=(const DesktopLink&) = delete;
  ~DesktopLink() = default;

  // The desktop that signals go to (null: none, signals are dropped).
  // Before the core's thread starts, or after it has ended.
  void Attach(VornDesktop* desktop) { m_desktop = desktop; }
  bool HasDesktop() const { return m_desktop.load() != nullptr; }

  // ---- VornDesktopCore
  void PostCommand(const VornDesktopCommand& command) override;

  // ---- Core to desktop
  void ShowSplash(const std::string& path, int seconds);
  // Asks for another query port and waits for the answer: the port, or 0
  // when the user cancelled or there is no desktop.
  uint16_t AskQueryPort(uint16_t takenPort);
  void RefreshTray();
  // A start-up failure in the server's words, for a message box.
  void ShowFailure(const std::string& text);
  void Quit();

  // The Exit rule (see the file comment); `ask`: the tray's Exit.
  void RequestExit(bool ask);

  static constexpr int kExitUpdateWaitSeconds = 60;

 private:
  void Signal(VornDesktopSignal::Kind kind, const std::string& text = {}, int32_t number = 0);
  void RunCommand(const VornDesktopCommand& command);

  std::function<void(std::function<void()>)> m_runOnCore;
  DesktopCoreActions m_actions;
  std::atomic<VornDesktop*> m_desktop{nullptr};

  std::mutex m_portMutex;  // guards m_portAnswer
  std::condition_variable m_portAnswered;
  std::optional<int32_t> m_portAnswer;
};

}  // namespace vorn::tarvind
