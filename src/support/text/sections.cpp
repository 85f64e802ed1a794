#include "support/text/sections.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

std::atomic<VornSection::OutputResume> g_outputResume{nullptr};

bool HasAnyOf(const std::string& text, const char* bytes) {
  return text.find_first_of(bytes) != std::string::npos;
}

// The run that decides whether an item ends a sentence: for a compound
// word its last part, descending through compound parts.
const VornWord* LastLeaf(const VornWord* item) {
  while (item->GetType() == VornWord::Compound && !item->GetParts().empty())
    item = item->GetLastWord();
  return item;
}

// Shortens an item so that it ends before offset cut (cut > start).
void TrimItem(VornWord* item, int cut) {
  const int length = cut - item->GetStart();
  if (item->GetType() == VornWord::Compound && !item->GetParts().empty()) {
    auto& parts = item->Parts();
    while (!parts.empty() && parts.back()->GetStart() >= cut) parts.pop_back();
    if (!parts.empty() && parts.back()->GetEnd() >= cut) TrimItem(parts.back(), cut);
    std::string text;
    for (const VornWord* part : parts) text += part->GetText();
    item->SetText(std::move(text));
  } else if (static_cast<int>(item->GetText().size()) > length) {
    std::string text = item->GetText();
    text.resize(static_cast<std::size_t>(length));
    item->SetText(std::move(text));
  }
  item->SetLength(length);
}

// Of the ends at or before n only the last stays; all move down by n.
void CutEndsAtStart(std::vector<int>& ends, int n) {
  std::vector<int> kept;
  bool hasBefore = false;
  int lastBefore = 0;
  for (int end : ends) {
    if (end <= n) {
      hasBefore = true;
      lastBefore = end;
    } else {
      kept.push_back(end - n);
    }
  }
  if (hasBefore) kept.insert(kept.begin(), lastBefore - n);
  ends = std::move(kept);
}

int CountAtOrBefore(const std::vector<int>& ends, int i) {
  return static_cast<int>(std::count_if(ends.begin(), ends.end(), [i](int end) { return end <= i; }));
}

// The last end at or before i; false when there is none.
bool LastAtOrBefore(const std::vector<int>& ends, int i, int& found) {
  bool has = false;
  for (int end : ends) {
    if (end <= i && (!has || end >= found)) {
      found = end;
      has = true;
    }
  }
  return has;
}

thread_local bool t_listsGone = false;

// Item and word lists of sections that went away, kept per thread: a parser
// makes and drops a section for every run of text, and would otherwise
// allocate and free two lists each time. Bounded in number and size.
class ListPool {
 public:
  static constexpr std::size_t kMaxLists = 64;
  static constexpr std::size_t kMaxCapacity = 4096;

  ~ListPool() { t_listsGone = true; }
  void Give(std::vector<VornWord*>& list) {
    if (list.capacity() == 0 || list.capacity() > kMaxCapacity || m_spares.size() >= kMaxLists) return;
    list.clear();
    m_spares.push_back(std::move(list));
  }
  // Gives list the storage of a spare when it has none of its own.
  void Take(std::vector<VornWord*>& list) {
    if (list.capacity() != 0 || m_spares.empty()) return;
    list.swap(m_spares.back());
    m_spares.pop_back();
  }

 private:
  std::vector<std::vector<VornWord*>> m_spares;
};

// Null once the thread's pool is gone (at thread or program exit).
ListPool* Lists() {
  if (t_listsGone) return nullptr;
  thread_local ListPool pool;
  return &pool;
}

}  // namespace

void VornSection::GiveList(std::vector<VornWord*>& list) {
  if (list.capacity() == 0) return;
  if (ListPool* pool = Lists()) pool->Give(list);
}

void VornSection::TakeList(std::vector<VornWord*>& list, std::size_t expected) {
  if (list.capacity() < expected) {
    if (ListPool* pool = Lists()) pool->Take(list);
  }
  list.reserve(expected);
}

// --- construction -------------------------------------------------------

VornSection::VornSection() : m_langPack(VornLangPack::GetDefault()) {}

VornSection::VornSection(VornOutput* output, std::string text, VornLangPackPtr langPack)
    : m_output(output),
      m_langPack(langPack ? std::move(langPack) : VornLangPack::GetDefault()),
      m_contents(std::move(text)) {}

VornSection::VornSection(VornOutput* output, const char* text, VornLangPackPtr langPack)
    : VornSection(output, std::string(text ? text : ""), std::move(langPack)) {}

VornSection::VornSection(const VornSection* other) {
  if (other)
    CopySection(*other, 1);
  else
    m_langPack = VornLangPack::GetDefault();
}

VornSection::VornSection(const VornSection& other) { CopySection(other, 1); }

VornSection& VornSection::operator=(const VornSection& other) {
  if (this != &other) CopySection(other, 1);
  return *this;
}

VornSection::~VornSection() {
  GiveList(m_items);
  GiveList(m_words);
}

void VornSection::SetOutputResume(OutputResume resume) { g_outputResume.store(resume); }

// --- cutting ------------------------------------------------------------

VornWord::WordType VornSection::CharType(unsigned char c) const {
  return static_cast<VornWord::WordType>(m_langPack->WordClass(c));
}

namespace {
// An entity of a markup character ("&lt;", "&gt;", "&#60;" ...), which a
// section of HTML makes a run of its own, longer in the source than its one
// character. It stands where the character itself would be markup, which
// ends the words on both sides: escaped code ("&lt;b&gt;bold&lt;/b&gt;")
// gives its words, not one compound. Other punctuation entities
// ("don&#39;t", "AT&amp;T") join words as their characters do.
bool IsEscapedMarkup(const VornWord& run) {
  const std::string& text = run.GetText();
  return run.GetType() == VornWord::OtherChars && text.size() == 1 && (text[0] == '<' || text[0] == '>') &&
         run.GetLength() > 1;
}
}  // namespace

VornWord* VornSection::CreateWord(const char*& cursor, VornWord::WordType& type) {
  if (*cursor == '\0') {
    type = VornWord::Compound;
    return nullptr;
  }
  // The class of the run is taken from its first byte even when the caller
  // passed one: a subclass that cut the previous run may not know it. The
  // cursor runs over the contents, which the pack may look around in (a
  // UTF-8 no-break space is two bytes).
  const VornLangPack& pack = *m_langPack;
  const char* text = m_contents.c_str();
  const auto runType = static_cast<VornWord::WordType>(pack.WordClassAt(text, cursor));
  const char* begin = cursor;
  VornWord::WordType next;
  do {
    ++cursor;
    next = static_cast<VornWord::WordType>(pack.WordClassAt(text, cursor));
  } while (next == runType && *cursor != '\0');
  type = next;
  const auto length = static_cast<int>(cursor - begin);
  return m_store.Emplace(std::string_view(begin, static_cast<std::size_t>(length)), length, runType);
}

void VornSection::ResetParse() {
  m_items.clear();
  m_words.clear();
  m_sentenceEnds.clear();
  m_paragraphEnds.clear();
  m_store.Reset();
  m_markedContents.clear();
  m_marked = 0;
  m_parsed = 0;
  m_wordInSentence = m_startWordInSentence;
  m_wordInParagraph = m_startWordInParagraph;
  m_sentenceInParagraph = m_startSentenceInParagraph;
}

void VornSection::Clear() { ResetParse(); }

void VornSection::ParseContents() {
  ResetParse();
  m_parsed = 1;
  if (m_contents.empty()) return;
  // About one item in three bytes of text, a word in six: sized once here
  // instead of growing step by step (bounded, for the long texts).
  const std::size_t expected = std::min<std::size_t>(m_contents.size() / 3 + 1, 1024);
  TakeList(m_items, expected);
  TakeList(m_words, expected / 2 + 1);

  // The pending item: one run (first), a pair of adjacent non-space runs
  // (first, second), or a compound of three or more runs (compound). A pair
  // becomes a compound only when a third run joins it: most pairs are a word
  // and its punctuation, which are split again.
  VornWord* first = nullptr;
  VornWord* second = nullptr;
  VornWord* compound = nullptr;
  auto flush = [&] {
    if (compound)
      EmitCompound(compound);
    else if (second)
      EmitPair(first, second);
    else if (first)
      EmitOne(first, true);
    first = second = compound = nullptr;
  };

  const char* cursor = m_contents.c_str();
  VornWord::WordType type = VornWord::Compound;
  int offset = 0;
  while (VornWord* run = CreateWord(cursor, type)) {
    run->SetStart(offset);
    offset += run->GetLength();
    const VornWord::WordType runType = run->GetType();
    VornWord* last = compound ? compound->GetLastWord() : second ? second : first;
    if (!last) {
      first = run;
      continue;
    }
    if (IsEscapedMarkup(*run) || IsEscapedMarkup(*last)) {
      flush();
      first = run;
      continue;
    }
    if (runType == last->GetType() && runType != VornWord::Compound) {
      // A run of the same type as the pending item (or its last part) joins it.
      last->AppendText(run->GetText(), run->GetLength());
      if (compound) compound->SetLength(compound->GetLength() + run->GetLength());
      continue;
    }
    if (runType == VornWord::WhiteSpace || last->GetType() == VornWord::WhiteSpace) {
      flush();
      first = run;
      continue;
    }
    if (compound) {
      const int n = compound->GetWordsNumber();
      run->SetNumber(n, n);
      compound->AddPart(run);
      compound->SetLength(compound->GetLength() + run->GetLength());
    } else if (second) {
      first->SetNumber(0, 0);
      second->SetNumber(1, 1);
      run->SetNumber(2, 2);
      compound = m_store.Emplace(0, 0, first->GetStart(), std::string(),
                                 first->GetLength() + second->GetLength() + run->GetLength(),
                                 std::vector<VornWord*>{first, second, run});
    } else {
      second = run;
    }
  }
  flush();
}

// Two runs where one is not a word ("word.", "(word") become two items, of
// which only the second can end a sentence. Two words (a handler's compound
// runs) stay together.
void VornSection::EmitPair(VornWord* first, VornWord* second) {
  if (first->IsRealWord() && second->IsRealWord()) {
    first->SetNumber(0, 0);
    second->SetNumber(1, 1);
    EmitCompound(m_store.Emplace(0, 0, first->GetStart(), std::string(),
                                 first->GetLength() + second->GetLength(),
                                 std::vector<VornWord*>{first, second}));
    return;
  }
  EmitOne(first, false);
  EmitOne(second, true);
}

void VornSection::EmitCompound(VornWord* compound) {
  std::string text;
  text.reserve(static_cast<std::size_t>(compound->GetLength()));
  for (const VornWord* part : compound->GetParts()) text += part->GetText();
  compound->SetText(std::move(text));
  EmitOne(compound, true);
}

void VornSection::EmitOne(VornWord* item, bool testBreaks) {
  if (item->IsRealWord()) {
    m_words.push_back(item);
    ++m_wordInSentence;
    ++m_wordInParagraph;
  }
  const int wordNumber = static_cast<int>(m_words.size()) - 1;
  item->SetNumber(wordNumber, static_cast<int>(m_items.size()));
  m_items.push_back(item);
  if (!testBreaks) return;

  // An end is recorded at the word after the last real word so far, also
  // when the item that makes it is no word itself.
  const VornWord* leaf = LastLeaf(item);
  if (leaf->GetType() == VornWord::OtherChars && HasAnyOf(leaf->GetText(), ".!?")) {
    m_sentenceEnds.push_back(wordNumber + 1);
    m_wordInSentence = 0;
    ++m_sentenceInParagraph;
  } else if (leaf->GetType() == VornWord::WhiteSpace && m_breakOnNewLine &&
             HasAnyOf(leaf->GetText(), "\n\r")) {
    m_sentenceEnds.push_back(wordNumber + 1);
    m_paragraphEnds.push_back(wordNumber + 1);
    m_wordInSentence = 0;
    m_wordInParagraph = 0;
    m_sentenceInParagraph = 0;
  }
}

void VornSection::AppendItem(VornWord* item) {
  if (item->IsRealWord()) m_words.push_back(item);
  item->SetNumber(static_cast<int>(m_words.size()) - 1, static_cast<int>(m_items.size()));
  m_items.push_back(item);
}

void VornSection::Renumber() {
  m_words.clear();
  for (std::size_t i = 0; i < m_items.size(); ++i) {
    VornWord* item = m_items[i];
    if (item->IsRealWord()) m_words.push_back(item);
    item->SetNumber(static_cast<int>(m_words.size()) - 1, static_cast<int>(i));
  }
}

// --- marking and text ---------------------------------------------------

void VornSection::MarkContents() {
  m_markedContents = m_contents;
  m_marked = 1;
}

std::string VornSection::GetPartMarkContents(int firstWord, int lastWord) {
  EnsureParsed();
  if (m_words.empty()) return std::string();
  firstWord = std::max(firstWord, 0);
  lastWord = std::min(lastWord, GetWordCount() - 1);
  if (firstWord > lastWord) return std::string();
  const int start = m_words[firstWord]->GetStart();
  const int end = m_words[lastWord]->GetEnd();
  if (start < 0 || start >= GetContentsLength() || end < start) return std::string();
  return m_contents.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start + 1));
}

std::string VornSection::GetTextContents(int maxLength) {
  if (!m_parsed) {
    if (maxLength < 0 || m_contents.size() <= static_cast<std::size_t>(maxLength)) return m_contents;
    return m_contents.substr(0, static_cast<std::size_t>(maxLength));
  }
  return MakeWordFromContents(-1, maxLength, nullptr);
}

void VornSection::UnLock() {
  if (--m_lockCount < 1) OnFree();
}

void VornSection::OnFree() {
  if (m_output) {
    if (OutputResume resume = g_outputResume.load()) resume(m_output);
    return;
  }
  delete this;
}

bool VornSection::IsEmpty() {
  EnsureParsed();
  return m_words.empty();
}

// --- walking ------------------------------------------------------------

VornWord* VornSection::GetFirstWord() {
  EnsureParsed();
  return m_words.empty() ? nullptr : m_words.front();
}

int VornSection::WordIndex(const VornWord* word) const {
  if (!word) return -1;
  const int n = word->GetWordNumber();
  if (n >= 0 && n < GetWordCount() && m_words[n] == word) return n;
  auto found = std::find(m_words.begin(), m_words.end(), word);
  if (found != m_words.end()) return static_cast<int>(found - m_words.begin());
  return n;
}

VornWord* VornSection::GetNextWord(const VornWord* word) const {
  if (!word) return nullptr;
  return GetWordAt(WordIndex(word) + 1);
}

VornWord* VornSection::GetWordAt(int i) const {
  return i >= 0 && i < GetWordCount() ? m_words[i] : nullptr;
}

VornWord* VornSection::GetFirstItem() {
  EnsureParsed();
  return m_items.empty() ? nullptr : m_items.front();
}

VornWord* VornSection::GetNextItem(const VornWord* item) const {
  if (!item) return nullptr;
  int n = item->GetItemNumber();
  if (n < 0 || n >= GetItemCount() || m_items[n] != item) {
    auto found = std::find(m_items.begin(), m_items.end(), item);
    if (found == m_items.end()) return nullptr;
    n = static_cast<int>(found - m_items.begin());
  }
  return GetItemAt(n + 1);
}

VornWord* VornSection::GetItemAt(int i) const {
  return i >= 0 && i < GetItemCount() ? m_items[i] : nullptr;
}

// --- numbers ------------------------------------------------------------

int VornSection::GetWordNumber(const VornWord* word) const { return m_wordPosition + WordIndex(word); }

int VornSection::GetWordSentence(const VornWord* word) const {
  return m_sentencePosition + CountAtOrBefore(m_sentenceEnds, WordIndex(word));
}

int VornSection::GetWordParagraph(const VornWord* word) const {
  return m_paragraphPosition + CountAtOrBefore(m_paragraphEnds, WordIndex(word));
}

int VornSection::GetWordInSentence(const VornWord* word) const {
  const int i = WordIndex(word);
  int end = 0;
  if (LastAtOrBefore(m_sentenceEnds, i, end)) return i - end;
  return m_startWordInSentence + i;
}

int VornSection::GetWordInParagraph(const VornWord* word) const {
  const int i = WordIndex(word);
  int end = 0;
  if (LastAtOrBefore(m_paragraphEnds, i, end)) return i - end;
  return m_startWordInParagraph + i;
}

int VornSection::GetSentenceInParagraph(const VornWord* word) const {
  const int i = WordIndex(word);
  const int sentence = m_sentencePosition + CountAtOrBefore(m_sentenceEnds, i);
  int paragraphStart = 0;
  int sentenceStart = 0;
  if (LastAtOrBefore(m_paragraphEnds, i, paragraphStart) &&
      LastAtOrBefore(m_sentenceEnds, i, sentenceStart) && paragraphStart <= sentenceStart) {
    return sentence - (m_sentencePosition + CountAtOrBefore(m_sentenceEnds, paragraphStart));
  }
  return m_startSentenceInParagraph + (sentence - m_sentencePosition);
}

// For the first word the running count after parsing decides: it is 0 when
// the section's last item closed a sentence.
bool VornSection::IsWordStartingSentence(const VornWord* word) const {
  const int i = WordIndex(word);
  if (std::find(m_sentenceEnds.begin(), m_sentenceEnds.end(), i) != m_sentenceEnds.end()) return true;
  return i == 0 && m_wordInSentence == 0;
}

bool VornSection::IsWordStartingParagraph(const VornWord* word) const {
  const int i = WordIndex(word);
  if (std::find(m_paragraphEnds.begin(), m_paragraphEnds.end(), i) != m_paragraphEnds.end()) return true;
  return i == 0 && m_wordInParagraph == 0;
}

bool VornSection::IsLastWordBreaksSentence() const {
  return !m_words.empty() && !m_sentenceEnds.empty() && m_sentenceEnds.back() >= GetWordCount();
}

bool VornSection::IsLastWordBreaksParagraph() const {
  return !m_words.empty() && !m_paragraphEnds.empty() && m_paragraphEnds.back() >= GetWordCount();
}

// --- marks --------------------------------------------------------------

void VornSection::MarkAllWords() {
  EnsureParsed();
  for (VornWord* item : m_items) item->Mark();
}

int VornSection::GetFirstMarked() const {
  for (std::size_t i = 0; i < m_words.size(); ++i)
    if (m_words[i]->IsMarked()) return static_cast<int>(i);
  return -1;
}

// --- copying ------------------------------------------------------------

VornWord* VornSection::CopyWordAt(const VornWord& word, int start) {
  const int shift = start - word.GetStart();
  VornWord copy = word;
  copy.RemoveWords();
  copy.SetStart(start);
  for (const VornWord* part : word.GetParts()) copy.AddPart(CopyWordAt(*part, part->GetStart() + shift));
  return NewWord(std::move(copy));
}

VornWord* VornSection::CreateCopyWord(const VornWord& word, std::string& text, int offset) {
  text = word.GetText();
  return CopyWordAt(word, offset);
}

void VornSection::CopySection(const VornSection& source, int withWords) {
  if (&source == this) return;
  m_output = source.m_output;
  m_langPack = source.m_langPack ? source.m_langPack : VornLangPack::GetDefault();
  m_contents = source.m_contents;
  m_wordPosition = source.m_wordPosition;
  m_sentencePosition = source.m_sentencePosition;
  m_paragraphPosition = source.m_paragraphPosition;
  m_startWordInSentence = source.m_startWordInSentence;
  m_startWordInParagraph = source.m_startWordInParagraph;
  m_startSentenceInParagraph = source.m_startSentenceInParagraph;
  m_breakOnNewLine = source.m_breakOnNewLine;
  m_highlightCount = source.m_highlightCount;
  m_lockCount = 0;
  ResetParse();
  if (!withWords || !source.m_parsed) return;

  m_contents.clear();
  m_items.reserve(source.m_items.size());
  for (const VornWord* item : source.m_items) {
    std::string text;
    VornWord* copy = CreateCopyWord(*item, text, GetContentsLength());
    m_contents += text;
    AppendItem(copy);
  }
  m_sentenceEnds = source.m_sentenceEnds;
  m_paragraphEnds = source.m_paragraphEnds;
  m_wordInSentence = source.m_wordInSentence;
  m_wordInParagraph = source.m_wordInParagraph;
  m_sentenceInParagraph = source.m_sentenceInParagraph;
  m_parsed = 1;
  if (source.m_marked) MarkContents();
}

// --- editing ------------------------------------------------------------

void VornSection::AddSection(const VornSection* other, int addSpace) {
  if (!other) return;
  if (other == this) {
    const VornSection copy(*this);
    AddSection(&copy, addSpace);
    return;
  }
  if (!other->m_parsed) {
    Clear();
    if (addSpace) m_contents += ' ';
    m_contents += other->m_contents;
    return;
  }
  EnsureParsed();
  if (m_words.empty()) {
    CopySection(*other, 1);
    return;
  }

  // The marked contents no longer cover the text; marks on words stay.
  m_marked = 0;
  m_markedContents.clear();
  const int wordsBefore = GetWordCount();
  const auto& incoming = other->m_items;
  std::size_t firstToCopy = 0;
  bool joinedWord = false;  // other's first word was joined into this one's last
  if (!incoming.empty()) {
    VornWord* last = m_items.back();
    const VornWord* first = incoming.front();
    if (addSpace && last->GetType() != VornWord::WhiteSpace && first->GetType() != VornWord::WhiteSpace) {
      const int start = GetContentsLength();
      m_contents += ' ';
      AppendItem(NewWord(VornWord(0, 0, start, " ", VornWord::WhiteSpace)));
    } else if (last->GetType() == first->GetType()) {
      // The two ends make one item, at the last item's place.
      m_items.pop_back();
      if (last->IsRealWord()) m_words.pop_back();
      m_contents.resize(static_cast<std::size_t>(std::clamp(last->GetStart(), 0, GetContentsLength())));
      VornWord* joined = CopyWordAt(*last, last->GetStart());
      const int firstAt = last->GetStart() + last->GetLength();
      for (const VornWord* part : first->GetParts())
        joined->AddPart(CopyWordAt(*part, part->GetStart() - first->GetStart() + firstAt));
      joined->AppendText(first->GetText(), first->GetLength());
      m_contents += joined->GetText();
      AppendItem(joined);
      firstToCopy = 1;
      joinedWord = joined->IsRealWord();
    }
  }
  // Other's word 0 is this section's word number offset.
  const int offset = GetWordCount() - (joinedWord ? 1 : 0);
  for (std::size_t i = firstToCopy; i < incoming.size(); ++i) {
    std::string text;
    VornWord* copy = CreateCopyWord(*incoming[i], text, GetContentsLength());
    m_contents += text;
    AppendItem(copy);
  }
  for (int end : other->m_sentenceEnds) m_sentenceEnds.push_back(end + offset);
  for (int end : other->m_paragraphEnds) m_paragraphEnds.push_back(end + offset);

  // The running counters now describe the end of the joined text.
  const int added = GetWordCount() - wordsBefore;
  if (other->m_sentenceEnds.empty())
    m_wordInSentence += added;
  else
    m_wordInSentence = other->m_wordInSentence;
  if (other->m_paragraphEnds.empty()) {
    m_wordInParagraph += added;
    m_sentenceInParagraph += static_cast<int>(other->m_sentenceEnds.size());
  } else {
    m_wordInParagraph = other->m_wordInParagraph;
    m_sentenceInParagraph = other->m_sentenceInParagraph;
  }
}

void VornSection::CutStart(int n) {
  EnsureParsed();
  n = std::clamp(n, 0, GetWordCount());
  if (n == 0) return;

  std::size_t firstItem;
  if (n < GetWordCount()) {
    firstItem = static_cast<std::size_t>(m_words[n]->GetItemNumber());
  } else {
    // Every word goes; what follows the last word stays.
    firstItem = static_cast<std::size_t>(m_words.back()->GetItemNumber()) + 1;
  }
  const int cut = firstItem < m_items.size() ? m_items[firstItem]->GetStart() : GetContentsLength();
  m_items.erase(m_items.begin(), m_items.begin() + static_cast<std::ptrdiff_t>(firstItem));
  m_contents.erase(0, static_cast<std::size_t>(std::clamp(cut, 0, GetContentsLength())));
  for (VornWord* item : m_items) item->SetStart(item->GetStart() - cut);
  Renumber();
  CutEndsAtStart(m_sentenceEnds, n);
  CutEndsAtStart(m_paragraphEnds, n);
  m_marked = 0;
  m_markedContents.clear();
}

void VornSection::CutEnd(int n) {
  EnsureParsed();
  n = std::clamp(n, 0, GetWordCount());
  if (n == 0) return;

  const int k = GetWordCount() - n;
  const VornWord* firstGone = m_words[static_cast<std::size_t>(k)];
  // The character before the first removed word goes too: it is normally
  // the blank that separated it.
  const int cut = std::clamp(firstGone->GetStart() - 1, 0, GetContentsLength());
  m_items.resize(static_cast<std::size_t>(firstGone->GetItemNumber()));
  while (!m_items.empty() && m_items.back()->GetStart() >= cut) m_items.pop_back();
  if (!m_items.empty() && m_items.back()->GetEnd() >= cut) TrimItem(m_items.back(), cut);
  m_contents.resize(static_cast<std::size_t>(cut));
  Renumber();
  const int kept = GetWordCount();
  auto past = [kept](int end) { return end > kept; };
  m_sentenceEnds.erase(std::remove_if(m_sentenceEnds.begin(), m_sentenceEnds.end(), past), m_sentenceEnds.end());
  m_paragraphEnds.erase(std::remove_if(m_paragraphEnds.begin(), m_paragraphEnds.end(), past),
                        m_paragraphEnds.end());
  RecountRunning();
  m_marked = 0;
  m_markedContents.clear();
}

// The running counters for a section whose end moved: counted from the last
// sentence and paragraph ends, or from the start values when there are none.
void VornSection::RecountRunning() {
  const int words = GetWordCount();
  const auto lastOf = [](const std::vector<int>& ends) { return *std::max_element(ends.begin(), ends.end()); };
  m_wordInSentence = m_sentenceEnds.empty() ? m_startWordInSentence + words : words - lastOf(m_sentenceEnds);
  if (m_paragraphEnds.empty()) {
    m_wordInParagraph = m_startWordInParagraph + words;
    m_sentenceInParagraph = m_startSentenceInParagraph + static_cast<int>(m_sentenceEnds.size());
  } else {
    const int paragraphStart = lastOf(m_paragraphEnds);
    m_wordInParagraph = words - paragraphStart;
    m_sentenceInParagraph = static_cast<int>(std::count_if(
        m_sentenceEnds.begin(), m_sentenceEnds.end(), [paragraphStart](int end) { return end > paragraphStart; }));
  }
}

// --- text building ------------------------------------------------------

std::string VornSection::CollectText(int maxWords, int maxLength, int* wordsOut, bool* blankInserted) {
  std::string text;
  std::size_t bound = m_contents.size();
  if (maxLength >= 0) bound = std::min(bound, static_cast<std::size_t>(maxLength));
  text.reserve(bound);
  int taken = 0;
  bool afterSpace = false;
  bool blank = false;
  for (const VornWord* item : m_items) {
    if (maxWords >= 0 && taken >= maxWords) break;
    if (item->GetType() == VornWord::WhiteSpace) {
      afterSpace = true;
      continue;
    }
    const std::string& piece = item->GetText();
    const bool separate = afterSpace && !text.empty();
    afterSpace = false;
    const std::size_t pieceLength = piece.size() + (separate ? 1 : 0);
    if (maxLength >= 0 && text.size() + pieceLength >= static_cast<std::size_t>(maxLength)) {
      if (text.empty()) {
        text.assign(piece, 0, static_cast<std::size_t>(maxLength));
        if (item->IsRealWord()) ++taken;
      }
      break;
    }
    if (separate) {
      text += ' ';
      blank = true;
    }
    text += piece;
    if (item->IsRealWord()) ++taken;
  }
  if (wordsOut) *wordsOut = taken;
  if (blankInserted) *blankInserted = blank;
  return text;
}

std::string VornSection::MakeWordFromContents(int maxWords, int maxLength, int* wordsOut) {
  EnsureParsed();
  return CollectText(maxWords, maxLength, wordsOut, nullptr);
}

std::string VornSection::MakeExpression(int* wordsOut) {
  EnsureParsed();
  bool blank = false;
  std::string expression = CollectText(kExpressionWords, kExpressionLength, wordsOut, &blank);
  m_langPack->ToIndex(expression);
  for (char& c : expression) {
    if (c == ' ') {
      c = kExpressionBlank;
      blank = true;
    }
  }
  // Bytes 0xA0 inside words (UTF-8) do not count: only a blank separates.
  if (!blank) {
    if (expression.size() >= static_cast<std::size_t>(kExpressionLength))
      expression.resize(kExpressionLength - 1);
    expression += kExpressionBlank;
  }
  return expression;
}
