/*
 * Loads a whole INI-style file into nested sorted maps, answers look-ups from memory and writes
 * everything back in one piece. Open must come first, since it supplies both the path that Save
 * writes to and the only sections and keys that the setters can change. Setters touch memory and
 * raise a flag; the destructor saves if that flag is up.
 */
#include "support/project/fast_ini.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <unistd.h>

#include "platform/ini_file.h"
#include "platform/file_system.h"

namespace {

// Reads errno as the failed call left it, so nothing that may change errno should come between
// that failure and this call.
[[noreturn]] void ThrowErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

std::string_view SkipBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

}  // namespace

CVornFastFileINI::CVornFastFileINI() = default;

CVornFastFileINI::~CVornFastFileINI() {
  if (!m_modified) return;
  try {
    Save();
  } catch (...) {
    // A destructor has no one to report to; the old file stays whole.
  }
}

void CVornFastFileINI::Open(const std::string& path) {
  std::string text;
  // Read into a local string before any member changes, so a failed read leaves the earlier path
  // and sections as they were.
  if (!vorn::platform::ReadFile(path, text)) ThrowErrno("cannot open " + path);
  m_path = path;
  m_sections.clear();

  std::string name;  // the section being read
  Section keys;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    // One past the newline, or the end of the text when the last line has none.
    end = end == std::string::npos ? text.size() : end + 1;
    std::string_view line(text.data() + start, end - start);
    start = end;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    // The first of the three characters decides, so "a;b=c" is skipped as a comment while "a=b;c"
    // gives a the value "b;c".
    std::size_t at = line.find_first_of(";[=");
    if (at == std::string_view::npos || line[at] == ';') continue;
    if (line[at] == '=') {
      std::string_view key = SkipBlanks(line.substr(0, at));
      // For " size = 5" the key is "size " with its trailing blank, and the value is "5".
      keys.insert_or_assign(std::string(key), std::string(SkipBlanks(line.substr(at + 1))));
    } else {
      // Sections without keys are not kept; the empty map goes on under the
      // new name.
      if (!keys.empty()) {
        m_sections.insert_or_assign(std::move(name), std::move(keys));
        // A moved-from map has no guaranteed contents, so it is replaced before the next section's
        // keys go in.
        keys = Section();
      }
      std::string_view rest = line.substr(at + 1);
      name.assign(rest.substr(0, rest.find(']')));
    }
  }

  // No header follows the last section, so it is stored here, even without keys. An empty file
  // therefore yields one section named "".
  m_sections.insert_or_assign(std::move(name), std::move(keys));
}

int CVornFastFileINI::GetInt(std::string_view section, std::string_view key,
                             int default_value) const {
  auto s = m_sections.find(section);
  if (s == m_sections.end()) return default_value;
  auto k = s->second.find(key);
  if (k == s->second.end()) return default_value;
  // The default covers only a missing section or key; text that is present is parsed, whatever it
  // holds.
  return vorn::platform::ParseIniInt(k->second);
}

std::string CVornFastFileINI::GetString(std::string_view section, std::string_view key,
                                        std::string_view default_value) const {
  auto s = m_sections.find(section);
  if (s == m_sections.end()) return std::string(default_value);
  auto k = s->second.find(key);
  if (k == s->second.end()) return std::string(default_value);
  return k->second;
}

void CVornFastFileINI::SetInt(std::string_view section, std::string_view key, int value) {
  SetString(section, key, std::to_string(value));
}

void CVornFastFileINI::SetString(std::string_view section, std::string_view key,
                                 std::string_view value) {
  // Raised before the look-ups, so even a call that matches no key makes the destructor rewrite
  // the file, without its comments and in sorted order.
  m_modified = 1;
  auto s = m_sections.find(section);
  if (s == m_sections.end()) return;
  auto k = s->second.find(key);
  if (k == s->second.end()) return;
  k->second.assign(value);
}

void CVornFastFileINI::Save() {
  // The file must already exist: this class rewrites files, it does not
  // create them.
  if (m_path.empty()) {
    // No system call has failed at this point, so errno is set by hand for ThrowErrno to report.
    errno = ENOENT;
    ThrowErrno("no file to save");
  }
  if (vorn::platform::Files().Access(m_path, F_OK) != 0) ThrowErrno("cannot save " + m_path);
  std::string text;
  for (const auto& [name, keys] : m_sections) {
    text += '[';
    text += name;
    text += "]\n";
    for (const auto& [key, value] : keys) {
      text += key;
      text += '=';
      text += value;
      text += '\n';
    }
  }
  if (!vorn::platform::ReplaceIniFileText(m_path, text)) ThrowErrno("cannot save " + m_path);
}
