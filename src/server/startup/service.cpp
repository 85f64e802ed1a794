/*
 * Installs, removes and reports the systemd service, and tells systemd and the system log how the
 * running server fares. RunServiceSwitch picks Version, Install or Uninstall, which take the unit
 * file at UnitPath as the sign that the service is installed. Install gathers the store path and
 * the writable folders, has UnitText turn them into a unit, writes it and then reloads systemd.
 * ServiceNotifier works inside the server itself: it sends state messages to the socket systemd
 * named and logs events worded in the kEvents table.
 */
#include "server/startup/service.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ostream>
#include <string_view>

#include "platform/error_text.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/program_path.h"
#include "platform/settings_store.h"
#include "platform/socket.h"
#include "platform/system_log.h"
#include "server/log/server_log.h"
#include "server/log/server_strings.h"
#include "support/util/registry.h"

namespace vorn::tarvind {
namespace {

using vorn::platform::SystemLogLevel;

constexpr int kServiceMajorVersion = 1;
constexpr int kServiceMinorVersion = 0;

struct EventEntry {
  int id;
  SystemLogLevel level;
  const char* text;
};

// ServiceEventText puts the service name in place of %1. An event number missing from this table
// gives an empty text and is not logged.
constexpr EventEntry kEvents[] = {
    {kEventInstalled, SystemLogLevel::kInformation, "The %1 service was installed."},
    {kEventRemoved, SystemLogLevel::kInformation, "The %1 service was removed."},
    {kEventNotRemoved, SystemLogLevel::kError, "The %1 service could not be removed."},
    {kEventInitFailed, SystemLogLevel::kError, "The initialization process failed."},
    {kEventStarted, SystemLogLevel::kInformation, "The service was started."},
    {kEventStopped, SystemLogLevel::kInformation, "The service was stopped."},
};

const EventEntry* FindEvent(int event) {
  for (const EventEntry& entry : kEvents)
    if (entry.id == event) return &entry;
  return nullptr;
}

// An unset variable and an empty one give the same result, so callers test only for empty before
// they fall back to a default.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// A word of a unit file line, quoted so that spaces, quotes, backslashes
// and systemd's "%" specifiers stand for themselves.
std::string QuoteForUnit(const std::string& text) {
  // For example, 50% "x" comes out as "50%% \"x\"".
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  return quoted + "\"";
}

// Joins a relative path to the current folder, which means nothing to a service that systemd
// starts elsewhere. An empty path stays empty, and when getcwd fails the path comes back
// unchanged.
std::string AbsolutePath(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char here[4096];
  if (::getcwd(here, sizeof here) == nullptr) return path;
  return std::string(here) + "/" + path;
}

bool IsInstalled() { return vorn::platform::IsRegularFile(UnitPath()); }

// Reloads systemd so that it sees the changed unit. False when it could
// not, with a line saying so in `out`.
bool ReloadSystemd(std::ostream& out) {
  std::string program = Environment(kSystemctlVariable);
  if (program.empty()) program = "systemctl";
  std::string error;
  const int status = vorn::platform::RunProgram(program, {"daemon-reload"}, &error);
  if (status == 0) return true;
  // A positive status gets its reason worded here; for a negative one the text stays as RunProgram
  // left it.
  if (status > 0) error = "'" + program + " daemon-reload' ended with status " + std::to_string(status);
  out << "systemd was not reloaded: " << error << ". Run 'systemctl daemon-reload' as root.\n";
  return false;
}

int Version(std::ostream& out) {
  out << FormatText("%s Version %d.%d\n", {kServiceName, kServiceMajorVersion, kServiceMinorVersion});
  out << FormatText("The service is %s installed\n", {IsInstalled() ? "currently" : "not"});
  return 0;
}

int Install(std::ostream& out) {
  // An installed unit is left as it is, with status 0: to take up changed paths, the service has
  // to be removed and installed again.
  if (IsInstalled()) {
    out << FormatText("%s is already installed\n", {kServiceName});
    return 0;
  }
  const std::string registry = AbsolutePath(vorn::platform::SettingsStore::FromEnvironment().Path());
  const std::string text = UnitText(vorn::platform::ProgramPath(), registry, ServiceWritableFolders(registry));
  // This reason stands when UnitText refuses the paths, because the || below then skips
  // ReplaceFileAtomically.
  std::string error = "a path holds a line end";
  if (text.empty() || !vorn::platform::ReplaceFileAtomically(UnitPath(), text, &error, 0644)) {
    const int number = errno;
    out << FormatText("%s failed to install. Error %d\n", {kServiceName, number});
    out << "Cannot write " << UnitPath() << ": " << error << "\n";
    return 1;
  }
  LogServiceEvent(kEventInstalled);
  out << FormatText("%s installed\n", {kServiceName});
  std::vector<std::string> reached = ServiceWritableFolders(registry);
  reached.insert(reached.begin(), registry);
  for (const std::string& path : HiddenByPrivateTmp(reached)) {
    out << "Warning: " << path << " lies under /tmp or /var/tmp, which the service sees as a private, empty "
        << "folder of its own: the service will not find it. Move it elsewhere (for example under /var/lib).\n";
  }
  // A missing user is only reported: the unit stays in place, and the exit status depends on the
  // reload alone.
  if (::getpwnam(kServiceUser) == nullptr) {
    out << "The service runs as the user '" << kServiceUser << "', which does not exist yet: create it (useradd "
        << "--system " << kServiceUser << ") and give it the settings store " << registry << ".\n";
  }
  return ReloadSystemd(out) ? 0 : 1;
}

int Uninstall(std::ostream& out) {
  if (!IsInstalled()) {
    out << FormatText("%s is not installed\n", {kServiceName});
    return 0;
  }
  if (!vorn::platform::RemoveFile(UnitPath())) {
    // Kept at once, since the logging and printing below may change errno.
    const int number = errno;
    LogServiceEvent(kEventNotRemoved);
    out << FormatText("Could not remove %s. Error %d\n", {kServiceName, number});
    out << "Cannot remove " << UnitPath() << ": " << vorn::platform::ErrorText(number) << "\n";
    return 1;
  }
  LogServiceEvent(kEventRemoved);
  out << FormatText("%s removed. (You must delete the file (%s) yourself.)\n",
                    {kServiceName, vorn::platform::ProgramPath()});
  return ReloadSystemd(out) ? 0 : 1;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string ServiceEventText(int event) {
  const EventEntry* entry = FindEvent(event);
  if (entry == nullptr) return {};
  std::string text = entry->text;
  if (const size_t at = text.find("%1"); at != std::string::npos) text.replace(at, 2, kServiceName);
  return text;
}

void LogServiceEvent(int event) {
  const EventEntry* entry = FindEvent(event);
  if (entry == nullptr) return;
  const std::string text = ServiceEventText(event);
  vorn::platform::WriteSystemLog("tarvind", entry->level, text);
  TARVIND_TRACE(text);
}

std::string UnitFolder() {
  const std::string folder = Environment(kUnitFolderVariable);
  return folder.empty() ? kDefaultUnitFolder : folder;
}

std::string UnitPath() { return UnitFolder() + "/" + kUnitFileName; }

std::vector<std::string> ServiceWritableFolders(const std::string& registry) {
  std::vector<std::string> folders;
  // Normalises and filters each candidate: "/srv/db//" becomes "/srv/db", "/" stays as it is, and
  // a repeated or relative folder is left out, as ReadWritePaths takes absolute paths.
  const auto add = [&](std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.empty() || folder[0] != '/') return;
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  };
  // The store's folder: the settings and the server's process-ID file.
  const size_t slash = registry.rfind('/');
  if (slash != std::string::npos) add(slash == 0 ? "/" : registry.substr(0, slash));
  for (const char* name : {"DBRoot", "TmpRoot", "HTMLDir"}) {
    std::string folder;
    if (GetVornValue(CVornRegistry::ORVEX_SERVER, name, folder, 4096)) add(folder);
  }
  std::string logs;
  if (GetVornValue(CVornRegistry::LOG_KEY, CVornRegistry::LOG_FILE_PATH, logs, 4096)) add(logs);
  return folders;
}

std::vector<std::string> HiddenByPrivateTmp(const std::vector<std::string>& paths) {
  std::vector<std::string> hidden;
  for (const std::string& path : paths) {
    for (const std::string_view tmp : {std::string_view("/tmp"), std::string_view("/var/tmp")}) {
      // The prefix must be followed by the end of the path or a slash, so /tmp/db matches but
      // /tmpdata does not.
      if (path.compare(0, tmp.size(), tmp) == 0 && (path.size() == tmp.size() || path[tmp.size()] == '/')) {
        hidden.push_back(path);
        break;
      }
    }
  }
  return hidden;
}

std::string UnitText(const std::string& program, const std::string& registry,
                     const std::vector<std::string>& writable) {
  // A line end would break the value off and start another line of the unit, which quoting does
  // not prevent. The empty text makes Install write nothing.
  if (program.find_first_of("\r\n") != std::string::npos || registry.find_first_of("\r\n") != std::string::npos)
    return {};
  for (const std::string& folder : writable) {
    if (folder.find_first_of("\r\n") != std::string::npos) return {};
  }
  std::string text;
  text += "[Unit]\n";
  text += std::string("Description=") + kServiceName + " search server\n";
  text += "After=network.target\n";
  // Restarts after failures (below): at most five in ten minutes.
  text += "StartLimitIntervalSec=600\n";
  text += "StartLimitBurst=5\n\n";
  text += "[Service]\n";
  // With this type systemd counts the service as started only after READY=1, which Started sends;
  // NotifyAccess=main accepts it from the main process alone.
  text += "Type=notify\n";
  text += "NotifyAccess=main\n";
  text += std::string("User=") + kServiceUser + "\n";
  text += std::string("Group=") + kServiceUser + "\n";
  // systemd does not pass on the environment of whoever ran the install, so the store in use then
  // is written into the unit.
  if (!registry.empty()) text += "Environment=" + QuoteForUnit("VORN_REGISTRY=" + registry) + "\n";
  text += "ExecStart=" + QuoteForUnit(program) + "\n";
  // systemd kills the server when this time is up, so it has to leave room for the wait for a
  // running update, up to 60 seconds in DesktopLink.
  text += "TimeoutStopSec=" + std::to_string(kServiceStopTimeoutSeconds) + "\n";
  text += "LimitNOFILE=" + std::to_string(kServiceDescriptorLimit) + "\n";
  // Started again when it fails (not when stopped).
  text += "Restart=on-failure\n";
  text += "RestartSec=5\n";
  // It parses pages from the web and takes connections nobody vouched for:
  // the file system is read-only but for its own folders ("-": a folder
  // that does not exist is no error), no devices, no home folders, a
  // private /tmp, IP and local sockets only, and the system calls of a
  // plain service.
  text += "NoNewPrivileges=yes\n";
  // With strict nearly the whole file system is read-only, so each folder the server writes to
  // needs a ReadWritePaths line. A folder changed in the settings later is not covered until the
  // unit is written again.
  text += "ProtectSystem=strict\n";
  for (const std::string& folder : writable) text += "ReadWritePaths=" + QuoteForUnit("-" + folder) + "\n";
  text += "PrivateTmp=yes\n";
  text += "ProtectHome=yes\n";
  text += "PrivateDevices=yes\n";
  text += "ProtectKernelTunables=yes\n";
  text += "ProtectKernelModules=yes\n";
  text += "ProtectControlGroups=yes\n";
  text += "RestrictNamespaces=yes\n";
  text += "RestrictRealtime=yes\n";
  text += "ProtectKernelLogs=yes\n";
  text += "ProtectClock=yes\n";
  text += "ProtectHostname=yes\n";
  // Other users' processes are none of its business.
  text += "ProtectProc=invisible\n";
  text += "RestrictSUIDSGID=yes\n";
  text += "RemoveIPC=yes\n";
  // No UMask narrower than the system's: the web server's user reads the
  // search forms the server writes into the HTML root, and the gateway the
  // settings store.
  text += "LockPersonality=yes\n";
  // AF_UNIX has to stay in this list: ServiceNotifier reaches systemd through a local socket.
  text += "RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX\n";
  text += "SystemCallArchitectures=native\n";
  text += "SystemCallFilter=@system-service\n";
  text += "SystemCallErrorNumber=EPERM\n\n";
  text += "[Install]\n";
  text += "WantedBy=multi-user.target\n";
  return text;
}

// Gives the exit status of the switch, or -1 when the argument is none, and main then goes on to
// run the server. Letters match in either case, so -V works like -v, while -vx gives -1.
int RunServiceSwitch(const std::string& argument, std::ostream& out) {
  if (argument.size() != 2 || argument[0] != '-') return -1;
  switch (Lower(argument[1])) {
    case 'v':
      return Version(out);
    case 'i':
      return Install(out);
    case 'u':
      return Uninstall(out);
    default:
      return -1;
  }
}

ServiceNotifier::ServiceNotifier() : m_socket(Environment("NOTIFY_SOCKET")) {}

// A failed send is only traced, so that trouble reaching systemd does not stop the server.
void ServiceNotifier::Notify(const std::string& message) {
  if (!Active()) return;
  std::string error;
  if (!vorn::platform::SendUnixDatagram(m_socket, message, &error))
    TARVIND_TRACE("Cannot tell systemd '" + message + "': " + error);
}

void ServiceNotifier::Started() {
  Notify("READY=1");
  LogServiceEvent(kEventStarted);
}

// The flag is set before the send, so repeated calls send STOPPING=1 once, even if that send
// failed.
void ServiceNotifier::Stopping() {
  if (m_stopping) return;
  m_stopping = true;
  Notify("STOPPING=1");
}

void ServiceNotifier::Stopped() { LogServiceEvent(kEventStopped); }

// RunCore calls this in place of Started, so no READY=1 has gone out and systemd sees the start
// fail when the process ends.
void ServiceNotifier::StartFailed() { LogServiceEvent(kEventInitFailed); }

}  // namespace vorn::tarvind
