#pragma once
// For a GUI test program under the leak sanitizer: memory that the system's
// font and message-bus libraries keep until the process ends is not ours.
// Include in exactly one file of the program.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}
