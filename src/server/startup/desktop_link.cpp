/*
 * Links the server core and the desktop library in both directions. Commands from the desktop
 * arrive in PostCommand and are queued for the core's thread, where RunCommand maps them to the
 * callbacks in m_actions; signals go the other way through Signal, which drops them when no
 * desktop is attached. The answer to the port question bypasses the queue and is handed over under
 * m_portMutex. RequestExit keeps the order in which an update is stopped and the core ended.
 */
#include "server/startup/desktop_link.h"

#include <cstdlib>

#include "server/log/server_log.h"
#include "server/log/server_strings.h"

namespace vorn::tarvind {

bool DisplayPresent() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return true;
  }
  return false;
}

DesktopLibrary::~DesktopLibrary() { Release(); }

VornDesktop* DesktopLibrary::Create(const std::string& fileName, VornDesktopCore* core,
                                    const VornDesktopOptions& options, std::string* error) {
  if (!m_library.Open(fileName)) {
    if (error != nullptr) *error = m_library.ErrorMessage();
    return nullptr;
  }
  // The version is checked before CreateDesktop is even looked up, so a library with another
  // interface is not asked to make a desktop.
  if (!CheckInterfaceVersion(m_library, "VornDesktopVersion", kVornDesktopVersion, error)) return nullptr;
  auto create = m_library.Function<VornDesktop*(VornDesktopCore*, const VornDesktopOptions*)>("CreateDesktop");
  m_release = m_library.Function<void(VornDesktop*)>("ReleaseDesktop");
  if (create == nullptr || m_release == nullptr) {
    if (error != nullptr) *error = "the library " + m_library.Path() + " lacks CreateDesktop or ReleaseDesktop";
    return nullptr;
  }
  m_desktop = create(core, &options);
  if (m_desktop == nullptr && error != nullptr) *error = "no display could be opened";
  return m_desktop;
}

// Clearing m_desktop makes a second call harmless, as when the destructor runs after an explicit
// Release.
void DesktopLibrary::Release() {
  if (m_desktop != nullptr && m_release != nullptr) m_release(m_desktop);
  m_desktop = nullptr;
}

DesktopLink::DesktopLink(std::function<void(std::function<void()>)> runOnCore, DesktopCoreActions actions)
    : m_runOnCore(std::move(runOnCore)), m_actions(std::move(actions)) {}

void DesktopLink::PostCommand(const VornDesktopCommand& command) {
  if (command.kind == VornDesktopCommand::kQueryPort) {
    // The core waits for this one inside start-up, before its loop runs.
    {
      std::lock_guard<std::mutex> lock(m_portMutex);
      m_portAnswer = command.number;
    }
    m_portAnswered.notify_all();
    return;
  }
  // The command is copied, as the caller's reference may be gone when the core gets to it; the
  // link itself must outlive the queued work.
  m_runOnCore([this, command] { RunCommand(command); });
}

void DesktopLink::RunCommand(const VornDesktopCommand& command) {
  switch (command.kind) {
    case VornDesktopCommand::kAddProject:
      if (m_actions.addProject) m_actions.addProject(command.text);
      break;
    case VornDesktopCommand::kExit:
      RequestExit(true);
      break;
    case VornDesktopCommand::kExitConfirmed:
      RequestExit(false);
      break;
    case VornDesktopCommand::kLogError:
      if (m_actions.log) m_actions.log(kError, command.text);
      break;
    case VornDesktopCommand::kLogWarning:
      if (m_actions.log) m_actions.log(kWarning, command.text);
      break;
    case VornDesktopCommand::kQueryPort:
      break;
  }
}

void DesktopLink::Signal(VornDesktopSignal::Kind kind, const std::string& text, int32_t number) {
  if (VornDesktop* desktop = m_desktop.load()) desktop->PostSignal(VornDesktopSignal{kind, text, number});
}

void DesktopLink::ShowSplash(const std::string& path, int seconds) {
  Signal(VornDesktopSignal::kShowSplash, path, seconds);
}

uint16_t DesktopLink::AskQueryPort(uint16_t takenPort) {
  if (m_desktop.load() == nullptr) return 0;
  std::unique_lock<std::mutex> lock(m_portMutex);
  // An answer left from an earlier question is cleared before the new one goes out. The lock must
  // be free during Signal, since PostCommand takes it to store the answer; the predicate below
  // catches an answer that comes before the wait begins.
  m_portAnswer.reset();
  lock.unlock();
  Signal(VornDesktopSignal::kAskQueryPort, {}, takenPort);
  lock.lock();
  m_portAnswered.wait(lock, [this] { return m_portAnswer.has_value(); });
  const int32_t port = *m_portAnswer;
  // An answer outside the port range, such as 70000 or -1, becomes 0.
  return port > 0 && port <= 0xFFFF ? static_cast<uint16_t>(port) : 0;
}

void DesktopLink::RefreshTray() { Signal(VornDesktopSignal::kRefreshTray); }

void DesktopLink::ShowFailure(const std::string& text) { Signal(VornDesktopSignal::kShowFailure, text); }

void DesktopLink::Quit() { Signal(VornDesktopSignal::kQuit); }

void DesktopLink::RequestExit(bool ask) {
  const bool updating = m_actions.isUpdateRunning && m_actions.isUpdateRunning();
  if (updating && ask && m_desktop.load() != nullptr) {
    // The answer Yes comes back as kExitConfirmed; No changes nothing.
    Signal(VornDesktopSignal::kConfirmExit, LoadText(IDS_UPDATE_IN_PROGRESS));
    return;
  }
  // The core hears of the exit before the wait for the update, and endCore comes last, whatever
  // that wait returned.
  if (m_actions.exitStarting) m_actions.exitStarting();
  if (updating) {
    TARVIND_TRACE(LoadText(IDS_STOPPING_UPDATE));
    Signal(VornDesktopSignal::kShowStopping, LoadText(IDS_STOPPING_UPDATE));
    if (m_actions.stopUpdateAndWait) m_actions.stopUpdateAndWait(kExitUpdateWaitSeconds);
    Signal(VornDesktopSignal::kHideStopping);
  }
  if (m_actions.endCore) m_actions.endCore();
}

}  // namespace vorn::tarvind
