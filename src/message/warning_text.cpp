/*
 * Turns a warning code into the sentence shown for it, by indexing a fixed table and falling back
 * to a numbered text for a code outside it.
 */
#include "message/warning_text.h"

namespace vorn::message {

std::string WarningCodeToText(int32_t code) {
  // The code is the index, so the order must follow WarningCode: entry 0 belongs to
  // WRNG_PROJECT_NOT_FOUND and entry 20 to WRNG_SEARCH_FIELDS. A text put in the middle would
  // shift the later ones to wrong codes; a new code needs the next value and a text at the end.
  // "Unknown query" stands twice because codes 11 and 13 each need a slot.
  static const char* const kTexts[] = {
      "Project has not been found",
      "Project configuration file(s) not found or corrupted",
      "Project already exists",
      "The project is currently running. please stop it before proceeding",
      "Cannot load the project, it needs to be updated",
      "Cannot load the project, something is corrupt or missing",
      "Request failed, project is being updated",
      "Cannot currently load the project",
      "Project cannot be created",
      "Invalid URL",
      "Versions conflict",
      "Unknown query",
      "The project was modified using a different editor, and can no longer be edited in Orvex Administrator.",
      "Unknown query",
      "The project's web folder already exists and was not made by this server; choose another project name",
      // One text in two pieces (the parentheses tell clang it is meant).
      ("The Starting URL must be an http:// address of a web page or folder (such as http://www.example.com/docs/ "
       "or http://[::1]:8080/), with no blank, quote or bracket after its host; https:// sites are not crawled, and "
       "a folder path is not accepted"),
      ("The project name may hold the letters a-z A-Z and letters beyond ASCII, the digits 0-9, blanks (not first "
       "or last) and _-~@$&()+= , up to 50 bytes (a letter beyond ASCII takes two or more): it names the project's "
       "folders, files and web address"),
      "Retries (RTTM) must be 1 to 30: each page is tried at least once",
      ("The exploration depth and the download limits (DDPT, DSPC, FLSN, MINT, FLRS) must be 0 (no limit) or more, "
       "up to 2147483647"),
      ("The user name, the password and the file patterns may not hold a line break or ], nor begin or end with a "
       "blank, a tab or a double quote"),
      ("Each search field needs a name of its own (in any case), other than References, All Fields and "
       "ResultListTitle, up to 122 fields; a field's name and tag path may not hold a line break or ], nor begin or "
       "end with a blank, a tab or a double quote"),
  };
  // The lower bound keeps a negative code from indexing before the table. With 21 texts, 20 is the
  // last code found, and 21 gives "Unknown error 21".
  if (code >= 0 && code < static_cast<int32_t>(std::size(kTexts))) return kTexts[code];
  return "Unknown error " + std::to_string(code);
}

}  // namespace vorn::message
