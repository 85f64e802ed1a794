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

// The index forms (stripped, mapped through the section's pack) of a
// section's real words and of their pieces, appended to `out`.
void AppendIndexForms(VornSection& section, std::vector<std::string>& out) {
  if (section.IsEmpty()) return;  // (which parses it)
  const VornLangPack& pack = section.GetLangPack();
  for (const VornWord* word : section.GetWords()) {
    out.push_back(word->GetStriptWord());
    pack.ToIndex(out.back());
    ForEachWordPiece(*word, [&](int first, int last) {
      std::string& piece = out.emplace_back();
      AppendWordPiece(*word, first, last, piece);
      pack.ToIndex(piece);
    });
  }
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
// inside it; a run ends after its last marked item.
class Marker {
 public:
  // anchor: the anchor format (one number; none when empty) and what
  // follows a run after its highlight end.
  Marker(const std::string& raw, const VornHighlightMarks& marks, LinkAnchor anchor, int& counter,
         std::string& out)
      : m_raw(raw), m_marks(marks), m_anchor(std::move(anchor)), m_counter(counter), m_out(out) {}

  void Items(const std::vector<VornWord*>& items, std::size_t first, std::size_t last) {
    for (std::size_t i = first; i <= last && i < items.size(); ++i) {
      Item(items[i], i < last && i + 1 < items.size() ? items[i + 1] : nullptr);
    }
    Close();
  }

 private:
  // The item begins with the continuation of a hit before it (a word a
  // page shows across markup, joined into one text in a passage).
  static bool StartsContinued(const VornWord* item) {
    if (item == nullptr) return false;
    if (item->GetParts().empty()) return item->IsContinuedMark();
    return item->GetParts().front()->IsContinuedMark();
  }

  // next: the item after it, or null.
  void Item(const VornWord* item, const VornWord* next) {
    const std::string_view text = Slice(m_raw, item);
    if (item->GetType() == VornWord::WhiteSpace) {
      if (m_open)
        m_pending.append(text);
      else
        m_out.append(text);
      return;
    }
    if (item->IsWholeMarked() || (item->IsMarked() && item->GetParts().empty())) {
      Open(item->IsContinuedMark());
      m_out.append(text);
      return;
    }
    // A run goes on into a compound word, or out of one, only where a hit
    // across markup goes on.
    if (!StartsContinued(item)) Close();
    if (item->IsMarked()) {
      // Only some parts are hits: each run of marked parts is wrapped.
      for (const VornWord* part : item->GetParts()) {
        if (part->IsMarked())
          Open(part->IsContinuedMark());
        else
          Close();
        m_out.append(Slice(m_raw, part));
      }
      if (!(item->GetParts().back()->IsMarked() && StartsContinued(next))) Close();
      return;
    }
    m_out.append(text);
  }

  // continued: the run goes on a hit that an earlier section began and
  // numbered, so it takes no anchor and no number of its own.
  void Open(bool continued) {
    if (m_open) {
      m_out += m_pending;
      m_pending.clear();
      return;
    }
    m_anchored = !continued;
    if (m_anchored) {
      ++m_counter;
      if (!m_anchor.open.empty()) AppendAnchor(m_out, m_anchor.open, m_counter);
    }
    m_out += m_marks.start;
    m_open = true;
  }

  void Close() {
    if (m_open) {
      m_out += m_marks.end;
      if (m_anchored) m_out += m_anchor.close;
      m_open = false;
    }
    m_out += m_pending;
    m_pending.clear();
  }

  const std::string& m_raw;
  const VornHighlightMarks& m_marks;
  LinkAnchor m_anchor;
  int& m_counter;
  std::string& m_out;
  bool m_open = false;
  bool m_anchored = false;  // the open run wrote an anchor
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

const std::vector<JoinedWord::Found>& JoinedWord::Findable(const VornLangPackPtr& pack) const {
  if (m_found) return m_findable;
  m_found = true;
  // The runs' own words are found in their own sections.
  std::vector<std::string> known;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const std::size_t end = i + 1 < runs.size() ? runs[i + 1] : text.size();
    VornHTMLSection run(nullptr, text.substr(runs[i], end - runs[i]), pack, 0);
    AppendIndexForms(run, known);
  }
  VornHTMLSection whole(nullptr, text, pack, 0);
  if (whole.IsEmpty()) return m_findable;
  std::string form;
  auto add = [&](const VornWord& first, const VornWord& last) {
    if (std::find(known.begin(), known.end(), form) != known.end()) return;
    m_findable.push_back({form, first.GetStart(), last.GetStart() + last.GetLength()});
  };
  for (const VornWord* w : whole.GetWords()) {
    form = w->GetStriptWord();
    whole.GetLangPack().ToIndex(form);
    const auto& parts = w->GetParts();
    const auto firstReal = std::find_if(parts.begin(), parts.end(), [](const VornWord* p) { return p->IsRealWord(); });
    if (firstReal == parts.end()) {
      add(*w, *w);
    } else {
      const auto lastReal = std::find_if(parts.rbegin(), parts.rend(), [](const VornWord* p) { return p->IsRealWord(); });
      add(**firstReal, **lastReal);
    }
    ForEachWordPiece(*w, [&](int first, int last) {
      form.clear();
      AppendWordPiece(*w, first, last, form);
      whole.GetLangPack().ToIndex(form);
      add(*parts[static_cast<std::size_t>(first)], *parts[static_cast<std::size_t>(last)]);
    });
  }
  return m_findable;
}

void VornHTMLSection::MarkJoinedWords(const std::function<bool(const std::string&)>& matches) {
  if (m_joined.empty()) return;
  EnsureParsed();
  for (const JoinedShare& share : m_joined) {
    const JoinedWord& word = *share.word;
    if (share.run >= word.runs.size()) continue;
    const int runStart = static_cast<int>(word.runs[share.run]);
    const int runEnd =
        static_cast<int>(share.run + 1 < word.runs.size() ? word.runs[share.run + 1] : word.text.size());
    // Where the word's text lies in this section's contents.
    const int shift = static_cast<int>(share.at) - runStart;
    for (const JoinedWord::Found& found : word.Findable(GetLangPackPtr())) {
      const int low = std::max(found.from, runStart);
      const int high = std::min(found.to, runEnd);
      if (low >= high || !matches(found.form)) continue;
      // The share of a hit that began in an earlier section goes on it.
      const bool continued = found.from < runStart;
      if (found.to > runEnd) m_hitGoesOn = true;
      auto leaf = [&](VornWord* item) {
        if (item->GetType() == VornWord::WhiteSpace) return;
        if (item->GetStart() + item->GetLength() <= low + shift || item->GetStart() >= high + shift) return;
        if (continued)
          item->MarkContinued();
        else
          item->Mark();
      };
      for (VornWord* item : GetItems()) {
        if (item->GetParts().empty()) {
          leaf(item);
        } else {
          for (VornWord* part : item->GetParts()) leaf(part);
        }
      }
    }
  }
}

void VornHTMLSection::AppendJoinedForms(std::vector<std::string>& forms) const {
  for (const JoinedShare& share : m_joined) {
    if (share.run != 0) continue;  // counted where the word begins
    for (const JoinedWord::Found& found : share.word->Findable(GetLangPackPtr())) forms.push_back(found.form);
  }
}

LinkAnchor VornHTMLSection::AnchorFormat(const VornHighlightMarks& marks) const {
  if (!marks.anchorsOn) return {};
  if (m_inLink) return LinkAnchorFormat(marks.anchor);
  return {marks.anchor, std::string()};
}

void VornHTMLSection::MarkContents() {
  EnsureParsed();
  const std::string& raw = GetRawContents();
  std::string& out = MarkedContents();
  const auto& items = GetItems();
  // (A section without words of its own may hold part of a hit across
  // tags.)
  if (items.empty() || std::none_of(items.begin(), items.end(), [](const VornWord* item) { return item->IsMarked(); })) {
    // Nothing to wrap: the contents print as they are, without a copy.
    out.clear();
    SetMarked(0);
    return;
  }
  const VornHighlightMarks& marks = VornHighlightMarks::Of(GetOutput());
  int counter = GetCurrentHighlightCount();
  out.clear();
  out.reserve(raw.size() + 64);
  Marker(raw, marks, AnchorFormat(marks), counter, out).Items(GetItems(), 0, GetItems().size() - 1);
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
  Marker(GetRawContents(), marks, AnchorFormat(marks), counter, out)
      .Items(GetItems(), static_cast<std::size_t>(GetWordAt(firstWord)->GetItemNumber()),
             static_cast<std::size_t>(GetWordAt(lastWord)->GetItemNumber()));
  return out;
}

VornWord* VornHTMLSection::CreateWord(const char*& cursor, VornWord::WordType& type) {
  if (*cursor == '\0') {
    type = VornWord::Compound;
    return nullptr;
  }
  if (*cursor == '&') {
    const char* name = cursor + 1;
    const char* semicolon = nullptr;
    for (const char* p = name; *p != '\0' && p - name <= kMaxEntityName; ++p) {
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
        type = static_cast<VornWord::WordType>(pack.WordClassAt(GetRawContents().c_str(), cursor));
        return EmplaceWord(0, 0, 0, std::move(character), length, runType);
      }
      if (Entities().IsReference(entity)) {
        // A character the text cannot hold (single-byte text), or a code
        // that is no character ("&#0;"): the reference stays as written,
        // one run of punctuation, so that neither its name nor its digits
        // become words or parts of the word beside it.
        const char* begin = cursor;
        cursor = semicolon + 1;
        type = static_cast<VornWord::WordType>(pack.WordClassAt(GetRawContents().c_str(), cursor));
        return EmplaceWord(std::string_view(begin, static_cast<std::size_t>(length)), length, VornWord::OtherChars);
      }
    }
  }
  // The pack's table directly: this loop sees every byte of every text.
  const VornLangPack& pack = GetLangPack();
  const char* text = GetRawContents().c_str();
  const int runClass = pack.WordClassAt(text, cursor);
  const char* begin = cursor;
  int next;
  do {
    ++cursor;
    next = pack.WordClassAt(text, cursor);
  } while (next == runClass && *cursor != '&');
  type = static_cast<VornWord::WordType>(next);
  const auto length = static_cast<int>(cursor - begin);
  return EmplaceWord(std::string_view(begin, static_cast<std::size_t>(length)), length,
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
