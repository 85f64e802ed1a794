#pragma once
// The last update's outcome kept beside the project's configuration
// ("<cfg>.last-update"), so that the status still shows it after a
// restart of the server. One or two lines of text:
//   note <the status note: "failed <seconds> <reason>", "limit ...", "loss ...">
//   shrank <pages the crawl kept>        (only after a shrink warning)
// Replaced atomically (a temporary file, fsync, rename, fsync of the
// folder); removed after a clean update. A file that does not read as
// these lines counts as none.
#include <cstdint>
#include <string>

namespace vorn::tarvind {

struct StoredOutcome {
  std::string note;     // "" : the last update went well
  bool shrank = false;  // it failed because its crawl kept far fewer pages
  uint32_t kept = 0;    // with shrank: the pages that crawl kept
};

std::string OutcomeFilePath(const std::string& cfgPath);
// Writes the outcome (or removes the file for a clean one); false with
// *error set when the file or its folder could not be written.
bool SaveOutcome(const std::string& cfgPath, const StoredOutcome& outcome, std::string* error);
// The stored outcome; none when the file is missing or damaged.
StoredOutcome LoadOutcome(const std::string& cfgPath);
// The text of a stored outcome, and the outcome a text holds (none for
// anything but the lines above).
std::string OutcomeFileText(const StoredOutcome& outcome);
StoredOutcome ParseOutcomeFile(const std::string& text);

}  // namespace vorn::tarvind
