#include "html/html_parse.h"

#include "html/html_elements.h"
#include "html/html_section.h"
#include "support/project/field_defs.h"

namespace vorn::html {

namespace {

// How far out a start tag looks for the element it ends by implication:
// the element it ends is near the innermost one in any sensible document.
constexpr int kImpliedSearchDepth = 64;

// The lower-case name of a raw-text element (class kRawText): the name its
// end tag is looked for by.
std::string_view RawTextName(std::string_view name) {
  for (const std::string_view raw : {std::string_view("script"), std::string_view("style")}) {
    if (name.size() == raw.size() && StartsWithTagName(name, raw)) return raw;
  }
  return {};
}

}  // namespace

VornParseHTMLFile::VornParseHTMLFile(VornTHWrapper* handler) : VornParseTaggedFile(handler) {
  if (m_rules.Load(GetFieldDefinitions())) SetPathPatterns(m_rules.Patterns());
}

VornParseHTMLFile::~VornParseHTMLFile() = default;

VornSection* VornParseHTMLFile::CreateSection(std::string text) {
  return new VornHTMLSection(GetOutput(), std::move(text), GetLangPack(), IsInLink());
}

void VornParseHTMLFile::Echo(const std::string& text) {
  if (!IsWriting()) return;
  AddWork(text.size());
  GetOutput()->Write(text);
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
  if (!m_nonBreaking.Contains(m_lowerName)) SetNewParagraph(1);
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
    } else if (input->GetFirstChar() != '<') {
      std::string text = input->GetTextPiece(m_maxSectionText);
      EchoWhiteSpace(*input);
      AddWork(text.size());
      OnContents(text);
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
      if (m_listener != nullptr && !replaying && m_startTagOpened && GetOpenCount() > 0 && GetDeeperCount() == 0 &&
          input->GetExpandedLengthLeft() == 0)
        m_listener->OnResumePoint(*this, total - leftAfter);
    }
    if (DoStopParsing()) return 1;
  }
  EchoWhiteSpace(*input);
  return OnEnd();
}

void VornParseHTMLFile::ReadRawText(VornTaggedInput& input) {
  EchoWhiteSpace(input);
  bool ended = false;
  const std::string text = input.GetRawTextPiece(m_rawElement, m_maxSectionText, ended);
  AddWork(text.size());
  if (!text.empty()) OnRawText(text);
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
    if (m_endTagImmediately.Contains(name) || (ClassOf(name) & kVoid)) {
      // Nothing to close ("</br>", "</li>"), but the echo keeps it.
      if (IsWriting()) Echo("</" + name + ">");
    } else {
      if (!m_nonBreaking.Contains(name)) SetNewParagraph(1);
      if (!CloseTag(name)) return 0;
    }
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
  if (GetOptions() & VORN_TAG_IGNORE_CLOSE) CloseImpliedBy(startClass);
  SetTagSource({m_tagBegin, m_inputTotal - (input.GetMainLengthLeft() + input.GetExpandedLengthLeft())});
  OnTag(tag);
  if (!tag.IsSelfClosed() && (startClass & kRawText)) m_rawElement = RawTextName(tag.GetName());
  if (tag.IsSelfClosed() || m_endTagImmediately.Contains(tag.GetName()) || (startClass & kVoid)) {
    CloseTagQuietly(tag.GetName());
  } else {
    m_startTagOpened = true;
  }
  return 1;
}

}  // namespace vorn::html
