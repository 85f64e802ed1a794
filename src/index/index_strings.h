#pragma once
// The indexer's own string table: the messages that the run control writes
// to the shared log before and after the passes.
#include <string>

namespace vorn::index {

enum IndexStringId : int {
  IDS_ALREADY_RUNNING = 1,     // "Cannot start indexing: INDEX.DLL is already in use."
  IDS_CANNOT_LOAD_CFG = 2,     // "Cannot load project configuration file '%s'."
  IDS_STARTED = 3,             // "Indexing started."
  IDS_FINISHED = 4,            // "Indexing finished successfully."
  IDS_FAILED = 5,              // "Indexing failed (error code %d): %s" (what failed)
  IDS_FOLDER_MISSING = 6,      // "The %s directory must be specified."
  IDS_CANNOT_CREATE_DIR = 7,   // "Cannot create directory '%s': %s"
  IDS_CANNOT_ACCESS_DIR = 8,   // "Cannot access directory '%s': %s"
  IDS_NOT_WRITABLE_DIR = 9,    // "The %s path '%s' does not refer to a writable directory."
  IDS_CANNOT_START_TIMER = 10, // "Cannot start timer."
  IDS_REQUESTING = 11,         // "Requesting database update ..."
  IDS_GOT_ACCESS = 12,         // "OK, got exclusive access to the database."
  IDS_REQUEST_FAILED = 13,     // "Request failed. Make sure the file '%s' exists and is writable."
  IDS_DATABASE_BUSY = 14,      // "Database is busy; retry in %d seconds."
  IDS_REQUEST_TIMED_OUT = 15,  // "Request timed out. Database cannot be updated."
  IDS_RENEWAL_FAILED = 16,     // "Failed to renew exclusive access to the database."
  IDS_INSTALL_FAILED = 17,     // "Cannot install the new textbase in '%s': %s"
  IDS_STOPPED = 18,            // "Indexing stopped before it was complete; the textbase was not changed."
};

// The printf format of a string; empty for an unknown id.
const char* IndexString(int id);

// The string formatted with the arguments (vsnprintf rules; any length).
std::string FormatIndexString(int id, ...);

}  // namespace vorn::index
