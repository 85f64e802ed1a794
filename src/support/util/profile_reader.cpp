/*
 * Serves INI-shaped text one line at a time, where a failed match leaves the line for another try.
 * A file or descriptor is loaded whole into m_content and wrapped in a memory stream, so it runs
 * through the same getline loop in NextLine as a caller's stream. The keyed reads get a line from
 * NextLine, advance m_pos through Match, then call Consume on success or Reset on failure. A line
 * that no read accepts must be dropped with GotoNextLine or GotoNextSection, or later reads keep
 * meeting it.
 */
#include "support/util/profile_reader.h"

#include <cstdlib>
#include <stdio.h>

#include "platform/file_system.h"
#include "platform/ini_file.h"

namespace {

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

CVornProfileReader::CVornProfileReader() = default;

CVornProfileReader::CVornProfileReader(std::FILE* stream) { Open(stream); }

CVornProfileReader::CVornProfileReader(const std::string& path) { Open(path); }

CVornProfileReader::~CVornProfileReader() {
  Close();
  // Close keeps this buffer for the next Open, so only the destructor frees it.
  std::free(m_raw);
}

int CVornProfileReader::Open(std::FILE* stream) {
  Close();
  m_stream = stream;
  m_ownsStream = false;
  return IsOpen();
}

int CVornProfileReader::Open(const std::string& path) {
  Close();
  // Read whole through the file layer, then parsed from memory.
  if (!vorn::platform::ReadFile(path, m_content) || !OpenContent()) return 0;
  m_filename = path;
  return 1;
}

int CVornProfileReader::OpenDescriptor(int fd) {
  Close();
  if (!vorn::platform::ReadToEnd(fd, m_content)) return 0;
  return OpenContent() ? 1 : 0;
}

bool CVornProfileReader::OpenContent() {
  // The stream reads m_content's own memory, so the string must not change while the stream is
  // open; Close closes the stream before clearing it.
  m_stream = ::fmemopen(m_content.data(), m_content.size(), "r");
  m_ownsStream = m_stream != nullptr;
  return m_stream != nullptr;
}

void CVornProfileReader::Close() {
  if (m_stream != nullptr && m_ownsStream) std::fclose(m_stream);
  m_stream = nullptr;
  m_ownsStream = false;
  m_content.clear();
  m_filename.clear();
  m_line.clear();
  m_pos = m_mark = 0;
}

void CVornProfileReader::GotoNextLine() {
  m_line.clear();
  m_pos = m_mark = 0;
}

// A line stays pending while its current character is neither the line's
// end nor a comment: a failed match resets to the line's start, so the same
// line is offered to the next read.
bool CVornProfileReader::NextLine() {
  if (m_pos < m_line.size() && m_line[m_pos] != ';') return true;
  m_line.clear();
  m_pos = m_mark = 0;
  if (m_stream == nullptr) return false;
  for (;;) {
    ssize_t n = ::getline(&m_raw, &m_rawCapacity, m_stream);
    if (n < 0) {
      m_line.clear();
      return false;
    }
    ++m_lineNumber;
    std::size_t length = static_cast<std::size_t>(n);
    while (length > 0 && (m_raw[length - 1] == '\n' || m_raw[length - 1] == '\r')) --length;
    std::size_t first = 0;
    while (first < length && IsSpace(m_raw[first])) ++first;
    if (first == length || m_raw[first] == ';') continue;
    // A stored line has at least one non-blank character, so callers may index its first
    // character. Leading blanks are kept.
    m_line.assign(m_raw, length);
    return true;
  }
}

bool CVornProfileReader::Match(std::string_view text) {
  // compare() stops at the line's end, so a rest shorter than `text` never matches. That keeps
  // m_pos within the line, which the next compare() needs in order not to throw.
  if (m_line.compare(m_pos, text.size(), text.data(), text.size()) != 0 ||
      m_line.size() - m_pos < text.size()) {
    return false;
  }
  m_pos += text.size();
  return true;
}

bool CVornProfileReader::RestIsBlank() const {
  for (std::size_t i = m_pos; i < m_line.size(); ++i) {
    if (!IsSpace(m_line[i])) return false;
  }
  return true;
}

int CVornProfileReader::ReadSectionTitle(std::string_view name) {
  if (!NextLine()) return 0;
  // For the name "Main", the line "[Main2]" passes the first two matches and fails at "]"; Reset
  // then undoes the partial advance.
  if (Match("[") && Match(name) && Match("]") && RestIsBlank()) {
    Consume();
    return 1;
  }
  Reset();
  return 0;
}

int CVornProfileReader::GotoNextSection() {
  while (NextLine()) {
    // A title already pending is returned again, so consume it before asking for the next section.
    if (m_line[m_mark] == '[') return 1;
    Consume();
  }
  return 0;
}

int CVornProfileReader::ReadInt(std::string_view key, int& value) {
  if (!NextLine()) return 0;
  if (Match(key) && Match("=")) {
    // scanf's "%d": blanks, an optional sign, at least one digit.
    std::size_t i = m_pos;
    while (i < m_line.size() && IsSpace(m_line[i])) ++i;
    std::size_t start = i;
    if (i < m_line.size() && (m_line[i] == '+' || m_line[i] == '-')) ++i;
    std::size_t digits = i;
    while (i < m_line.size() && m_line[i] >= '0' && m_line[i] <= '9') ++i;
    if (i > digits) {
      // Moving past the digits lets RestIsBlank judge what follows: "n=12 " is accepted, while
      // "n=12x" fails and Reset goes back to the key.
      m_pos = i;
      if (RestIsBlank()) {
        value = vorn::platform::ParseIniInt(std::string_view(m_line).substr(start, i - start));
        Consume();
        return 1;
      }
    }
  }
  Reset();
  return 0;
}

int CVornProfileReader::ReadString(std::string_view key, std::string& text) {
  if (!NextLine()) return 0;
  if (Match(key) && Match("=")) {
    // "key=" succeeds with an empty text, and "key=a;b" gives "a;b", since a ";" after the "=" is
    // not treated as a comment here.
    text.assign(m_line, m_pos);
    Consume();
    return 1;
  }
  Reset();
  return 0;
}

int CVornProfileReader::ReadLine(std::string& text, int whole) {
  if (!NextLine()) return 0;
  if (whole) {
    text = m_line;
  } else {
    text.assign(m_line, m_pos);
  }
  return 1;
}
