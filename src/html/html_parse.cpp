#include "html/html_parse.h"

#include <algorithm>

#include "html/html_elements.h"
#include "html/html_section.h"
#include "support/project/field_defs.h"

namespace vorn::html {

namespace {

// How far out a start tag looks for the element it ends by implication:
// the element it ends is near the innermost one in any sensible document.
constexpr int kImpliedSearchDepth = 64;

// The white space of sections (sections.h).
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Whether the markup at the start of `text` (at a "<") is a row of tags of
// inline elements and comments that text without white space follows: a
// word the page shows goes on across it. A look ahead of bounded length,
// without reading anything; quotes count only as attribute values.
bool JoinsAhead(std::string_view text, std::size_t bound) {
  std::size_t at = 0;
  text = text.substr(0, std::min(text.size(), bound));
  while (at < text.size() && text[at] == '<') {
    if (text.substr(at, 4) == "<!--") {
      const std::size_t end = text.find("-->", at + 4);
      if (end == std::string_view::npos) return false;
      at = end + 3;
      continue;
    }
    std::size_t name = at + 1;
    if (name < text.size() && text[name] == '/') ++name;
    std::size_t end = name;
    while (end < text.size() && ((text[end] >= 'a' && text[end] <= 'z') || (text[end] >= 'A' && text[end] <= 'Z') ||
                                 (text[end] >= '0' && text[end] <= '9')))
      ++end;
    if (end == name || !(ClassOf(text.substr(name, end - name)) & kInline)) return false;
    char quote = 0;
    char last = 0;
    for (; end < text.size(); ++end) {
      const char c = text[end];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if ((c == '"' || c == '\'') && last == '=') {
        quote = c;
      } else if (c == '>') {
        break;
      }
      if (!IsBlank(c)) last = c;
    }
    if (end >= text.size()) return false;
    at = end + 1;
  }
  return at < text.size() && !IsBlank(text[at]);
}

}  // namespace

VornParseHTMLFile::VornParseHTMLFile(VornTHWrapper* handler) : VornParseTaggedFile(handler) {
  if (m_rules.Load(GetFieldDefinitions())) SetPathPatterns(m_rules.Patterns());
}

VornParseHTMLFile::~VornParseHTMLFile() = default;

VornSection* VornParseHTMLFile::CreateSection(std::string text) {
  auto* section = new VornHTMLSection(GetOutput(), std::move(text), GetLangPack(), IsInLink());
  if (!m_sectionMarkup.empty()) section->SetMarkup(std::move(m_sectionMarkup));
  m_sectionMarkup.clear();
  return section;
}

void VornParseHTMLFile::Echo(const std::string& text) {
  if (!IsWriting()) return;
  AddWork(text.size());
  if (m_joining) {
    // Inside a joined section: the echo is markup of its contents.
    if (text.empty()) return;
    const int at = static_cast<int>(m_pending.size());
    if (!m_pendingMarkup.empty() && m_pendingMarkup.back().at + m_pendingMarkup.back().length == at) {
      m_pendingMarkup.back().length += static_cast<int>(text.size());
    } else {
      m_pendingMarkup.push_back({at, static_cast<int>(text.size())});
    }
    m_pending += text;
    return;
  }
  GetOutput()->Write(text);
}

bool VornParseHTMLFile::InInertText() const {
  if (!m_mayBeInert) return false;
  bool foreign = false;
  for (int i = 0; i < GetOpenCount(); ++i) {
    const std::uint32_t open = GetOpenClass(i);
    if (open & kTemplate) return true;
    if (open & kForeign) foreign = true;
    if (foreign && (open & kTitle)) return true;
  }
  return false;
}

void VornParseHTMLFile::OnText(std::string& text, const VornTaggedInput& input) {
  if (InInertText()) {
    FlushPending();
    Echo(text);
    return;
  }
  const bool goesOn = !text.empty() && !IsBlank(text.back()) && input.AtMarkup();
  if (!m_joining) {
    if (!goesOn || !JoinsAhead(input.Rest(), m_maxSectionText)) {
      OnContents(text);
      return;
    }
    m_joining = true;
    m_pending = std::move(text);
    m_pendingMarkup.clear();
    m_joinStart = {GetFieldList(), GetWrite(), IsInLink(), GetUseNewLines()};
    m_pendingInLink = IsInLink() != 0;
    return;
  }
  m_pending += text;
  if (goesOn && m_pending.size() < m_maxSectionText && JoinsAhead(input.Rest(), m_maxSectionText)) return;
  FlushPending();
}

void VornParseHTMLFile::FlushPending() {
  if (!m_joining) return;
  m_joining = false;
  const SectionState now{GetFieldList(), GetWrite(), IsInLink(), GetUseNewLines()};
  SetFieldList(m_joinStart.fields);
  SetWrite(m_joinStart.write);
  SetInLink(m_pendingInLink ? 1 : 0);
  SetUseNewLines(m_joinStart.useNewLines);
  m_sectionMarkup.swap(m_pendingMarkup);
  m_pendingMarkup.clear();
  OnContents(m_pending);
  m_pending.clear();
  m_sectionMarkup.clear();
  SetFieldList(now.fields);
  SetWrite(now.write);
  SetInLink(now.inLink);
  SetUseNewLines(now.useNewLines);
}

void VornParseHTMLFile::KeepJoinedOrCut(std::size_t mark, const std::string& lowerName) {
  if (!m_joining) return;
  // (The write flag follows the fields, but for a moment after a void
  // element in a parse that does not write: the fields decide.)
  if (GetFieldList() == m_joinStart.fields) {
    if (IsInLink()) m_pendingInLink = true;
    return;
  }
  // The tag's text belongs to other fields: the word ends before the tag,
  // as at any tag, and the tag is written after the section.
  std::string markup = m_pending.substr(std::min(mark, m_pending.size()));
  m_pending.resize(std::min(mark, m_pending.size()));
  const int cut = static_cast<int>(m_pending.size());
  while (!m_pendingMarkup.empty() && m_pendingMarkup.back().at >= cut) m_pendingMarkup.pop_back();
  if (!m_pendingMarkup.empty() && m_pendingMarkup.back().at + m_pendingMarkup.back().length > cut)
    m_pendingMarkup.back().length = cut - m_pendingMarkup.back().at;
  FlushPending();
  if (!markup.empty() && GetOutput() != nullptr) GetOutput()->Write(markup);
  if (!m_nonBreaking.Contains(lowerName)) SetNewParagraph(1);
}

void VornParseHTMLFile::EchoWhiteSpace(VornTaggedInput& input) {
  // Taken even when not writing, so that it cannot turn up later.
  if (!IsWriting()) {
    input.DropWhiteSpaceCut();
    return;
  }
  const std::string white = input.GetWhiteSpaceCut();
  if (!white.empty()) Echo(white);
}

void VornParseHTMLFile::OnTextStart() {
  VornParseTaggedFile::OnTextStart();
  m_rawElement = {};
  m_rawEnded = false;
  m_rawLiteral = false;
  // A resumed parse may start inside a template: the open elements decide.
  m_mayBeInert = m_resuming;
  m_joining = false;
  m_pending.clear();
  m_pendingMarkup.clear();
  m_sectionMarkup.clear();
  if (m_rules.Load(GetFieldDefinitions())) SetPathPatterns(m_rules.Patterns());
}

int VornParseHTMLFile::AddPathPattern(std::string pattern) {
  const int n = m_rules.AddPattern(std::move(pattern));
  m_rules.Load(GetFieldDefinitions());
  SetPathPatterns(m_rules.Patterns());
  return n;
}

CVornFieldList VornParseHTMLFile::PathFields() {
  AddWork(m_rules.GetRuleCount());
  return m_rules.TagFields(GetPathMatcher());
}

CVornFieldList VornParseHTMLFile::AttributeFields(std::string_view attribute) {
  AddWork(m_rules.GetRuleCount());
  return m_rules.AttributeFields(GetPathMatcher(), attribute);
}

bool VornParseHTMLFile::IsEndOptional(std::string_view name) const {
  return (ClassOf(name) & kOptionalEnd) != 0;
}

std::uint32_t VornParseHTMLFile::ClassifyElement(std::string_view name) const { return ClassOf(name); }

void VornParseHTMLFile::CloseImpliedBy(std::uint32_t startClass) {
  int count = 0;
  const ImpliedClose* rules = ClosedBy(startClass, count);
  for (int r = 0; r < count; ++r) {
    // What lies deeper than the path's bounds is not known by name.
    if (GetDeeperCount() > 0) return;
    const ImpliedClose& rule = rules[r];
    const int open = GetOpenCount();
    for (int i = open - 1; i >= 0 && i >= open - kImpliedSearchDepth; --i) {
      AddWork(1);
      const std::uint32_t inner = GetOpenClass(i);
      if (inner & rule.targets) {
        CloseImplied(i);
        break;
      }
      if (rule.currentOnly || (inner & rule.stops)) break;
    }
  }
}

void VornParseHTMLFile::OnTag(VornTag& tag) {
  VornParseTaggedFile::OnTag(tag);
  if (IsWriting()) {
    m_echoTag.clear();
    tag.AppendText(m_echoTag);
    Echo(m_echoTag);
  }
  m_lowerName = tag.GetName();
  ToLower(m_lowerName);
  SetUseNewLines(m_newlineBreaking.Contains(m_lowerName) ? 1 : 0);
  // Inside a joined word no paragraph starts.
  if (!m_joining && !m_nonBreaking.Contains(m_lowerName)) SetNewParagraph(1);
  if (!tag.IsSelfClosed()) SetFieldList(PathFields());
}

int VornParseHTMLFile::OnEndTag(const std::string& name) {
  if (IsWriting() && !IsClosingImplied()) {
    std::string text;
    text.reserve(name.size() + 3);
    text += "</";
    text += name;
    text += '>';
    Echo(text);
  }
  SetFieldList(PathFields());
  return 1;
}

void VornParseHTMLFile::OnMarkup(VornTaggedComment& comment) {
  if (IsWriting()) Echo(comment.ToString());
}

void VornParseHTMLFile::OnRawText(const std::string& text) { Echo(text); }

int VornParseHTMLFile::ParseInput(VornInput* base) {
  auto* input = dynamic_cast<VornTaggedInput*>(base);
  if (input == nullptr) {
    m_resuming = false;  // asked for this parse only
    return 0;
  }
  m_input = input;
  const int result = ParseTagged(input);
  m_input = nullptr;
  return result;
}

void VornParseHTMLFile::ResumeAfter(std::size_t replayed, const Position& position) {
  m_replayed = replayed;
  m_resumePosition = position;
  m_resuming = true;
}

void VornParseHTMLFile::AppendResumeState(std::string& out) const {
  out += GetTagPath();
  out += '|';
  const CVornFieldList& fields = GetFieldList();
  for (int n = 0; n < 128; ++n) {
    if (fields.IsSet(n)) out += std::to_string(n) + ',';
  }
  out += '|';
  out += static_cast<char>('0' + GetWrite());
  out += static_cast<char>('0' + GetPlainWrite());
  out += static_cast<char>('0' + IsInLink());
  out += static_cast<char>('0' + (GetDeeperCount() > 0 ? 1 : 0));
  out += m_rawElement;
}

bool VornParseHTMLFile::GetResumeTags(std::vector<std::pair<std::size_t, std::size_t>>& out) const {
  out.clear();
  for (const TagSource& source : GetOpenSources()) {
    if (!source.Known()) return false;
    out.emplace_back(source.begin, source.end);
  }
  return !out.empty();
}

int VornParseHTMLFile::ParseTagged(VornTaggedInput* input) {
  OnStart();
  // A resumed parse is asked for anew each time.
  const bool resuming = m_resuming;
  m_resuming = false;
  if (DoStopParsing()) return 1;
  const std::size_t total = input->GetMainLengthLeft() + input->GetExpandedLengthLeft();
  m_inputTotal = total;
  bool replaying = resuming;
  input->EatWhiteSpace();
  while (!input->AtEOF()) {
    const std::size_t left = input->GetMainLengthLeft() + input->GetExpandedLengthLeft();
    if (replaying && total - left >= m_replayed) {
      // The replay is read: the listener sees the state it led to.
      SetPosition(m_resumePosition);
      replaying = false;
      if (m_listener != nullptr) m_listener->OnResumePoint(*this, total - left);
    }
    if (!m_rawElement.empty()) {
      ReadRawText(*input);
    } else if (!input->AtMarkup()) {
      std::string text = input->GetTextPiece(m_maxSectionText);
      EchoWhiteSpace(*input);
      AddWork(text.size());
      OnText(text, *input);
    } else {
      m_tagBegin = total - left;
      m_startTagOpened = false;
      input->MoveOn(1);
      EchoWhiteSpace(*input);
      const int result = ReadMarkup(*input);
      const std::size_t leftAfter = input->GetMainLengthLeft() + input->GetExpandedLengthLeft();
      AddWork(left - leftAfter);
      if (result < 0) continue;  // a malformed start tag, skipped
      if (result == 0) return 0;
      // A start tag whose element stays open: a point to resume at.
      // Not inside a joined section: its first runs lie before the point.
      if (m_listener != nullptr && !replaying && !m_joining && m_startTagOpened && GetOpenCount() > 0 &&
          GetDeeperCount() == 0 && input->GetExpandedLengthLeft() == 0)
        m_listener->OnResumePoint(*this, total - leftAfter);
    }
    if (DoStopParsing()) return 1;
  }
  FlushPending();
  EchoWhiteSpace(*input);
  return OnEnd();
}

void VornParseHTMLFile::ReadRawText(VornTaggedInput& input) {
  EchoWhiteSpace(input);
  bool ended = false;
  // A plain text element runs to the document's end.
  const std::string_view endName = m_rawElement == "plaintext" ? std::string_view() : m_rawElement;
  std::string text = input.GetRawTextPiece(endName, m_maxSectionText, ended, m_rawLiteral);
  AddWork(text.size());
  if (!text.empty()) {
    if (m_rawLiteral && !InInertText())
      OnContents(text);
    else
      OnRawText(text);
  }
  if (ended) {
    m_rawElement = {};
    m_rawEnded = true;
  }
}

// 1 read, 0 failure, -1 a malformed start tag that was skipped.
int VornParseHTMLFile::ReadMarkup(VornTaggedInput& input) {
  // The end tag of raw text: browsers skip whatever follows its name.
  const bool rawEnd = m_rawEnded;
  m_rawEnded = false;
  if (input.StartsWith("!--")) {
    input.MoveOn(3);
    std::unique_ptr<VornTaggedComment> comment = ReadComment(input);
    if (!comment) {
      Notify("Error whilst reading comment\n");
      return 0;
    }
    OnMarkup(*comment);
    return 1;
  }

  if (input.GetFirstChar() == '/') {
    input.MoveOn(1);
    input.EatWhiteSpace();
    std::string name = input.CutWord();
    if (IsIgnoreCase()) ToLower(name);
    const bool joined = m_joining && (ClassOf(name) & kInline);
    if (m_joining && !joined) FlushPending();
    const std::size_t mark = m_pending.size();
    if (m_endTagImmediately.Contains(name) || (ClassOf(name) & kVoid)) {
      // Nothing to close ("</br>", "</li>"), but the echo keeps it.
      if (IsWriting()) Echo("</" + name + ">");
    } else {
      if (!joined && !m_nonBreaking.Contains(name)) SetNewParagraph(1);
      if (!CloseTag(name)) return 0;
    }
    if (joined) KeepJoinedOrCut(mark, name);
    if (rawEnd || (GetOptions() & VORN_TAG_IGNORE_CLOSE_WITH_ATTRIBUTES)) input.GetUpTo('>', 0);
    const std::string next = input.CutWord();
    if (next != ">") {
      const std::string message = "End tag </" + name + " not finished; next word is " + next + ".\n";
      Notify(message.c_str());
      return 0;
    }
    return 1;
  }

  const bool read = ParseTag(input, GetOptions(), m_tag, m_tagScratch);
  // White space cut inside the tag is not the text's: the tag is written
  // back in its own form.
  input.DropWhiteSpaceCut();
  if (!read) {
    const std::string context = input.GetContext(40);
    if (context.empty()) {
      Notify("End of file inside tag; probably incomplete file.\n");
    } else {
      const std::string message = "Error in tag near '" + context + "'.\n";
      Notify(message.c_str());
    }
    input.GetUpTo('>', 1);
    return -1;
  }
  VornTag& tag = m_tag;
  const std::uint32_t startClass = ClassOf(tag.GetName());
  const bool joined = m_joining && (startClass & kInline);
  if (m_joining && !joined) FlushPending();
  const std::size_t mark = m_pending.size();
  if (GetOptions() & VORN_TAG_IGNORE_CLOSE) CloseImpliedBy(startClass);
  if (startClass & (kTemplate | kForeign)) m_mayBeInert = true;
  SetTagSource({m_tagBegin, m_inputTotal - (input.GetMainLengthLeft() + input.GetExpandedLengthLeft())});
  OnTag(tag);
  // In svg and math a title is markup like any element (OnText keeps its
  // text from the page).
  const bool foreignTitle = (startClass & kTitle) && InInertText();
  if (!tag.IsSelfClosed() && (startClass & kRawText) && !foreignTitle) {
    m_rawElement = RawTextName(tag.GetName());
    m_rawLiteral = (startClass & kLiteralText) != 0;
  }
  if (tag.IsSelfClosed() || m_endTagImmediately.Contains(tag.GetName()) || (startClass & kVoid)) {
    CloseTagQuietly(tag.GetName());
  } else {
    m_startTagOpened = true;
  }
  if (joined) KeepJoinedOrCut(mark, m_lowerName);
  return 1;
}

}  // namespace vorn::html
