#pragma once
// tarvind as a systemd service.
//
// Installing (-i) writes a unit file of type "notify" that runs the program
// under a user of its own, with the settings store of the user who
// installed it, and reloads systemd; the unit is not enabled (start it with
// systemctl, enable it to start at boot). Removing (-u) deletes the unit
// file and reloads systemd; -v prints the version and whether the unit is
// installed. The switches ignore case, print to standard output and end the
// program.
//
// Running as a service: systemd names a notification socket in
// NOTIFY_SOCKET. The server then opens no window, tells systemd when it is
// ready (READY=1) and when it begins to stop (STOPPING=1), and writes its
// service events to the system log.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace vorn::tarvind {

inline constexpr char kServiceName[] = "Orvex Tarvind";
inline constexpr char kUnitFileName[] = "orvex-tarvind.service";
inline constexpr char kServiceUser[] = "tarvind";
// The unit stops the server; the server waits up to 60 seconds for a
// running update to stop before it ends.
inline constexpr int kServiceStopTimeoutSeconds = 90;
// Descriptors the service may hold: every search and every refused one is a
// connection while it lasts, each open textbase holds files.
inline constexpr int kServiceDescriptorLimit = 65536;
// Where -i writes the unit: this variable, else the system's unit folder.
inline constexpr char kUnitFolderVariable[] = "VORN_SYSTEMD_UNIT_DIR";
inline constexpr char kDefaultUnitFolder[] = "/etc/systemd/system";
// The program that reloads systemd: this variable, else "systemctl".
inline constexpr char kSystemctlVariable[] = "VORN_SYSTEMCTL";

// Service events, numbered as the service's message table.
enum ServiceEvent : int {
  kEventInstalled = 100,
  kEventRemoved = 101,
  kEventNotRemoved = 102,
  kEventInitFailed = 104,
  kEventStarted = 105,
  kEventStopped = 108,
};
// The text of an event, with the service's name filled in.
std::string ServiceEventText(int event);
// Writes an event to the system log.
void LogServiceEvent(int event);

// The paths that lie under /tmp or /var/tmp, which the unit's private /tmp
// hides from the service ("/tmpfoo" is not one of them).
std::vector<std::string> HiddenByPrivateTmp(const std::vector<std::string>& paths);

// The unit folder in force and the unit file's path in it.
std::string UnitFolder();
std::string UnitPath();
// The folders the service writes: the settings store's folder and the
// settings' DBRoot, TmpRoot, HTMLDir and log folder (those set, absolute).
std::vector<std::string> ServiceWritableFolders(const std::string& registry);
// The unit file for `program` with the settings store `registry`, the
// folders it may write (every other one is read-only to it) and its other
// restrictions; empty when a path cannot be written into a unit (it holds
// a line end).
std::string UnitText(const std::string& program, const std::string& registry,
                     const std::vector<std::string>& writable = {});

// Handles the command-line switch `argument` (-v, -i, -u in any case),
// writing its report to `out`. The exit status (0 when it did what it was
// asked), or -1 when the argument is no service switch.
int RunServiceSwitch(const std::string& argument, std::ostream& out);

// The systemd side of a running service.
class ServiceNotifier {
 public:
  // The socket named by NOTIFY_SOCKET; Active() is false without one.
  ServiceNotifier();
  bool Active() const { return !m_socket.empty(); }

  // READY=1 and the event "started".
  void Started();
  // STOPPING=1 (once).
  void Stopping();
  // The event "stopped".
  void Stopped();
  // The event "initialization failed".
  void StartFailed();

 private:
  void Notify(const std::string& message);

  std::string m_socket;
  bool m_stopping = false;
};

}  // namespace vorn::tarvind
