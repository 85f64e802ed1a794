#pragma once
// The system log (syslog), where a program that runs as a service writes
// the events an administrator looks for in the journal.
#include <string>

namespace vorn::platform {

enum class SystemLogLevel { kInformation, kWarning, kError };

// One message, under `ident` (the program's name in the journal) with the
// process ID, facility "daemon". The first call fixes the ident for the
// process. Any thread.
void WriteSystemLog(const std::string& ident, SystemLogLevel level, const std::string& text);

}  // namespace vorn::platform
