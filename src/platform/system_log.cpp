#include "platform/system_log.h"

#include <syslog.h>

#include <mutex>

namespace vorn::platform {

void WriteSystemLog(const std::string& ident, SystemLogLevel level, const std::string& text) {
  // openlog keeps the pointer it is given: the text lives for the process.
  static std::once_flag opened;
  static std::string openedIdent;
  std::call_once(opened, [&] {
    openedIdent = ident;
    ::openlog(openedIdent.c_str(), LOG_PID, LOG_DAEMON);
  });
  const int priority = level == SystemLogLevel::kError     ? LOG_ERR
                       : level == SystemLogLevel::kWarning ? LOG_WARNING
                                                           : LOG_INFO;
  ::syslog(priority, "%s", text.c_str());
}

}  // namespace vorn::platform
