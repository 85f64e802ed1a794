#include "html/html_section.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "html/html_format.h"
#include "support/text/html_entities.h"

namespace vorn::html {

namespace {

// The library's one entity table; it is only read.
const CVornEntity& Entities() {
  static const CVornEntity table;
  return table;
}

// The source text an item covers, clamped to the contents.
std::string_view Slice(const std::string& raw, const VornWord* item) {
  const int size = static_cast<int>(raw.size());
  const int start = std::clamp(item->GetStart(), 0, size);
  const int end = std::clamp(item->GetStart() + item->GetLength(), start, size);
  return std::string_view(raw).substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

// Writes items [first, last] with their runs of hits wrapped, each run's
// anchor right before its highlight start (and, inside a link, the
// anchor's end after the highlight end). White space inside a run stays
// inside it; a run ends after its last marked item. Markup inside a run
// ends the highlight (and the anchor's element) before it; the highlight
// starts again after it.
class Marker {
 public:
  // anchor: the anchor format (one number; none when empty) and what
  // follows a run after its highlight end.
  Marker(const std::string& raw, const std::vector<VornHTMLSection::Markup>& markup,
         const VornHighlightMarks& marks, LinkAnchor anchor, int& counter, std::string& out)
      : m_raw(raw), m_markup(markup), m_marks(marks), m_anchor(std::move(anchor)), m_counter(counter), m_out(out) {}

  void Items(const std::vector<VornWord*>& items, std::size_t first, std::size_t last) {
    for (std::size_t i = first; i <= last && i < items.size(); ++i) Item(items[i]);
    Close();
  }

 private:
  void Item(const VornWord* item) {
    const std::string_view text = Slice(m_raw, item);
    if (item->GetType() == VornWord::WhiteSpace) {
      if (m_open)
        m_pending.append(text);
      else
        m_out.append(text);
      return;
    }
    if (item->IsWholeMarked() || (item->IsMarked() && item->GetParts().empty())) {
      Open();
      AppendMarked(item);
      return;
    }
    Close();
    if (item->IsMarked()) {
      // Only some parts are hits: each run of marked parts is wrapped.
      for (const VornWord* part : item->GetParts()) {
        if (part->IsMarked()) {
          Open();
          AppendMarked(part);
        } else {
          Close();
          m_out.append(Slice(m_raw, part));
        }
      }
      Close();
      return;
    }
    m_out.append(text);
  }

  // The source of a hit, the highlight around its text and not its markup.
  void AppendMarked(const VornWord* item) {
    const std::string_view text = Slice(m_raw, item);
    std::size_t at = static_cast<std::size_t>(text.data() - m_raw.data());
    const std::size_t end = at + text.size();
    auto markup = std::lower_bound(m_markup.begin(), m_markup.end(), at,
                                   [](const VornHTMLSection::Markup& m, std::size_t offset) {
                                     return static_cast<std::size_t>(m.at + m.length) <= offset;
                                   });
    while (at < end) {
      const std::size_t markupAt = markup != m_markup.end() ? static_cast<std::size_t>(markup->at) : end;
      if (markupAt > at) {
        const std::size_t visibleEnd = std::min(markupAt, end);
        if (!m_lit) {
          // The anchor stands right before the first text of its run, after
          // any markup the run begins with.
          if (m_anchorDue && !m_anchor.open.empty()) AppendAnchor(m_out, m_anchor.open, m_counter);
          m_anchorOpen = m_anchorDue && !m_anchor.close.empty();
          m_anchorDue = false;
          m_out += m_marks.start;
          m_lit = true;
        }
        m_out.append(m_raw, at, visibleEnd - at);
        at = visibleEnd;
        continue;
      }
      const std::size_t markupEnd = std::min(end, static_cast<std::size_t>(markup->at + markup->length));
      EndMarks();
      m_out.append(m_raw, at, markupEnd - at);
      at = markupEnd;
      ++markup;
    }
  }

  void Open() {
    if (m_open) {
      m_out += m_pending;
      m_pending.clear();
      return;
    }
    ++m_counter;
    m_anchorDue = true;
    m_open = true;
  }

  // The highlight, and the element the anchor opened, end here.
  void EndMarks() {
    if (m_lit) m_out += m_marks.end;
    m_lit = false;
    if (m_anchorOpen) m_out += m_anchor.close;
    m_anchorOpen = false;
  }

  void Close() {
    if (m_open) {
      EndMarks();
      m_open = false;
      m_anchorDue = false;
    }
    m_out += m_pending;
    m_pending.clear();
  }

  const std::string& m_raw;
  const std::vector<VornHTMLSection::Markup>& m_markup;
  const VornHighlightMarks& m_marks;
  LinkAnchor m_anchor;
  int& m_counter;
  std::string& m_out;
  bool m_open = false;
  bool m_lit = false;         // the highlight start is written and not ended
  bool m_anchorDue = false;   // the run's anchor is still to be written
  bool m_anchorOpen = false;  // the anchor's element is open
  std::string m_pending;  // white space after the last hit of an open run
};

}  // namespace

VornHTMLSection::VornHTMLSection(VornOutput* output, std::string text, VornLangPackPtr langPack,
                                 int inLink)
    : VornSection(output, std::move(text), std::move(langPack)), m_inLink(inLink) {}

// The base copy would make plain words; copying here makes HTML words.
VornHTMLSection::VornHTMLSection(const VornSection* other, int inLink) : m_inLink(inLink) {
  if (other) CopySection(*other, 1);
}

VornHTMLSection::~VornHTMLSection() = default;

LinkAnchor VornHTMLSection::AnchorFormat(const VornHighlightMarks& marks) const {
  if (!marks.anchorsOn) return {};
  if (m_inLink) return LinkAnchorFormat(marks.anchor);
  return {marks.anchor, std::string()};
}

void VornHTMLSection::MarkContents() {
  const std::string& raw = GetRawContents();
  std::string& out = MarkedContents();
  const auto& items = GetItems();
  if (IsEmpty() || std::none_of(items.begin(), items.end(), [](const VornWord* item) { return item->IsMarked(); })) {
    // Nothing to wrap: the contents print as they are, without a copy.
    out.clear();
    SetMarked(0);
    return;
  }
  const VornHighlightMarks& marks = VornHighlightMarks::Of(GetOutput());
  int counter = GetCurrentHighlightCount();
  out.clear();
  out.reserve(raw.size() + 64);
  Marker(raw, m_markup, marks, AnchorFormat(marks), counter, out).Items(GetItems(), 0, GetItems().size() - 1);
  // Text past the last item (there is none unless the contents hold a NUL).
  const VornWord* last = GetItems().back();
  const std::size_t end = static_cast<std::size_t>(std::max(0, last->GetStart() + last->GetLength()));
  if (end < raw.size()) out.append(raw, end, std::string::npos);
  SetInitialHighlightCount(counter);
  SetMarked(1);
}

std::string VornHTMLSection::GetPartMarkContents(int firstWord, int lastWord) {
  EnsureParsed();
  if (GetWordCount() == 0) return std::string();
  firstWord = std::max(firstWord, 0);
  lastWord = std::min(lastWord, GetWordCount() - 1);
  if (firstWord > lastWord) return std::string();
  const VornHighlightMarks& marks = VornHighlightMarks::Of(GetOutput());
  int counter = firstWord;
  std::string out;
  Marker(GetRawContents(), m_markup, marks, AnchorFormat(marks), counter, out)
      .Items(GetItems(), static_cast<std::size_t>(GetWordAt(firstWord)->GetItemNumber()),
             static_cast<std::size_t>(GetWordAt(lastWord)->GetItemNumber()));
  return out;
}

VornWord* VornHTMLSection::CreateWord(const char*& cursor, VornWord::WordType& type) {
  const char* text = GetRawContents().c_str();
  // Markup right here is passed over and counted into the run's source.
  int hidden = 0;
  int markupAt = -1;  // where the next markup starts; -1: none follows
  if (!m_markup.empty()) {
    const auto offset = static_cast<int>(cursor - text);
    if (offset == 0) m_nextMarkup = 0;  // a new parse
    while (m_nextMarkup < m_markup.size() && m_markup[m_nextMarkup].at <= offset + hidden) {
      const Markup& markup = m_markup[m_nextMarkup++];
      const int skip = std::max(0, markup.at + markup.length - (offset + hidden));
      cursor += skip;
      hidden += skip;
    }
    if (m_nextMarkup < m_markup.size()) markupAt = m_markup[m_nextMarkup].at;
  }
  if (*cursor == '\0') {
    type = VornWord::Compound;
    return nullptr;
  }
  // How far a run or an entity may reach: up to the next markup.
  const char* limit = markupAt >= 0 ? text + markupAt : nullptr;
  if (*cursor == '&') {
    const char* name = cursor + 1;
    const char* semicolon = nullptr;
    for (const char* p = name; *p != '\0' && p != limit && p - name <= kMaxEntityName; ++p) {
      if (*p == ';') {
        semicolon = p;
        break;
      }
    }
    if (semicolon) {
      const VornLangPack& pack = GetLangPack();
      const std::string_view entity(name, static_cast<std::size_t>(semicolon - name));
      std::string character = Entities().IsEntity(entity, pack.IsUtf8());
      const int length = static_cast<int>(semicolon + 1 - cursor);
      if (!character.empty()) {
        // The entity takes the class of its character: "&nbsp;" separates
        // words, "&eacute;" and "&rsquo;" belong to one as the characters
        // written out do, "&lt;" is punctuation.
        const auto runType = static_cast<VornWord::WordType>(pack.WordClassAt(character.c_str(), character.c_str()));
        cursor = semicolon + 1;
        type = static_cast<VornWord::WordType>(pack.WordClassAt(text, cursor));
        return EmplaceWord(0, 0, 0, std::move(character), length + hidden, runType);
      }
      if (Entities().IsReference(entity)) {
        // A character the text cannot hold (single-byte text), or a code
        // that is no character ("&#0;"): the reference stays as written,
        // one run of punctuation, so that neither its name nor its digits
        // become words or parts of the word beside it.
        const char* begin = cursor;
        cursor = semicolon + 1;
        type = static_cast<VornWord::WordType>(pack.WordClassAt(text, cursor));
        return EmplaceWord(std::string_view(begin, static_cast<std::size_t>(length)), length + hidden,
                           VornWord::OtherChars);
      }
    }
  }
  // The pack's table directly: this loop sees every byte of every text.
  const VornLangPack& pack = GetLangPack();
  const int runClass = pack.WordClassAt(text, cursor);
  const char* begin = cursor;
  int next;
  do {
    ++cursor;
    next = pack.WordClassAt(text, cursor);
  } while (next == runClass && *cursor != '&' && cursor != limit);
  type = static_cast<VornWord::WordType>(next);
  const auto length = static_cast<int>(cursor - begin);
  return EmplaceWord(std::string_view(begin, static_cast<std::size_t>(length)), length + hidden,
                     static_cast<VornWord::WordType>(runClass));
}

VornWord* VornHTMLSection::CreateCopyWord(const VornWord& word, std::string& text, int offset) {
  text.clear();
  return CopyEncoded(word, offset, text);
}

VornWord* VornHTMLSection::CopyEncoded(const VornWord& word, int at, std::string& text) {
  VornWord copy = word;
  copy.RemoveWords();
  copy.SetStart(at);
  const std::size_t before = text.size();
  if (word.GetParts().empty()) {
    for (const char c : word.GetText()) {
      if (c == '&' || c == '<' || c == '>' || c == '"')
        text += Entities().TranslateEntity(c);
      else
        text += c;
    }
  } else {
    for (const VornWord* part : word.GetParts()) {
      const int partAt = at + static_cast<int>(text.size() - before);
      copy.AddPart(CopyEncoded(*part, partAt, text));
    }
  }
  copy.SetLength(static_cast<int>(text.size() - before));
  return NewWord(std::move(copy));
}

}  // namespace vorn::html
