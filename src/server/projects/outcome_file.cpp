/*
 * Keeps the outcome of a project's last update in a small text file next to its configuration.
 * SaveOutcome writes what OutcomeFileText builds, and LoadOutcome hands the file to
 * ParseOutcomeFile, so writer and parser must change together. An empty note stands for a clean
 * update: saving it removes the file, and a file that is absent or refused loads as the same empty
 * outcome.
 */
#include "server/projects/outcome_file.h"

#include <cerrno>
#include <algorithm>
#include <charconv>

#include "message/update_outcomes.h"
#include "platform/error_text.h"
#include "platform/file_system.h"

namespace vorn::tarvind {
namespace {

constexpr char kNoteKey[] = "note ";
constexpr char kShrankKey[] = "shrank ";
// A note is one line of at most a few hundred bytes; anything far longer
// is no file of ours.
constexpr size_t kFileLimit = 4096;

bool ParseCount(std::string_view text, uint32_t* value) {
  // Ten digits hold the largest uint32_t, 4294967295. from_chars reports a larger value such as
  // 9999999999 as out of range, and the end check refuses "58x".
  if (text.empty() || text.size() > 10) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && end == text.data() + text.size();
}

bool PrintableLine(std::string_view line) {
  for (const char c : line) {
    // The cast keeps UTF-8 bytes from 0x80 up from counting as negative, and so as control
    // characters, where char is signed.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  }
  return true;
}

}  // namespace

std::string OutcomeFilePath(const std::string& cfgPath) { return cfgPath + ".last-update"; }

std::string OutcomeFileText(const StoredOutcome& outcome) {
  // The note must be a single printable line, or ParseOutcomeFile will refuse the whole file.
  if (outcome.note.empty()) return {};
  std::string text = kNoteKey + outcome.note + "\n";
  if (outcome.shrank) text += kShrankKey + std::to_string(outcome.kept) + "\n";
  return text;
}

StoredOutcome ParseOutcomeFile(const std::string& text) {
  // The closing newline is required, so text cut off inside its last line is refused.
  if (text.size() > kFileLimit || text.empty() || text.back() != '\n') return {};
  std::string_view rest(text);
  rest.remove_suffix(1);
  const size_t end = rest.find('\n');
  const std::string_view first = rest.substr(0, end);
  // Takes everything after the first newline, so a third line ends up in the count and fails
  // ParseCount.
  const std::string_view second = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  if (first.rfind(kNoteKey, 0) != 0 || !PrintableLine(first)) return {};
  StoredOutcome outcome;
  // sizeof counts the terminating zero, hence the minus one: "note " skips five bytes.
  outcome.note = std::string(first.substr(sizeof kNoteKey - 1));
  const vorn::message::UpdateNote parsed = vorn::message::ParseUpdateNote(outcome.note);
  if (parsed.kind == vorn::message::UpdateNote::kNone || parsed.when <= 0 || parsed.text.empty()) return {};
  if (end != std::string_view::npos) {
    // A bad second line discards the valid note too.
    if (second.rfind(kShrankKey, 0) != 0 || !ParseCount(second.substr(sizeof kShrankKey - 1), &outcome.kept)) return {};
    outcome.shrank = true;
  }
  return outcome;
}

bool SaveOutcome(const std::string& cfgPath, const StoredOutcome& outcome, std::string* error) {
  const std::string path = OutcomeFilePath(cfgPath);
  if (outcome.note.empty()) {
    // Gone for good only once the folder says so.
    const bool existed = vorn::platform::PathExists(path);
    if (!vorn::platform::RemoveFile(path)) {
      *error = vorn::platform::LastErrorText();
      return false;
    }
    const size_t slash = path.rfind('/');
    // For a file directly under the root the slash is at 0, and max keeps "/" instead of an empty
    // name.
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, std::max<size_t>(slash, 1));
    // If no file was there, no folder entry changed and there is nothing to sync.
    if (existed && !vorn::platform::SyncFolder(folder)) {
      *error = vorn::platform::LastErrorText();
      return false;
    }
    return true;
  }
  return vorn::platform::ReplaceFileAtomically(path, OutcomeFileText(outcome), error, 0644);
}

StoredOutcome LoadOutcome(const std::string& cfgPath) {
  std::string text;
  if (!vorn::platform::ReadFile(OutcomeFilePath(cfgPath), text)) return {};
  return ParseOutcomeFile(text);
}

}  // namespace vorn::tarvind
