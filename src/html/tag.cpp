#include "html/tag.h"

#include <cstddef>

namespace vorn::html {

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// How many blanks an end tag's name may follow "</" by ("</ b>" has always
// been read as the end of "b"); a bound keeps the look ahead short.
constexpr std::size_t kMaxBlanksBeforeEndName = 32;

}  // namespace

bool StartsMarkup(std::string_view text) {
  if (text.size() < 2 || text[0] != '<') return false;
  const char next = text[1];
  if (next != '/') return IsAsciiLetter(next) || next == '!' || next == '?';
  // "</" and a name; "</>", "</3" or "</" at the end are text (read as an
  // end tag, they would fail the whole page).
  std::size_t at = 2;
  while (at < text.size() && at < 2 + kMaxBlanksBeforeEndName &&
         (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r' || text[at] == '\f'))
    ++at;
  return at < text.size() && IsAsciiLetter(text[at]);
}

namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::string_view VornTag::Unquoted(std::string_view value) {
  if (value.empty() || (value[0] != '\'' && value[0] != '"')) return value;
  if (value.size() < 2) return {};
  return value.substr(1, value.size() - 2);
}

// Tags carry few attributes, and callers look up a few names a tag: a
// linear search beats any map here.
int VornTag::Find(std::string_view name) const {
  for (std::size_t i = m_count; i-- > 0;)
    if (m_attributes[i].name == name) return static_cast<int>(i);
  return -1;
}

std::string VornTag::ToString() const {
  std::string text;
  AppendText(text);
  return text;
}

void VornTag::AppendText(std::string& text) const {
  std::size_t size = text.size() + m_name.size() + 3;
  for (std::size_t i = 0; i < m_count; ++i) size += m_attributes[i].name.size() + m_attributes[i].value.size() + 2;
  text.reserve(size);
  text += '<';
  text += m_name;
  for (std::size_t i = 0; i < m_count; ++i) {
    const Attribute& a = m_attributes[i];
    text += ' ';
    text += a.name;
    if (!a.value.empty()) {
      text += '=';
      text += a.value;
    }
  }
  if (m_selfClosed) text += '/';
  text += '>';
}

int VornTag::GetAttributes(std::vector<std::string>& names, std::vector<std::string>& values) const {
  names.clear();
  values.clear();
  names.reserve(m_count);
  values.reserve(m_count);
  for (std::size_t i = 0; i < m_count; ++i) {
    const Attribute& a = m_attributes[i];
    names.push_back(a.name);
    values.emplace_back(Unquoted(a.value));
  }
  return static_cast<int>(names.size());
}

const std::string* VornTag::FindAttribute(std::string_view name) const {
  const int i = Find(name);
  return i < 0 ? nullptr : &m_attributes[i].value;
}

std::string VornTag::GetAttribute(std::string_view name) const {
  const std::string* value = FindAttribute(name);
  return value != nullptr ? std::string(Unquoted(*value)) : std::string();
}

void VornTag::SetAttribute(std::string_view name, std::string value) {
  int set = 0;
  for (std::size_t i = 0; i < m_count; ++i) {
    Attribute& a = m_attributes[i];
    if (a.name == name) {
      a.value = value;
      ++set;
    }
  }
  if (set == 0) AddReadAttribute(name, value);
}

void VornTag::AddReadAttribute(std::string_view name, std::string_view value) {
  if (m_count < m_attributes.size()) {
    // A slot of an earlier tag: its strings keep their storage.
    Attribute& a = m_attributes[m_count++];
    a.name.assign(name);
    a.value.assign(value);
    return;
  }
  // One allocation for the usual handful instead of growing step by step.
  if (m_attributes.empty()) m_attributes.reserve(4);
  m_attributes.push_back({std::string(name), std::string(value)});
  ++m_count;
}

void VornTag::Reset(std::string_view name) {
  m_name.assign(name);
  m_selfClosed = 0;
  m_count = 0;
}

int VornTag::ReplaceAttributeNoCase(std::string_view name, std::string_view value) {
  int replaced = 0;
  for (std::size_t i = 0; i < m_count; ++i) {
    Attribute& a = m_attributes[i];
    if (EqualsNoCase(a.name, name)) {
      a.value.assign(value);
      ++replaced;
    }
  }
  if (replaced == 0) SetAttribute(name, std::string(value));
  return replaced;
}

}  // namespace vorn::html
