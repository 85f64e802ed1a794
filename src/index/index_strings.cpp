/*
 * Finds the run's log messages by number in a constant table and fills them in printf style.
 * FormatIndexString takes its format from IndexString, so an unknown id yields an empty string,
 * not an error.
 */
#include "index/index_strings.h"

#include <cstdarg>
#include <cstdio>

namespace vorn::index {

namespace {
struct Entry {
  int id;
  const char* text;
};
// The placeholders fix what callers must pass, in order: IDS_FAILED takes an int, then a C string.
// Changing one means changing its callers.
constexpr Entry kStrings[] = {
    {IDS_ALREADY_RUNNING, "Cannot start indexing: INDEX.DLL is already in use."},
    {IDS_CANNOT_LOAD_CFG, "Cannot load project configuration file '%s'."},
    {IDS_STARTED, "Indexing started."},
    {IDS_FINISHED, "Indexing finished successfully."},
    {IDS_FAILED, "Indexing failed (error code %d): %s"},
    {IDS_FOLDER_MISSING, "The %s directory must be specified."},
    {IDS_CANNOT_CREATE_DIR, "Cannot create directory '%s': %s"},
    {IDS_CANNOT_ACCESS_DIR, "Cannot access directory '%s': %s"},
    {IDS_NOT_WRITABLE_DIR, "The %s path '%s' does not refer to a writable directory."},
    {IDS_CANNOT_START_TIMER, "Cannot start timer."},
    {IDS_REQUESTING, "Requesting database update ..."},
    {IDS_GOT_ACCESS, "OK, got exclusive access to the database."},
    {IDS_REQUEST_FAILED, "Request failed. Make sure the file '%s' exists and is writable."},
    {IDS_DATABASE_BUSY, "Database is busy; retry in %d seconds."},
    {IDS_REQUEST_TIMED_OUT, "Request timed out. Database cannot be updated."},
    {IDS_RENEWAL_FAILED, "Failed to renew exclusive access to the database."},
    {IDS_INSTALL_FAILED, "Cannot install the new textbase in '%s': %s"},
    {IDS_STOPPED, "Indexing stopped before it was complete; the textbase was not changed."},
};
}  // namespace

const char* IndexString(int id) {
  // Searches by id, so the order of the table does not matter; the returned literal is never
  // freed.
  for (const Entry& e : kStrings) {
    if (e.id == id) return e.text;
  }
  return "";
}

std::string FormatIndexString(int id, ...) {
  const char* format = IndexString(id);
  va_list args;
  va_start(args, id);
  va_list copy;
  // The measuring call uses up args, so the second pass needs its own copy, taken beforehand.
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string out;
  if (n > 0) {
    // vsnprintf also writes a terminator: 19 characters need 20 bytes, and the last resize drops
    // the extra one.
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), format, copy);
    out.resize(static_cast<size_t>(n));
  }
  va_end(copy);
  return out;
}

}  // namespace vorn::index
