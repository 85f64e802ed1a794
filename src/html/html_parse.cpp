#include "html/html_parse.h"

#include <algorithm>

#include "html/html_elements.h"
#include "html/html_section.h"
#include "html/tag.h"
#include "support/project/field_defs.h"

namespace vorn::html {

namespace {

// How far out a start tag looks for the element it ends by implication:
// the element it ends is near the innermost one in any sensible document.
constexpr int kImpliedSearchDepth = 64;

// How far a word across inline tags is looked for ahead, and the longest
// such word (the longest word the index keeps): a page of one endless word
// across tags costs a bounded look ahead per word, and each run is looked
// ahead from once.
constexpr std::size_t kJoinLookAhead = 4096;
constexpr std::size_t kMaxJoinedWord = 256;

// The white space of sections (sections.h).
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Where the markup at the start of `text` (at a "<") ends when it is a
// row of tags of inline elements and comments; npos otherwise. Quotes count
// only as attribute values. `reached` receives how far it read.
std::size_t InlineMarkupEnd(std::string_view text, std::size_t& reached) {
  std::size_t at = 0;
  reached = text.size();  // (the failures below that read to the end)
  while (at < text.size() && text[at] == '<') {
    if (text.substr(at, 4) == "<!--") {
      const std::size_t end = text.find("-->", at + 4);
      if (end == std::string_view::npos) return std::string_view::npos;
      at = end + 3;
      continue;
    }
    std::size_t name = at + 1;
    if (name < text.size() && text[name] == '/') ++name;
    std::size_t end = name;
    while (end < text.size() && ((text[end] >= 'a' && text[end] <= 'z') || (text[end] >= 'A' && text[end] <= 'Z') ||
                                 (text[end] >= '0' && text[end] <= '9')))
      ++end;
    if (end == name || !(ClassOf(text.substr(name, end - name)) & kInline)) {
      reached = end;
      return std::string_view::npos;
    }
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
    if (end >= text.size()) return std::string_view::npos;
    at = end + 1;
  }
  reached = at;
  return at;
}

// The rest of a word that goes on across inline tags at the start of
// `text` (at a "<"): the text runs after such tags up to the first white
// space or other tag, appended to `word` (each run's start noted). False,
// and nothing appended, when no text without white space follows the tags.
// Looks no further than `bound` bytes; `looked` receives how far it looked.
bool JoinedAhead(std::string_view text, std::size_t bound, JoinedWord& word, std::size_t& looked) {
  text = text.substr(0, std::min(text.size(), bound));
  looked = 0;
  bool found = false;
  for (;;) {
    std::size_t reached = 0;
    const std::size_t markupEnd = InlineMarkupEnd(text, reached);
    looked += reached;
    if (markupEnd == std::string_view::npos || markupEnd >= text.size() || IsBlank(text[markupEnd])) return found;
    text.remove_prefix(markupEnd);
    std::size_t end = 0;
    while (end < text.size() && !IsBlank(text[end]) && !(text[end] == '<' && StartsMarkup(text.substr(end)))) ++end;
    looked += end;
    word.runs.push_back(word.text.size());
    word.text.append(text.substr(0, end));
    found = true;
    // The word ends at white space, or at the end of what is looked at.
    if (end >= text.size() || text[end] != '<') return true;
    text.remove_prefix(end);
  }
}

}  // namespace

VornParseHTMLFile::VornParseHTMLFile(VornTHWrapper* handler) : VornParseTaggedFile(handler) {
  if (m_rules.Load(GetFieldDefinitions())) SetPathPatterns(m_rules.Patterns());
}

VornParseHTMLFile::~VornParseHTMLFile() = default;

VornSection* VornParseHTMLFile::CreateSection(std::string text) {
  auto* section = new VornHTMLSection(GetOutput(), std::move(text), GetLangPack(), IsInLink());
  for (VornHTMLSection::JoinedShare& share : m_shares) section->AddJoinedShare(std::move(share));
  m_shares.clear();
  return section;
}

void VornParseHTMLFile::Echo(const std::string& text) {
  if (!IsWriting()) return;
  AddWork(text.size());
  GetOutput()->Write(text);
}

std::size_t VornParseHTMLFile::RunsWithLetters(const JoinedWord& word) const {
  const VornLangPack& pack = GetLangPack() ? *GetLangPack() : *VornLangPack::GetDefault();
  const char* text = word.text.c_str();
  std::size_t count = 0;
  for (std::size_t i = 0; i < word.runs.size(); ++i) {
    const std::size_t end = i + 1 < word.runs.size() ? word.runs[i + 1] : word.text.size();
    for (std::size_t at = word.runs[i]; at < end; ++at) {
      if (pack.WordClassAt(text, text + at) == VornWord::WordChars) {
        ++count;
        break;
      }
    }
  }
  return count;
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
    m_joined.Clear();
    m_chainLeft = 0;
    m_chain.reset();
    m_shares.clear();
    Echo(text);
    return;
  }
  // The word found ahead at a run before goes on into this run: at its
  // second run it is the page's word in the fields it began in, unless a
  // tag between moved the text into others.
  const bool continues = m_chainLeft > 0;
  if (continues) --m_chainLeft;
  if (continues && !m_joined.Empty() && GetFieldList() == m_joinFields) OnJoinedWord(m_joined, m_joinFields);
  m_joined.Clear();
  // A highlighting parse hands each section its shares of such words, so
  // that a hit on one is marked (VornHTMLSection::MarkJoinedWords).
  const bool shares = GetHighlightWrapper() != nullptr;
  if (continues && m_chain) {
    ++m_chainRun;
    if (shares) m_shares.push_back({m_chain, m_chainRun, 0});
  }
  if (!continues || m_chainLeft == 0) m_chain.reset();
  if (!text.empty() && !IsBlank(text.back()) && input.AtMarkup()) {
    const std::size_t blank = text.find_last_of(" \t\n\v\f\r");
    // A run inside such a word (no white space in it) starts none of its
    // own, nor looks ahead again: the word was taken whole at its first
    // run, and the runs it goes on into are counted.
    if (!(continues && blank == std::string::npos)) {
      m_joined.runs.push_back(0);
      m_joined.text.assign(text, blank == std::string::npos ? 0 : blank + 1);
      std::size_t looked = 0;
      if (JoinedAhead(input.Rest(), std::min(m_maxSectionText, kJoinLookAhead), m_joined, looked)) {
        m_chainLeft = m_joined.runs.size() - 1;
      }
      AddWork(looked);
      // A word longer than any the index keeps is not one; nor does a word
      // whose letters and digits stand in one run add anything to that run's
      // words ("<code>x</code>," or "(<code>x</code>)" is "x").
      if (m_chainLeft == 0 || m_joined.text.size() > kMaxJoinedWord || RunsWithLetters(m_joined) < 2)
        m_joined.Clear();
      if (!m_joined.Empty()) {
        m_joinFields = GetFieldList();
        if (shares) {
          m_chain = std::make_shared<const JoinedWord>(m_joined);
          m_chainRun = 0;
          m_shares.push_back({m_chain, 0, blank == std::string::npos ? 0 : blank + 1});
        }
      }
    }
  }
  OnContents(text);
  m_shares.clear();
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
  m_joined.Clear();
  m_chainLeft = 0;
  m_chain.reset();
  m_shares.clear();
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
      // A start tag whose element stays open: a point to resume at; never
      // inside a word across inline tags (a parse resumed there would not
      // know the word its runs go on).
      if (m_listener != nullptr && !replaying && m_startTagOpened && GetOpenCount() > 0 && GetDeeperCount() == 0 &&
          input->GetExpandedLengthLeft() == 0 && m_chainLeft == 0)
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
  return 1;
}

}  // namespace vorn::html
