#pragma once
// The codes a WRNG reply carries, and the texts an administrator sees for
// them.
#include <cstdint>
#include <string>

namespace vorn::message {

enum WarningCode : int32_t {
  // 0-7: the project manager's last error.
  WRNG_PROJECT_NOT_FOUND = 0,
  WRNG_PROJECT_FILES = 1,
  WRNG_PROJECT_EXISTS = 2,
  WRNG_PROJECT_RUNNING = 3,
  WRNG_NEEDS_UPDATE = 4,
  WRNG_CORRUPT = 5,
  WRNG_BEING_UPDATED = 6,
  WRNG_CANNOT_LOAD = 7,
  WRNG_FILES_NOT_WRITTEN = 8,     // the project files of a definition could not be written
  WRNG_INVALID_URL = 9,           // invalid URL request
  WRNG_VERSIONS_CONFLICT = 10,    // the message's revision is not the receiver's
  WRNG_WRONG_REQUEST = 11,        // not the request the handler expects, or undecodable
  WRNG_MODIFIED = 12,             // the project's files were changed after the definition
  WRNG_DEFINITION_UNREADABLE = 13,
  WRNG_WEB_FOLDER_TAKEN = 14,     // the new project's web folder exists and is not the server's
  WRNG_START_URL = 15,            // the Starting URL is no http:// address
  WRNG_PROJECT_NAME = 16,         // a new project's name cannot name its folders, files and web address
  WRNG_NO_ATTEMPTS = 17,          // retries (RTTM) outside 1-30: no page would be tried
  WRNG_NUMBER_RANGE = 18,         // a depth or limit below 0
  WRNG_LOGIN_OR_PATTERN = 19,     // the user name, password or patterns cannot be kept as sent
  WRNG_SEARCH_FIELDS = 20,        // a search field has no name, a taken name or a text that cannot be kept
};

// The administrator's text for a code; "Unknown error <code>" for a code
// not listed.
std::string WarningCodeToText(int32_t code);

}  // namespace vorn::message
