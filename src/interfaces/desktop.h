#pragma once
// The search server's desktop side (libvorndesktop.so): tray icon and menu,
// splash picture, About box, port dialog and the questions of Exit. The
// server (tarvind) is a headless core that loads this library only when a
// display is there and it does not run as a service, so a machine without
// a display never loads a GUI toolkit.
//
// The two sides meet only through two queues:
// - the desktop sends the core commands (VornDesktopCore::PostCommand);
//   the core runs them on its own thread;
// - the core sends the desktop signals (VornDesktop::PostSignal); they are
//   queued to the desktop's thread and handled there.
// Neither side ever calls into the other's objects otherwise, and neither
// waits for the other inside a call.
//
// Besides its version export "VornDesktopVersion" (plugin.h) the library
// exports, with C linkage:
//
//   VornDesktop* CreateDesktop(VornDesktopCore* core, const VornDesktopOptions* options)
//     Makes the GUI application on the calling thread (which then must run
//     VornDesktop::Run) and the tray icon. Null when no display can be
//     opened (the caller then runs without a desktop). `core` must outlive
//     the desktop. Never throws.
//   void ReleaseDesktop(VornDesktop* desktop)
//     Destroys what CreateDesktop made, on the same thread.
#include <cstdint>
#include <string>

#include "interfaces/plugin.h"

// The desktop interface version (export "VornDesktopVersion").
inline constexpr int32_t kVornDesktopVersion = 1;

// What the desktop asks of the core.
struct VornDesktopCommand {
  enum Kind : int32_t {
    kAddProject = 1,   // text: the chosen configuration file (load now)
    kExit = 2,         // the tray's Exit: the core asks kConfirmExit first when an update runs
    kExitConfirmed = 3,  // the answer Yes to kConfirmExit
    kQueryPort = 4,    // number: the port chosen in the port dialog, 0 when cancelled
    kLogError = 5,     // text: a failure of the desktop, for the trace and the log (severity 3)
    kLogWarning = 6,   // text: a note for the trace and the log (severity 2)
  };
  Kind kind;
  std::string text;
  int32_t number = 0;
};

// What the core tells or asks the desktop.
struct VornDesktopSignal {
  enum Kind : int32_t {
    kShowSplash = 1,     // text: the picture file; number: seconds it stays (from its first paint)
    kAskQueryPort = 2,   // number: the port that could not be opened; answered by kQueryPort
    kConfirmExit = 3,    // an update runs: Yes is answered by kExitConfirmed, No by nothing
    kShowStopping = 4,   // the box "Stopping update, please wait..." while the core waits
    kHideStopping = 5,
    kRefreshTray = 6,    // each tick: the tray icon is added again when it is missing
    kQuit = 7,           // the core has ended: Run returns (after the failure boxes are closed)
    kShowFailure = 8,    // text: a start-up failure in the server's words, shown in a message box
  };
  Kind kind;
  std::string text;
  int32_t number = 0;
};

// Fixed facts the desktop shows.
struct VornDesktopOptions {
  std::string version;  // the About box's version field
  // The administration client to start for Administrate when the settings
  // name none ("AppPath" under the client's key).
  std::string defaultAdminClient;
};

// Implemented by the core.
class VornDesktopCore {
 public:
  // Queues a command for the core's thread. Any thread; never blocks.
  virtual void PostCommand(const VornDesktopCommand& command) = 0;

 protected:
  ~VornDesktopCore() = default;
};

// Implemented by the desktop library.
class VornDesktop {
 public:
  virtual ~VornDesktop() = default;
  // Queues a signal for the desktop's thread. Any thread; never blocks.
  virtual void PostSignal(const VornDesktopSignal& signal) = 0;
  // Runs the desktop's event loop on the thread that made it, until kQuit.
  virtual void Run() = 0;
};

using VornCreateDesktopFn = VornDesktop* (*)(VornDesktopCore* core, const VornDesktopOptions* options);
using VornReleaseDesktopFn = void (*)(VornDesktop* desktop);
