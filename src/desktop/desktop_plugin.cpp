// The exports of libvorndesktop.so (interfaces/desktop.h).
#include <QApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "desktop/desktop.h"
#include "interfaces/desktop.h"

namespace {

// The platforms tried when the environment names none: the display's own,
// then "offscreen", so that a display that cannot be opened ends in a
// desktop we refuse instead of ending the process.
std::string PlatformList() {
  // A variable that is set but empty counts as no display. With both set the list is
  // "wayland;xcb;offscreen", with neither just "offscreen".
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* x11 = std::getenv("DISPLAY");
  const bool hasWayland = wayland != nullptr && wayland[0] != '\0';
  const bool hasX11 = x11 != nullptr && x11[0] != '\0';
  std::string list;
  if (hasWayland) list += "wayland;";
  if (hasX11) list += "xcb;";
  return list + "offscreen";
}

class DesktopApplication : public VornDesktop {
 public:
  DesktopApplication(VornDesktopCore* core, const VornDesktopOptions& options) {
    m_words = {"tarvind"};
    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    m_askedOffscreen = chosen != nullptr && std::string(chosen) == "offscreen";
    if (chosen == nullptr || chosen[0] == '\0') {
      m_words.push_back("-platform");
      m_words.push_back(PlatformList());
    }
    // These pointers lead into the strings' own buffers, so m_words must not grow or change from
    // here on. QApplication keeps references to argc and argv for its whole life, which is why all
    // three are members declared before m_application.
    for (std::string& word : m_words) m_argv.push_back(word.data());
    m_argv.push_back(nullptr);
    m_argc = static_cast<int>(m_words.size());
    m_application = std::make_unique<QApplication>(m_argc, m_argv.data());
    // Leaves m_desktop null, which IsUsable reports. An "offscreen" asked for in the environment
    // is accepted.
    if (QGuiApplication::platformName() == "offscreen" && !m_askedOffscreen) return;  // no display after all
    m_desktop = std::make_unique<vorn::desktop::Desktop>(core, options);
  }
  ~DesktopApplication() override {
    // The desktop's widgets need a living QApplication while they are destroyed, so the desktop
    // goes first.
    m_desktop.reset();
    m_application.reset();
  }
  bool IsUsable() const { return m_desktop != nullptr; }

  // m_desktop is not checked here or in Run: CreateDesktop hands out an object only after
  // IsUsable.
  void PostSignal(const VornDesktopSignal& signal) override { m_desktop->PostSignal(signal); }
  void Run() override { m_desktop->Run(); }

 private:
  std::vector<std::string> m_words;
  std::vector<char*> m_argv;
  int m_argc = 0;
  bool m_askedOffscreen = false;
  std::unique_ptr<QApplication> m_application;
  std::unique_ptr<vorn::desktop::Desktop> m_desktop;
};

}  // namespace

VORN_EXPORT_INTERFACE_VERSION(VornDesktopVersion, kVornDesktopVersion)

VORN_PLUGIN_EXPORT VornDesktop* CreateDesktop(VornDesktopCore* core, const VornDesktopOptions* options) {
  if (core == nullptr || options == nullptr) return nullptr;
  try {
    auto application = std::make_unique<DesktopApplication>(core, *options);
    if (!application->IsUsable()) return nullptr;
    // Ownership passes to the caller, who gives it back through ReleaseDesktop.
    return application.release();
  } catch (const std::exception&) {
    return nullptr;
  }
}

VORN_PLUGIN_EXPORT void ReleaseDesktop(VornDesktop* desktop) { delete desktop; }
