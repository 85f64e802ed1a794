/*
 * Cuts tagged text into pieces, reads start tags and comments, and keeps the stack of open
 * elements that end tags are closed against. Push and Pop change m_path, m_open, m_openClass,
 * m_openSources and the matcher together, so that index i means the same element in each. OnTag
 * opens an element; CloseTag looks it up, takes it off and then calls OnEndTag, whose zero result
 * stops the closing of further elements one by one. OnTextStart has to run before each document,
 * and OnEnd reports what is still open.
 */
#include "html/tagged_parse.h"

#include <algorithm>
#include <string_view>

#include "html/tagged_output.h"

namespace vorn::html {

namespace {

// The white space of sections (sections.h).
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The longest entity name a section looks for after "&".
constexpr std::size_t kMaxEntityName = 32;


// Where a piece of at most max characters of window (longer than max) ends:
// after white space followed by a word, so words and runs of white space
// stay whole; failing that before white space; failing that at max, but
// not inside a UTF-8 character or an entity.
std::size_t WordSafeCut(std::string_view window, std::size_t max) {
  std::size_t end = 0;
  // The window holds at least max + 1 characters, so window[i] exists even at i = max. With max 9,
  // "one two th" is cut at 8, giving "one two ".
  for (std::size_t i = max; i > 0 && end == 0; --i)
    if (IsBlank(window[i - 1]) && !IsBlank(window[i])) end = i;
  // White space longer than a piece: cut before it rather than inside.
  for (std::size_t i = max; i > 0 && end == 0; --i)
    if (!IsBlank(window[i - 1]) && IsBlank(window[i])) end = i;
  // The window has no change between blank and word here, so it is a single word or nothing but
  // white space.
  if (end == 0) {
    end = max;
    while (end > 0 && (static_cast<unsigned char>(window[end]) & 0xC0) == 0x80) --end;
    // An "&" with no ";" before the cut may be an entity in progress: "abc&amp;d" with max 6 is
    // cut at 3, before the "&".
    const std::size_t amp = window.rfind('&', end);
    if (amp != std::string_view::npos && end - amp <= kMaxEntityName + 1 &&
        window.substr(amp, end - amp).find(';') == std::string_view::npos)
      end = amp;
    // A cut at 0 would give an empty piece and leave the cursor in place, so a caller would never
    // get on.
    if (end == 0) end = max;
  }
  return end;
}

}  // namespace

std::string VornTaggedInput::GetTextPiece(std::size_t max) {
  if (max == 0) max = 1;
  const std::string_view left = Left();
  // The one character beyond max shows whether a "<" or a word break falls exactly at the limit.
  const std::string_view window = left.substr(0, std::min(left.size(), max + 1));
  // A "<" at the window's last place is judged by what follows it.
  std::size_t tag = window.find('<');
  while (tag != std::string_view::npos && !StartsMarkup(left.substr(tag))) tag = window.find('<', tag + 1);
  std::size_t end = window.size();
  if (tag != std::string_view::npos && tag <= max) {
    // This is 0 when the cursor already stands on markup: the piece is then empty and nothing is
    // consumed.
    end = tag;
  } else if (window.size() > max) {
    end = WordSafeCut(window, max);
  }
  std::string piece = Result(left.substr(0, end));
  Advance(end);
  return piece;
}

bool StartsWithTagName(std::string_view text, std::string_view name) {
  if (text.size() < name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != name[i]) return false;
  }
  if (text.size() == name.size()) return true;
  // Without this check "scripts" would pass for "script".
  const char next = text[name.size()];
  return next == ' ' || next == '\t' || next == '\n' || next == '\f' || next == '\r' || next == '/' || next == '>';
}

std::size_t FindRawTextEnd(std::string_view text, std::string_view name) {
  for (std::size_t at = text.find("</"); at != std::string_view::npos; at = text.find("</", at + 1)) {
    // The character after the name must be there to end the name.
    if (at + 2 + name.size() >= text.size()) break;
    if (StartsWithTagName(text.substr(at + 2), name)) return at;
  }
  return std::string_view::npos;
}

std::string VornTaggedInput::GetRawTextPiece(std::string_view name, std::size_t max, bool& ended, bool words) {
  if (max == 0) max = 1;
  const std::string_view left = Left();
  const std::size_t limit = std::min(left.size(), max);
  // Room for an end tag that starts inside the piece: "</", the name and
  // the character after it.
  const std::size_t at = name.empty() ? std::string_view::npos
                                      : FindRawTextEnd(left.substr(0, std::min(left.size(), limit + name.size() + 3)), name);
  // An end tag that starts exactly at the limit may be found too, but it is left for the next
  // call.
  ended = at != std::string_view::npos && at < limit;
  std::size_t end = ended ? at : limit;
  if (!ended && words && left.size() > max) end = WordSafeCut(left.substr(0, max + 1), max);
  std::string piece(left.substr(0, end));
  Advance(end);
  return piece;
}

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
  m_open.clear();
  m_openClass.clear();
  m_openSources.clear();
  m_tagSource = {};
  m_deeper = 0;
  // The matcher's depth has to equal the number of open elements, so it is emptied along with the
  // path; its patterns stay.
  m_matcher.Reset();
  m_inLink = 0;
  m_implied = false;
  m_work = 0;
}

std::unique_ptr<VornTag> VornParseTaggedFile::ParseTag(VornTaggedInput& input, std::uint32_t options) {
  auto tag = std::make_unique<VornTag>();
  TagScratch scratch;
  if (!ParseTag(input, options, *tag, scratch)) return nullptr;
  return tag;
}

bool VornParseTaggedFile::ParseTag(VornTaggedInput& input, std::uint32_t options, VornTag& tag, TagScratch& scratch) {
  const bool lower = (options & VORN_TAG_IGNORE_CASE) != 0;
  input.EatWhiteSpace();
  tag.Reset(std::string_view());
  std::string& name = tag.Name();
  input.CutWord(name);
  if (name.empty() || name.find_first_of("<>") != std::string::npos) return false;
  if (lower) ToLower(name);

  std::string& attribute = scratch.attribute;
  std::string& value = scratch.value;
  for (;;) {
    input.EatWhiteSpace();
    const char c = input.GetFirstChar();
    if (c == '>') {
      input.MoveOn(1);
      return true;
    }
    if (c == '/') {
      tag.SetSelfClosed(1);
      input.MoveOn(1);
      continue;
    }
    // The end of the input ends the loop here too, as no attribute can be read there.
    if (!input.GetQuotedStringOrWord(attribute, 0) || attribute.empty()) return false;
    if (lower) ToLower(attribute);
    input.EatWhiteSpace();
    // The scratch string is reused: in "a=1 b" the value 1 could otherwise be carried over to b.
    value.clear();
    if (input.GetFirstChar() == '=') {
      input.MoveOn(1);
      input.EatWhiteSpace();
      // "a=>" has an empty value: the ">" still ends the tag.
      const char first = input.GetFirstChar();
      if (first != '>' && first != '<') {
        input.SetReadingValue(1);
        const int read = input.GetQuotedStringOrWord(value, 0);
        // Switched back before the result is looked at, so that a failed read does not leave the
        // input breaking words as in a value.
        input.SetReadingValue(0);
        if (!read) return false;
      }
    }
    tag.AddReadAttribute(attribute, value);
    tag.SetSelfClosed(0);
  }
}

std::unique_ptr<VornTaggedComment> VornParseTaggedFile::ReadComment(VornTaggedInput& input) {
  if (input.AtEOF()) return nullptr;
  // Both lengths are added because the text may come from either part of the input. For " x -->"
  // the sum falls by 6 while the text has 3 characters, and the difference shows that "-->" was
  // found.
  const std::size_t before = input.GetMainLengthLeft() + input.GetExpandedLengthLeft();
  std::string text = input.GetUpTo(std::string("-->"), 1);
  const std::size_t after = input.GetMainLengthLeft() + input.GetExpandedLengthLeft();
  // Without "-->" the read takes the rest of the input and nothing more.
  if (before - after == text.size()) return nullptr;
  return std::make_unique<VornTaggedComment>(std::move(text));
}

std::string_view VornParseTaggedFile::GetOpenName(int i) const {
  if (i < 0 || static_cast<std::size_t>(i) >= m_open.size()) return {};
  const std::size_t at = m_open[static_cast<std::size_t>(i)];
  const std::size_t end = static_cast<std::size_t>(i) + 1 < m_open.size() ? m_open[static_cast<std::size_t>(i) + 1]
                                                                           : m_path.size();
  // Leaves out the "<" and the ">": in "<html><body>" element 0 spans 0 to 6, which gives 4
  // characters from position 1. The view points into m_path, so callers copy the name before they
  // pop.
  return std::string_view(m_path).substr(at + 1, end - at - 2);
}

void VornParseTaggedFile::SetPathPatterns(const std::vector<std::string>& patterns) {
  m_matcher.SetPatterns(patterns);
  // SetPatterns has emptied the matcher's path, so the open elements are replayed to bring its
  // depth level with m_open again.
  for (int i = 0; i < GetOpenCount(); ++i) AddWork(m_matcher.Push(GetOpenName(i)));
}

// The name must not be a view into m_path, which grows here and may move.
void VornParseTaggedFile::Push(std::string_view name) {
  m_open.push_back(m_path.size());
  m_openClass.push_back(ClassifyElement(name));
  m_openSources.push_back(m_tagSource);
  m_path += '<';
  m_path += name;
  m_path += '>';
  AddWork(name.size() + m_matcher.Push(name));
}

void VornParseTaggedFile::Pop() {
  if (m_open.empty()) return;
  // The last entry is where the element's "<" stands, so this cuts off exactly its "<name>".
  m_path.resize(m_open.back());
  m_open.pop_back();
  m_openClass.pop_back();
  m_openSources.pop_back();
  m_matcher.Pop();
  AddWork(1);
}

int VornParseTaggedFile::FindOpen(std::string_view name) {
  // Searched from the inside out, so that with two elements of one name the end tag closes the
  // later one.
  for (int i = GetOpenCount() - 1; i >= 0; --i) {
    AddWork(1);
    if (GetOpenName(i) == name) return i;
  }
  return -1;
}

void VornParseTaggedFile::OnTag(VornTag& tag) {
  std::string_view name = tag.GetName();
  if (IsIgnoreCase()) {
    // The lowered copy is used for the path only; the tag keeps its name as read.
    m_lowered = tag.GetName();
    ToLower(m_lowered);
    name = m_lowered;
  }
  // Once past the bounds, everything opened is inside the deeper elements.
  if (m_deeper > 0 || m_open.size() >= static_cast<std::size_t>(kMaxOpenTags) ||
      m_path.size() + name.size() + 2 > kMaxPathLength) {
    // Only the number is kept, not the name, so CloseTag can do no more than count these off,
    // whatever name the end tag has.
    ++m_deeper;
    AddWork(1);
    return;
  }
  Push(name);
}

int VornParseTaggedFile::OnEndTag(const std::string& /*name*/) { return 1; }

int VornParseTaggedFile::CloseTag(const std::string& tagName) {
  std::string name = tagName;
  if (IsIgnoreCase()) ToLower(name);
  if (m_deeper > 0) {
    --m_deeper;
    return OnEndTag(name);
  }
  const bool ignoreClose = (m_options & VORN_TAG_IGNORE_CLOSE) != 0;
  const int at = FindOpen(name);
  if (at < 0) return ignoreClose ? OnEndTag(name) : 0;

  const int count = GetOpenCount();
  bool innerOptional = true;
  // Stops at the first inner element that needs its own end tag. With nothing open inside, the
  // flag stays true and the element is simply popped below.
  for (int i = at + 1; i < count && innerOptional; ++i) innerOptional = IsEndOptional(GetOpenName(i));
  AddWork(static_cast<std::uint64_t>(count - at));
  if (innerOptional) {
    // "</ul>" ends the list items in it, "</table>" its rows and cells.
    if (at + 1 < count) {
      // For "</ul>" on "<ul><li>", at is 0: this closes the "li" and the loop below pops the "ul".
      // If an OnEndTag gives 0, CloseImplied stops early and the loop drops the rest without
      // further calls.
      CloseImplied(at + 1);
      while (GetOpenCount() > at) Pop();
      return OnEndTag(name) ? 1 : 0;
    }
    Pop();
    return OnEndTag(name);
  }
  if (!ignoreClose) return 0;
  if (m_options & VORN_TAG_AUTO_CLOSE) {
    // Entry at + 1 exists, since an inner element that needs an end tag was found; its path
    // position marks where closing stops.
    CloseInnerTags(m_open[static_cast<std::size_t>(at) + 1]);
  } else {
    // The inner elements stay open, but those that cannot outlive it.
    std::vector<std::pair<std::string, TagSource>> kept;
    for (int i = at + 1; i < count; ++i) {
      // Names are copied because the pops below cut the path they lie in. For "</b>" on "<b><i>",
      // the "i" is kept and the path becomes "<i>".
      if (!IsEndOptional(GetOpenName(i))) kept.emplace_back(GetOpenName(i), m_openSources[static_cast<std::size_t>(i)]);
    }
    while (GetOpenCount() > at) Pop();
    // Opened again, each by its own start tag.
    const TagSource current = m_tagSource;
    for (const auto& [inner, source] : kept) {
      // Push records m_tagSource for what it opens, so each reopened element needs its own source
      // there; the current one is put back before OnEndTag runs.
      m_tagSource = source;
      Push(inner);
    }
    m_tagSource = current;
    return OnEndTag(name) ? 1 : 0;
  }
  while (GetOpenCount() > at) Pop();
  return OnEndTag(name) ? 1 : 0;
}

void VornParseTaggedFile::CloseTagQuietly(const std::string& name) {
  const bool wasWriting = IsWrite();
  SetWrite(0);
  CloseTag(name);
  SetWrite(wasWriting ? 1 : 0);
}

int VornParseTaggedFile::CloseInnerTags(std::size_t pos) {
  // Positions in m_open rise from outermost to innermost, so checking the last one is enough.
  while (!m_open.empty() && m_open.back() >= pos) {
    std::string name(GetOpenName(GetOpenCount() - 1));
    Pop();
    // The element is already off the path when 0 is returned; those further out stay open.
    if (!OnEndTag(name)) return 0;
  }
  return 1;
}

int VornParseTaggedFile::CloseImplied(int first) {
  // Elements deeper than the bounds lie inside those closed here.
  m_deeper = 0;
  m_implied = true;
  int result = 1;
  // A negative first closes everything, as 0 does.
  while (GetOpenCount() > std::max(first, 0)) {
    std::string name(GetOpenName(GetOpenCount() - 1));
    Pop();
    if (!OnEndTag(name)) {
      result = 0;
      // Leaves the loop instead of returning, so that m_implied is cleared on this way out too.
      break;
    }
  }
  m_implied = false;
  return result;
}

int VornParseTaggedFile::OnEnd() {
  // The count matters even with an empty path: an outermost element whose name alone exceeds the
  // path bound is only counted.
  if (m_path.empty() && m_deeper == 0) return 1;
  constexpr std::size_t kShown = 50;
  const bool cut = m_path.size() > kShown;
  std::string message = "File '" + GetFilename() + "' ended with the following tags unclosed:\n";
  if (cut) message += "...";
  // A path of 60 characters is shown from position 10 on.
  message.append(m_path, cut ? m_path.size() - kShown : 0, std::string::npos);
  message += '\n';
  Notify(message.c_str());
  // The option changes only the result; the message has gone out either way.
  return (GetOptions() & VORN_TAG_IGNORE_EOF_CLOSE) ? 1 : 0;
}

}  // namespace vorn::html
