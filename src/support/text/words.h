#pragma once
// Words: the items that a section cuts its text into.
//
// An item is a run of word characters, a run of other characters, a run of
// white space, or a compound word made of adjacent non-space runs ("e-mail",
// "3.14", "U.S.A."). A compound word keeps its runs as parts. All positions
// (start, end) are offsets in the contents of the section that holds the
// item, parts included.
//
// Words are owned by the section that made them (see VornWordStore): a
// VornWord* stays valid until that section is parsed again, cleared, cut or
// destroyed. Parts are pointers to words of the same section, so copying a
// VornWord shares its parts.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class VornWord {
 public:
  enum WordType : int {
    WordChars = 0,   // letters and digits
    OtherChars = 1,  // punctuation and anything else
    WhiteSpace = 2,
    Compound = 3,    // adjacent non-space runs; the runs are its parts
  };

  VornWord() = default;
  // A simple item; its length is the text's length unless given.
  VornWord(int wordNumber, int itemNumber, int start, std::string text, WordType type);
  VornWord(int wordNumber, int itemNumber, int start, std::string text, int length, WordType type);
  // A compound word over the given parts (type Compound).
  VornWord(int wordNumber, int itemNumber, int start, std::string text, std::vector<VornWord*> parts);
  VornWord(int wordNumber, int itemNumber, int start, std::string text, int length,
           std::vector<VornWord*> parts);
  // A run as a section cuts it: numbered 0 at start 0 (the section places
  // it), its text copied straight from the contents, length source bytes.
  VornWord(std::string_view text, int length, WordType type)
      : m_text(text), m_length(length), m_end(length - 1), m_type(type) {}

  const std::string& GetText() const { return m_text; }
  int GetStart() const { return m_start; }
  int GetLength() const { return m_length; }
  int GetEnd() const { return m_end; }  // start + length - 1
  int GetWordNumber() const { return m_wordNumber; }
  int GetItemNumber() const { return m_itemNumber; }
  WordType GetType() const { return m_type; }

  // A real word is an item of word characters or a compound word.
  bool IsRealWord() const { return m_type == WordChars || m_type == Compound; }
  // Marked itself or, for a compound word, any part marked (recursively).
  bool IsMarked() const;
  // The item's own mark.
  bool IsWholeMarked() const { return m_marked != 0; }
  void Mark() { m_marked = 1; }
  // Marked as the continuation of a hit that begins in an earlier section
  // (a word a page shows across markup): part of that hit, not one more.
  void MarkContinued() {
    if (m_marked == 0) m_marked = 2;
  }
  bool IsContinuedMark() const { return m_marked == 2; }
  void UnMark() { m_marked = 0; }

  void SetNumber(int wordNumber, int itemNumber) {
    m_wordNumber = wordNumber;
    m_itemNumber = itemNumber;
  }
  // Moves the item (and its parts with it) so that it starts at start.
  void SetStart(int start) {
    if (m_parts.empty()) {
      m_end += start - m_start;
      m_start = start;
    } else {
      MoveWithParts(start);
    }
  }

  // Parts of a compound word, in order (empty for other items).
  const std::vector<VornWord*>& GetParts() const { return m_parts; }
  int GetWordsNumber() const { return static_cast<int>(m_parts.size()); }
  VornWord* GetFirstWord() const { return m_parts.empty() ? nullptr : m_parts.front(); }
  VornWord* GetLastWord() const { return m_parts.empty() ? nullptr : m_parts.back(); }
  // The part after the given one; null after the last part or for a part
  // that is not one of this word's.
  VornWord* GetNextWord(const VornWord* part) const;
  // Forgets the parts (they stay owned by the section).
  void RemoveWords() { m_parts.clear(); }

  // The word as the index sees it: a simple item's text; for a compound word
  // the texts of its parts from the first to the last real-word part, so
  // leading and trailing punctuation is dropped ("(word)." -> "word",
  // "e-mail" stays "e-mail", "U.S.A." -> "U.S.A").
  std::string GetStriptWord() const;

  // --- building (used while a section cuts its text) ----------------------
  // Appends a run of the same type: text, length and end grow.
  void AppendText(std::string_view text, int length);
  void SetText(std::string text) { m_text = std::move(text); }
  void SetLength(int length) {
    m_length = length;
    m_end = m_start + length - 1;
  }
  void AddPart(VornWord* part) { m_parts.push_back(part); }
  std::vector<VornWord*>& Parts() { return m_parts; }

 private:
  void MoveWithParts(int start);

  std::string m_text;
  int m_start = 0;
  int m_length = 0;
  int m_end = -1;
  int m_wordNumber = 0;
  int m_itemNumber = 0;
  int m_marked = 0;
  WordType m_type = WordChars;
  std::vector<VornWord*> m_parts;
};

// The pieces of a compound word: the runs of its parts between the parts
// that hold a bracket, '=', ',' or ';'. Code joins words with them
// ("models.ForeignKey(Author,", "on_delete=models.CASCADE)") where a reader
// sees separate names, so each piece is indexed and found beside the whole
// word. `piece(first, last)` is called with the indexes of each piece's
// first and last real-word parts; a word with no such part between two
// real-word parts has no pieces.
bool IsWordPieceSeparator(const VornWord& part);

template <class Piece>
void ForEachWordPiece(const VornWord& word, Piece&& piece) {
  if (word.GetType() != VornWord::Compound) return;
  const std::vector<VornWord*>& parts = word.GetParts();
  // The word as stored runs from its first to its last real-word part.
  const auto isReal = [](const VornWord* part) { return part->IsRealWord(); };
  const auto begin = std::find_if(parts.begin(), parts.end(), isReal);
  if (begin == parts.end()) return;
  const auto end = std::find_if(parts.rbegin(), parts.rend(), isReal).base();
  const auto isSeparator = [](const VornWord* part) { return IsWordPieceSeparator(*part); };
  if (std::none_of(begin, end, isSeparator)) return;
  int first = -1;
  int last = -1;
  for (auto it = begin; it != end; ++it) {
    const int at = static_cast<int>(it - parts.begin());
    if ((*it)->IsRealWord()) {
      if (first < 0) first = at;
      last = at;
    } else if (isSeparator(*it)) {
      if (first >= 0) piece(first, last);
      first = -1;
    }
  }
  if (first >= 0) piece(first, last);
}

// Appends the text of parts [first, last] of a compound word.
void AppendWordPiece(const VornWord& word, int first, int last, std::string& out);

// The words of one section, in blocks that grow as the section does, so that
// cutting a text costs no allocation per word and a word's address stays
// fixed until Reset. Reset keeps the blocks for the next parse.
class VornWordStore {
 public:
  VornWordStore() = default;
  VornWordStore(const VornWordStore&) = delete;
  VornWordStore& operator=(const VornWordStore&) = delete;
  ~VornWordStore();

  // Constructs a word in the store and returns its lasting address.
  template <class... Args>
  VornWord* Emplace(Args&&... args) {
    // The common case, a block with room, stays inline: a section cuts
    // every run of its text through here.
    Block* block = m_block < m_blocks.size() ? &m_blocks[m_block] : nullptr;
    if (block == nullptr || block->used == block->capacity) block = &m_blocks[NextBlock()];
    VornWord* slot = block->words + block->used;
    new (slot) VornWord(std::forward<Args>(args)...);
    ++block->used;
    return slot;
  }
  VornWord* Add(VornWord&& word) { return Emplace(std::move(word)); }
  // Every word handed out before is destroyed.
  void Reset();

 private:
  struct Block {
    VornWord* words = nullptr;  // raw memory; the first `used` are constructed
    std::size_t capacity = 0;
    std::size_t used = 0;
  };
  // Moves to a block with room (taking a new one when needed); its index.
  std::size_t NextBlock();

  std::vector<Block> m_blocks;
  std::size_t m_block = 0;  // the block being filled
};
