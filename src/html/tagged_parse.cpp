#include "html/tagged_parse.h"

#include <string_view>

#include "html/tagged_output.h"

VornParseTaggedFile::VornParseTaggedFile(VornTHWrapper* handler) : VornParseFile(handler) {}

VornParseTaggedFile::~VornParseTaggedFile() = default;

void VornParseTaggedFile::ToLower(std::string& text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

VornOutput* VornParseTaggedFile::CreateOutput() { return new VornTaggedOutput(GetWrapper()); }

VornInput* VornParseTaggedFile::CreateInput() { return new VornTaggedInput(); }

void VornParseTaggedFile::OnTextStart() {
  VornParseFile::OnTextStart();
  m_path.clear();
  m_inLink = 0;
}

std::unique_ptr<VornTag> VornParseTaggedFile::ParseTag(VornTaggedInput& input, std::uint32_t options) {
  const bool lower = (options & VORN_TAG_IGNORE_CASE) != 0;
  input.EatWhiteSpace();
  std::string name = input.CutWord();
  if (name.empty() || name.find_first_of("<>") != std::string::npos) return nullptr;
  if (lower) ToLower(name);
  auto tag = std::make_unique<VornTag>(std::move(name));

  std::string attribute;
  std::string value;
  for (;;) {
    input.EatWhiteSpace();
    const char c = input.GetFirstChar();
    if (c == '>') {
      input.MoveOn(1);
      return tag;
    }
    if (c == '/') {
      tag->SetSelfClosed(1);
      input.MoveOn(1);
      continue;
    }
    if (!input.GetQuotedStringOrWord(attribute, 0) || attribute.empty()) return nullptr;
    if (lower) ToLower(attribute);
    input.EatWhiteSpace();
    value.clear();
    if (input.GetFirstChar() == '=') {
      input.MoveOn(1);
      input.EatWhiteSpace();
      // "a=>" has an empty value: the ">" still ends the tag.
      const char first = input.GetFirstChar();
      if (first != '>' && first != '<') {
        input.SetReadingValue(1);
        const int read = input.GetQuotedStringOrWord(value, 0);
        input.SetReadingValue(0);
        if (!read) return nullptr;
      }
    }
    tag->AddReadAttribute(attribute, std::move(value));
    value = std::string();
    tag->SetSelfClosed(0);
  }
}

std::unique_ptr<VornTaggedComment> VornParseTaggedFile::ReadComment(VornTaggedInput& input) {
  if (input.AtEOF()) return nullptr;
  const std::size_t before = input.GetMainLengthLeft() + input.GetExpandedLengthLeft();
  std::string text = input.GetUpTo(std::string("-->"), 1);
  const std::size_t after = input.GetMainLengthLeft() + input.GetExpandedLengthLeft();
  // Without "-->" the read takes the rest of the input and nothing more.
  if (before - after == text.size()) return nullptr;
  return std::make_unique<VornTaggedComment>(std::move(text));
}

void VornParseTaggedFile::OnTag(VornTag& tag) {
  m_path += '<';
  const std::size_t at = m_path.size();
  m_path += tag.GetName();
  if (IsIgnoreCase()) {
    for (std::size_t i = at; i < m_path.size(); ++i)
      if (m_path[i] >= 'A' && m_path[i] <= 'Z') m_path[i] = static_cast<char>(m_path[i] - 'A' + 'a');
  }
  m_path += '>';
}

int VornParseTaggedFile::OnEndTag(const std::string& /*name*/) { return 1; }

int VornParseTaggedFile::CloseTag(const std::string& tagName) {
  std::string name = tagName;
  if (IsIgnoreCase()) ToLower(name);
  std::string key;
  key.reserve(name.size() + 2);
  key += '<';
  key += name;
  key += '>';
  const std::size_t at = m_path.rfind(key);
  const bool ignoreClose = (m_options & VORN_TAG_IGNORE_CLOSE) != 0;
  if (at == std::string::npos) return ignoreClose ? OnEndTag(name) : 0;

  const std::size_t innerAt = at + key.size();
  if (innerAt == m_path.size()) {
    m_path.resize(at);
    return OnEndTag(name);
  }
  if (!ignoreClose) return 0;
  if (m_options & VORN_TAG_AUTO_CLOSE) {
    CloseInnerTags(innerAt);
    m_path.resize(at);
  } else {
    // The inner elements stay open.
    m_path.erase(at, key.size());
  }
  return OnEndTag(name) ? 1 : 0;
}

void VornParseTaggedFile::CloseTagQuietly(const std::string& name) {
  const bool wasWriting = IsWrite();
  SetWrite(0);
  CloseTag(name);
  SetWrite(wasWriting ? 1 : 0);
}

int VornParseTaggedFile::CloseInnerTags(std::size_t pos) {
  for (;;) {
    const std::size_t open = m_path.rfind('<');
    if (open == std::string::npos || open < pos) return 1;
    std::string name = m_path.substr(open + 1, m_path.size() - open - 2);
    m_path.resize(open);
    if (!OnEndTag(name)) return 0;
  }
}

int VornParseTaggedFile::OnEnd() {
  if (m_path.empty()) return 1;
  constexpr std::size_t kShown = 50;
  const bool cut = m_path.size() > kShown;
  std::string message = "File '" + GetFilename() + "' ended with the following tags unclosed:\n";
  if (cut) message += "...";
  message.append(m_path, cut ? m_path.size() - kShown : 0, std::string::npos);
  message += '\n';
  Notify(message.c_str());
  return (GetOptions() & VORN_TAG_IGNORE_EOF_CLOSE) ? 1 : 0;
}
