/*
 * Builds message texts and ends runs. Each of the three failing functions hands its text to the
 * sink first and then throws an exception carrying that same text, so the message is out before
 * any handler runs. Format does the printf work for the disk-space line.
 */
#include "index/textbase/messages.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "platform/error_text.h"
#include "platform/file_system.h"

namespace vorn::textbase {

namespace {
class NullSink final : public MessageSink {
 public:
  void Message(int, std::string_view) override {}
};
}  // namespace

MessageSink& NullMessageSink() {
  static NullSink sink;
  return sink;
}

std::string Format(const char* format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  va_list copy;
  // The first vsnprintf uses up args, so a second pass needs its own copy; each return path must
  // end it.
  va_copy(copy, args);
  const int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) {
    va_end(copy);
    return {};
  }
  // n leaves out the closing NUL: 511 characters still fit here, 512 take the second pass.
  if (static_cast<size_t>(n) < sizeof small) {
    va_end(copy);
    return std::string(small, static_cast<size_t>(n));
  }
  // One byte more than the text, because vsnprintf also writes a NUL; the resize below drops it.
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, copy);
  va_end(copy);
  out.resize(static_cast<size_t>(n));
  return out;
}

void Fatal(MessageSink& sink, int level, const std::string& text, int run_code) {
  sink.Message(level, text);
  throw TextbaseFatal(run_code, text);
}

void WriteFailed(MessageSink& sink, const std::string& detail) {
  std::string text = "Write failed - disk may be full.\n";
  if (!detail.empty()) text += detail + "\n";
  sink.Message(kLevelFatal, text);
  throw DiskWriteFailed(kRunCodeFatal, text, {});
}

void WriteFailedAt(MessageSink& sink, const std::string& path, int error, int run_code) {
  std::string text = "Write failed - disk may be full.\n" + path + ": " + vorn::platform::ErrorText(error) + "\n";
  const size_t slash = path.rfind('/');
  // "/a/b" gives "/a", "/b" gives "/", and a bare "b" gives ".".
  const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
  uint64_t bytes = 0;
  if (vorn::platform::Files().FreeSpace(folder, bytes) == 0) {
    text += Format("The disk that holds %s has %llu KB free; make room there and update again.\n", folder.c_str(),
                   static_cast<unsigned long long>(bytes / 1024));
  } else {
    text += "The disk that holds " + folder + " cannot be written; make room there and update again.\n";
  }
  sink.Message(kLevelFatal, text);
  throw DiskWriteFailed(run_code, text, path);
}

}  // namespace vorn::textbase
