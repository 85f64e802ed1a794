/*
 * Turns the sections of a document into calls on the indexing sink. OnDocumentStart opens a text,
 * IndexSection sends the words and the sentence and paragraph breaks, and OnDocumentEnd sends what
 * could not go earlier: the sort key, the entries, the title and the stored text. IndexSection
 * gathers sort values, entries and title pieces even when no sink is set, so they stay in the
 * members until the document ends or the next one starts. The field definitions decide where each
 * word goes, and m_indexed, m_word, m_part and m_pieces are scratch storage overwritten from call
 * to call.
 */
#include "support/handler/parse_index.h"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/project/doc_dictionary.h"
#include "support/handler/doc_handler.h"
#include "support/project/field_defs.h"
#include "interfaces/indexing_wrapper.h"
#include "support/project/ini_worker.h"
#include "support/handler/parse_output.h"
#include "support/project/project_cfg.h"
#include "support/text/sections.h"

namespace {

// Sort and entry texts are taken at least this long, whatever the key size.
constexpr int kMinSortTextLength = 512;
// Words whose section has no field to index them go to the sink's virtual field, with this as
// their rule.
constexpr uint32_t kVirtualFieldFlags = FIELDRULE_PROXIMITY;
// Closes each field's piece in the joined sort key; AddToSort drops this character from text
// values so that it cannot occur inside a piece.
constexpr char kSortPieceEnd = '\x13';

// The loop has no step of its own: GetNextFieldno moves pos on, and 0 ends the walk.
template <typename Visit>
void ForEachField(const CVornFieldList& list, Visit visit) {
  for (int pos = list.GetStartPosition(); pos != 0;) visit(list.GetNextFieldno(pos));
}

// The text shown for a bad number: 12 characters and "..." at most.
std::string Shorten(const std::string& text) {
  // Twelve characters pass unchanged; thirteen are cut to twelve plus the dots, so the result is
  // then 15 long.
  return text.size() >= 13 ? text.substr(0, 12) + "..." : text;
}

// Line breaks do not count as blank here: AddToSort tests for them itself, and AddEntryString has
// already turned them into spaces.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string VornDictionaryRefusal(const std::string& documentPath, uint32_t textNo) {
  return "Cannot record document '" + documentPath + "' (text " + std::to_string(textNo) +
         ") in the document dictionary\n";
}

int VornReadMaxAltSortKeySize(const std::string& fieldDefinitionPath) {
  if (fieldDefinitionPath.empty()) return VORN_DEFAULT_ALT_SORT_KEY_SIZE;
  INIWorker worker(fieldDefinitionPath, 0);
  worker.SetSection("General");
  int size = VORN_DEFAULT_ALT_SORT_KEY_SIZE;
  worker.GetNum("MaxAltSortKeySize", size, VORN_DEFAULT_ALT_SORT_KEY_SIZE);
  // Zero and negative sizes give the default, not the nearest valid size. AddToSort converts the
  // size to an unsigned width, where a negative one would become huge.
  if (size < 1) return VORN_DEFAULT_ALT_SORT_KEY_SIZE;
  return std::min(size, VORN_MAX_ALT_SORT_KEY_SIZE);
}

// The definitions and the key size are taken once, here, so a later change of the handler's
// settings does not reach this object. Without a handler there are no field rules, and words go to
// the virtual field.
VornIndex::VornIndex(VornTHWrapper* handler, int documentType) : m_documentType(documentType) {
  if (handler == nullptr) return;
  m_ini = handler->GetINI();
  if (const CVornFileCFG* cfg = handler->GetCFG()) {
    // A dynamic index keeps no document text: OnDocumentStart then skips addtext_newtext and
    // OnDocumentEnd skips addtext.
    m_storeTexts = cfg->IsDynamicIndex() ? 0 : 1;
    m_maxSortKeySize = VornReadMaxAltSortKeySize(cfg->GetFileINI());
  }
}

VornIndex::~VornIndex() = default;

void VornIndex::Message(uint32_t level, const char* format, ...) {
  VornIndexingWrapper* sink = GetIndexingWrapper();
  if (sink == nullptr) return;
  va_list args;
  va_start(args, format);
  // The measuring pass uses up its argument list, so it works on a copy and leaves args for the
  // pass that writes.
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  // The extra byte lets vsnprintf put its terminator on the string's own closing NUL. If measuring
  // failed, the message goes out empty.
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  sink->AddMessage(text.c_str(), level);
}

// The result points into buffer and holds until the buffer is used again, so a caller that needs
// two mapped words at once must pass two buffers.
const char* VornIndex::MapWord(const VornLangPack& pack, const VornWord& word, std::string& buffer) {
  // As VornWord::GetStriptWord, into a reused buffer: this runs for every
  // word of every document.
  const auto& parts = word.GetParts();
  // A compound is trimmed to the span from its first to its last real word, keeping whatever lies
  // between. With the parts "(", "a", "-", "b", ")", of which just a and b are real words, the
  // result is "a-b".
  if (word.GetType() != VornWord::Compound || parts.empty()) {
    buffer.assign(word.GetText());
  } else {
    auto first = std::find_if(parts.begin(), parts.end(), [](const VornWord* p) { return p->IsRealWord(); });
    if (first == parts.end()) {
      buffer.assign(word.GetText());
    } else {
      // The search runs backwards, so last.base() is the position just after the last real word,
      // which makes it the end of the copy loop.
      auto last = std::find_if(parts.rbegin(), parts.rend(), [](const VornWord* p) { return p->IsRealWord(); });
      buffer.clear();
      for (auto it = first; it != last.base(); ++it) buffer += (*it)->GetText();
    }
  }
  pack.ToIndex(buffer.data(), buffer.size());
  return buffer.c_str();
}

// Fills the front of m_pieces and returns how many are valid. The vector does not shrink, so that
// its strings keep their memory; elements past the count are left over from earlier words and must
// not be read.
std::size_t VornIndex::MapPieces(const VornLangPack& pack, const VornWord& word) {
  std::size_t count = 0;
  ForEachWordPiece(word, [&](int first, int last) {
    if (count == m_pieces.size()) m_pieces.emplace_back();
    std::string& piece = m_pieces[count++];
    piece.clear();
    AppendWordPiece(word, first, last, piece);
    pack.ToIndex(piece.data(), piece.size());
  });
  return count;
}

// Fills m_indexed with the fields that take words. False means that one of the fields is an entry
// field, whose words do not belong to the document. True with an empty list means the virtual
// field.
bool VornIndex::FindIndexed(const CVornFieldList& fields) {
  m_indexed.clear();
  if (m_ini == nullptr) return true;
  bool entry = false;
  ForEachField(m_ini->ExpandFieldList(fields), [&](int field) {
    const uint32_t flags = m_ini->GetFieldRule(field);
    if (flags & FIELDRULE_ENTRY) entry = true;
    if (flags & FIELDRULE_EXPRESSIONS) m_indexed.push_back({field, flags});
  });
  return !entry;
}

void VornIndex::IndexExtraWords(const std::vector<std::string>& words, const CVornFieldList& fields) {
  VornIndexingWrapper* sink = GetIndexingWrapper();
  if (sink == nullptr || words.empty() || !FindIndexed(fields)) return;
  const int virtualField = static_cast<int>(sink->GetVirtualField());
  for (auto word = words.begin(); word != words.end(); ++word) {
    // Looks for an equal word earlier in the list: of "a", "b", "a" the third is skipped.
    if (std::find(words.begin(), word, *word) != word) continue;  // sent already
    if (m_indexed.empty()) {
      sink->doword_addword(word->c_str(), virtualField, kVirtualFieldFlags | VornIndexingWrapper::kExtraValue, 1);
      continue;
    }
    for (const IndexedField& target : m_indexed) {
      // A list holding nothing but NOINDEX fields sends no words at all; it does not fall back to
      // the virtual field as an empty list does.
      if (target.flags & FIELDRULE_NOINDEX) continue;
      sink->doword_addword(word->c_str(), target.field, target.flags | VornIndexingWrapper::kExtraValue, 1);
    }
  }
}

// The sort values are emptied but their slots stay, and m_sortSlots is left alone, so the layout
// of the sort key carries over from document to document.
void VornIndex::ClearDocumentValues() {
  m_oncePerDocument.Clear();
  m_lastParagraph = 0;
  m_lastSentence = 0;
  // A document that failed half-way must not hand its values to the next.
  for (std::string& value : m_sortValues) value.clear();
  m_entries.clear();
  m_title.Clear();
}

// Gives 0 when the dictionary refuses the path. The document is open in the sink even then, and
// the counter moves on, so the caller decides whether to continue.
int VornIndex::OnDocumentStart(const std::string& documentPath) {
  ClearDocumentValues();
  int recorded = 1;
  if (VornIndexingWrapper* sink = GetIndexingWrapper()) {
    sink->newtxtno(0);
    if (m_storeTexts) sink->addtext_newtext();
    sink->fulllist_newtext();
    if (CVornFileDict* dictionary = sink->GetDocDictionary()) {
      if (!dictionary->PutFileName(static_cast<char>(m_documentType), static_cast<short>(m_documentCounter),
                                   documentPath.c_str())) {
        sink->AddMessage(VornDictionaryRefusal(documentPath, sink->GetTextNumber()).c_str(), 3);
        recorded = 0;
      }
    }
  }
  m_inDocument = 1;
  ++m_documentCounter;
  return recorded;
}

void VornIndex::IndexSection(VornSection* section, const CVornFieldList& fields, int repeat, int addToTitle) {
  if (section == nullptr) return;
  // The title takes the fields as given; the rules below work on the expanded list.
  if (addToTitle && m_ini != nullptr) ForEachField(fields, [&](int field) { m_title.Add(*m_ini, field, section); });
  const CVornFieldList expanded = m_ini != nullptr ? m_ini->ExpandFieldList(fields) : fields;
  const bool hasWords = !section->IsEmpty();

  std::string text;
  if (m_ini != nullptr) {
    bool needText = false;
    ForEachField(expanded, [&](int field) {
      if (m_ini->GetFieldRule(field) & (FIELDRULE_ALTSORT | FIELDRULE_ENTRY)) needText = true;
    });
    // Fetched once for all fields, and just when one of them needs it. It may be longer than a
    // sort key, as AddToSort does its own cutting.
    if (needText) text = section->GetTextContents(std::max(m_maxSortKeySize, kMinSortTextLength));
  }

  // Built here and not through FindIndexed, because the same pass collects sort values and
  // entries.
  m_indexed.clear();
  bool entrySection = false;
  if (m_ini != nullptr) {
    ForEachField(expanded, [&](int field) {
      const uint32_t flags = m_ini->GetFieldRule(field);
      if (flags & FIELDRULE_ALTSORT) AddToSort(field, m_ini->GetField(field), text);
      if (flags & FIELDRULE_ENTRY) {
        AddEntryString(field, text);
        // TreatEntries indexes these words under the entry's own number, so they must not be sent
        // as words of the document too.
        entrySection = true;
      }
      if (flags & FIELDRULE_EXPRESSIONS) m_indexed.push_back({field, flags});
      if ((flags & FIELDRULE_INDEX_ONCE) && hasWords) m_oncePerDocument.Set(field);
    });
  }

  VornIndexingWrapper* sink = GetIndexingWrapper();
  if (sink == nullptr) return;

  const int paragraphAt = section->GetParagraphPosition();
  const int sentenceAt = section->GetSentencePosition();
  // Breaks between sections are sent before the test for words, so an empty section or an entry
  // still moves the numbers on. A jump of several paragraphs makes a single call, and a new
  // paragraph takes its sentence number along, so no sentence call follows.
  if (m_lastParagraph < paragraphAt) {
    sink->fulllist_newparagraph();
    m_lastParagraph = paragraphAt;
    m_lastSentence = sentenceAt;
  } else if (m_lastSentence < sentenceAt) {
    sink->fulllist_newsentence();
    m_lastSentence = sentenceAt;
  }
  if (!hasWords || entrySection) return;

  // A word's sentence and paragraph numbers are the section's positions
  // plus the ends at or before the word; the ends are in word order, so
  // one pass counts them.
  const std::vector<int>& sentenceEnds = section->GetSentenceEnds();
  const std::vector<int>& paragraphEnds = section->GetParagraphEnds();
  std::size_t sentenceEndsSeen = 0;
  std::size_t paragraphEndsSeen = 0;
  const VornLangPack& pack = section->GetLangPack();
  const int virtualField = static_cast<int>(sink->GetVirtualField());
  int index = 0;
  // An end is the index of the first word after the break. With a sentence end at 3, words 0 to 2
  // keep the section's sentence number and word 3 gets the next one.
  for (const VornWord* word : section->GetWords()) {
    while (sentenceEndsSeen < sentenceEnds.size() && sentenceEnds[sentenceEndsSeen] <= index) ++sentenceEndsSeen;
    while (paragraphEndsSeen < paragraphEnds.size() && paragraphEnds[paragraphEndsSeen] <= index)
      ++paragraphEndsSeen;
    ++index;
    const int paragraph = paragraphAt + static_cast<int>(paragraphEndsSeen);
    const int sentence = sentenceAt + static_cast<int>(sentenceEndsSeen);
    if (paragraph > m_lastParagraph) {
      sink->fulllist_newparagraph();
      m_lastParagraph = paragraph;
      m_lastSentence = sentence;
    } else if (sentence > m_lastSentence) {
      sink->fulllist_newsentence();
      m_lastSentence = sentence;
    }

    const char* mapped = MapWord(pack, *word, m_word);
    // The pieces a bracket, '=', ',' or ';' separates take the word's
    // position, as its parts do.
    const std::size_t pieces = MapPieces(pack, *word);
    if (m_indexed.empty()) {
      sink->doword_addword(mapped, virtualField, kVirtualFieldFlags, 0);
      for (std::size_t i = 0; i < pieces; ++i) {
        sink->doword_addword(m_pieces[i].c_str(), virtualField, kVirtualFieldFlags | VornIndexingWrapper::kExtraValue,
                             1);
      }
      continue;
    }
    // The caller's repeat goes with the first field that really takes the word; later fields,
    // pieces and parts pass 1. With repeat 0 and fields 4 (NOINDEX), 5 and 7, field 5 gets 0 and
    // field 7 gets 1.
    bool first = true;
    for (const IndexedField& target : m_indexed) {
      if (target.flags & FIELDRULE_NOINDEX) continue;
      sink->doword_addword(mapped, target.field, target.flags, first ? repeat : 1);
      first = false;
      for (std::size_t i = 0; i < pieces; ++i) {
        sink->doword_addword(m_pieces[i].c_str(), target.field, target.flags | VornIndexingWrapper::kExtraValue, 1);
      }
      if (word->GetType() == VornWord::Compound && (target.flags & FIELDRULE_BREAKWORDS)) {
        for (const VornWord* part : word->GetParts()) {
          if (!part->IsRealWord()) continue;
          // Needs its own buffer: mapped points into m_word and is still used for the remaining
          // fields.
          sink->doword_addword(MapWord(pack, *part, m_part), target.field, target.flags, 1);
        }
      }
    }
  }

  if (!m_indexed.empty()) {
    const std::string expression = section->MakeExpression();
    // NOINDEX is not tested here, so such a field gets the expression though it takes no words.
    for (const IndexedField& target : m_indexed) {
      sink->doword_addword(expression.c_str(), target.field,
                           (target.flags & ~FIELDRULE_PROXIMITY) | VornIndexingWrapper::kExpressionValue, 1);
    }
  }
}

void VornIndex::OnDocumentEnd(VornOutput* output, const VornLangPackPtr& langPack) {
  VornIndexingWrapper* sink = GetIndexingWrapper();
  // Once a sort field has been seen, each later document gets a key, even one without any sort
  // value. With three slots and a value "ab" for field 1, the key is an end mark, "ab" and two
  // more end marks.
  if (m_sortSlots > 0) {
    // Every slot up to the highest ever seen is present, so a piece's place
    // names its field.
    m_sortKeys.clear();
    for (int slot = 0; slot < m_sortSlots; ++slot) {
      if (static_cast<std::size_t>(slot) < m_sortValues.size()) m_sortKeys += m_sortValues[slot];
      m_sortKeys += kSortPieceEnd;
    }
    if (sink != nullptr) sink->makesort_addkey(m_sortKeys.c_str());
    for (std::string& value : m_sortValues) value.clear();
  }
  // Comes after the document's own words, because each entry starts a new text in the full list.
  TreatEntries(output, langPack);
  if (sink != nullptr) {
    const std::string title = m_ini != nullptr ? m_title.Make(*m_ini) : std::string();
    sink->addhead(title.c_str(), static_cast<int>(title.size()));
    if (m_storeTexts && output != nullptr) {
      const char* text = output->GetOutputBuffer();
      // The length is taken up to the first NUL in the output buffer.
      sink->addtext(text, static_cast<uint32_t>(std::strlen(text)));
    }
  }
  m_inDocument = 0;
}

void VornIndex::IndexWord(const char* word, int field, uint32_t flags, int repeat) {
  if (VornIndexingWrapper* sink = GetIndexingWrapper()) sink->doword_addword(word, field, flags, repeat);
}

// Names the text the word belongs to, as TreatEntries does with an entry's number; the other
// overload passes no number.
void VornIndex::IndexWord(uint32_t number, const char* word, int field, uint32_t flags, int repeat) {
  if (VornIndexingWrapper* sink = GetIndexingWrapper()) sink->doword_addword(number, word, field, flags, repeat);
}

void VornIndex::AddToSort(int field, const CVornField* definition, const std::string& text) {
  if (field < 0 || field > VORN_MAX_FIELDNO) return;
  // The slot counts from here on even if this text adds nothing to it, so that the pieces after it
  // keep their places.
  m_sortSlots = std::max(m_sortSlots, field + 1);
  if (m_sortValues.size() < static_cast<std::size_t>(field) + 1) m_sortValues.resize(field + 1);
  std::string& slot = m_sortValues[field];
  const std::size_t width = static_cast<std::size_t>(m_maxSortKeySize);

  if (definition != nullptr && definition->HasFieldRule(FIELDRULE_NUMFIELD)) {
    if (!slot.empty()) return;  // the first number of a document counts
    // An unsigned decimal number: the digits after leading blanks (none
    // reads as 0). A negative number, one beyond 32 bits, or one with more
    // digits than the key holds cannot be a key.
    std::size_t at = 0;
    while (at < text.size() && (IsBlank(text[at]) || text[at] == '\n' || text[at] == '\r')) ++at;
    if (at < text.size() && text[at] == '+') ++at;
    std::size_t end = at;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    uint64_t value = 0;
    // A minus sign fails at once. Text without digits passes with the value 0, and digits end at
    // the first other character, so "12abc" gives 12.
    bool inRange = at >= text.size() || text[at] != '-';
    for (std::size_t i = at; inRange && i < end; ++i) {
      value = value * 10 + static_cast<uint64_t>(text[i] - '0');
      // Tested after each digit, so value cannot overflow its 64 bits however long the number is.
      if (value > 0xFFFFFFFFull) inRange = false;
    }
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    const std::size_t length = static_cast<std::size_t>(written.ptr - digits);
    // The slot stays empty after a bad number, so a later section of the document can still supply
    // the key.
    if (!inRange || length > width) {
      VornIndexingWrapper* sink = GetIndexingWrapper();
      Message(3, "SORT: number %s is out of range (textno %u, field %s)\n", Shorten(text).c_str(),
              sink != nullptr ? sink->GetTextNumber() : 0u, definition->GetName().c_str());
      return;
    }
    // Zeros in front make text order equal number order: at width 8, 42 becomes 00000042 and sorts
    // before 00000100.
    slot.assign(width - length, '0');
    slot.append(digits, length);
    return;
  }

  // A 0x13 or NUL inside a piece would shift the pieces after it.
  for (char c : text) {
    // Text from several sections of one field is joined without a separator until the width is
    // reached; the rest is dropped.
    if (slot.size() >= width) break;
    if (c != kSortPieceEnd && c != '\0') slot += c;
  }
}

void VornIndex::AddEntryString(int field, const std::string& text) {
  std::string entry = text;
  std::replace(entry.begin(), entry.end(), '\n', ' ');
  std::replace(entry.begin(), entry.end(), '\r', ' ');
  std::size_t begin = 0;
  std::size_t end = entry.size();
  while (begin < end && IsBlank(entry[begin])) ++begin;
  while (end > begin && IsBlank(entry[end - 1])) --end;
  entry = entry.substr(begin, end - begin);

  // The first '@' divides the entry's text from the field names after it.
  const std::size_t at = entry.find('@');
  if (at == std::string::npos) {
    Message(3, "Entry error - '@' not found: field=%d - string=<%s>\n", field, text.c_str());
    return;
  }
  std::string tail = entry.substr(at + 1);
  if (!tail.empty() && m_ini != nullptr) {
    std::string see;
    std::string mapped = m_ini->MapFieldsToFieldno(tail, see);
    // Nothing could be mapped and there is a message to give: the entry is dropped. If both
    // strings are empty, it is kept with nothing after the '@'.
    if (mapped.empty() && !see.empty()) {
      Message(3, "%s\n  see %s\n", see.c_str(), text.c_str());
      return;
    }
    tail = std::move(mapped);
  }
  // Stored as field number, '#', text, '@' and mapped fields: "Cats|wild@" in field 12 becomes
  // "12#Cats|wild@".
  m_entries.push_back(std::to_string(field) + '#' + entry.substr(0, at + 1) + tail);
}

// Undoes the form AddEntryString stores. An index out of range gives an empty string and leaves
// *field untouched.
std::string VornIndex::GetEntryString(int i, int* field) const {
  if (i < 0 || static_cast<std::size_t>(i) >= m_entries.size()) return {};
  const std::string& entry = m_entries[static_cast<std::size_t>(i)];
  // The number in front holds no '#', so the first one is the divider even when the entry's text
  // contains others.
  const std::size_t hash = entry.find('#');
  if (hash == std::string::npos) return {};
  if (field != nullptr) *field = std::atoi(entry.substr(0, hash).c_str());
  return entry.substr(hash + 1);
}

void VornIndex::TreatEntries(VornOutput* /*output*/, const VornLangPackPtr& langPack) {
  VornIndexingWrapper* sink = GetIndexingWrapper();
  if (sink != nullptr) {
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
      int field = 0;
      std::string rest = GetEntryString(static_cast<int>(i), &field);
      const uint32_t entryNo = sink->addentry(rest.c_str());
      sink->fulllist_newtext(entryNo);
      // The sink has received the entry with its '|' marks; for cutting words they become spaces,
      // so "Cats|wild" yields two words.
      std::replace(rest.begin(), rest.end(), '|', ' ');
      const std::size_t at = rest.find('@');
      if (at == std::string::npos) continue;
      const uint32_t flags = m_ini != nullptr ? m_ini->GetFieldRule(field) : 0;
      // A section of its own, with no output: it only cuts the words.
      VornSection words(nullptr, rest.substr(0, at), langPack);
      const VornLangPack& pack = words.GetLangPack();
      for (VornWord* word = words.GetFirstWord(); word != nullptr; word = words.GetNextWord(word)) {
        sink->doword_addword(entryNo, MapWord(pack, *word, m_word), field, flags, 0);
      }
      // Follows the entry's words, and is sent even when the text before '@' has none.
      sink->doword_addword(entryNo, kEntryMarkWord, field, flags, 0);
    }
  }
  // Done without a sink as well, or the entries would stay on after their document.
  m_entries.clear();
}
