#include "support/text/words.h"

#include <algorithm>
#include <memory>

VornWord::VornWord(int wordNumber, int itemNumber, int start, std::string text, WordType type)
    : VornWord(wordNumber, itemNumber, start, std::move(text), -1, type) {}

VornWord::VornWord(int wordNumber, int itemNumber, int start, std::string text, int length,
                   WordType type)
    : m_text(std::move(text)),
      m_start(start),
      m_length(length < 0 ? static_cast<int>(m_text.size()) : length),
      m_end(m_start + m_length - 1),
      m_wordNumber(wordNumber),
      m_itemNumber(itemNumber),
      m_type(type) {}

VornWord::VornWord(int wordNumber, int itemNumber, int start, std::string text,
                   std::vector<VornWord*> parts)
    : VornWord(wordNumber, itemNumber, start, std::move(text), -1, std::move(parts)) {}

VornWord::VornWord(int wordNumber, int itemNumber, int start, std::string text, int length,
                   std::vector<VornWord*> parts)
    : VornWord(wordNumber, itemNumber, start, std::move(text), length, Compound) {
  m_parts = std::move(parts);
}

bool VornWord::IsMarked() const {
  if (m_marked) return true;
  return std::any_of(m_parts.begin(), m_parts.end(),
                     [](const VornWord* part) { return part && part->IsMarked(); });
}

void VornWord::MoveWithParts(int start) {
  const int shift = start - m_start;
  if (shift == 0) return;
  m_start = start;
  m_end += shift;
  for (VornWord* part : m_parts) part->SetStart(part->GetStart() + shift);
}

VornWord* VornWord::GetNextWord(const VornWord* part) const {
  // Parts are numbered by their index; fall back on a search for a part whose
  // number was changed.
  const int n = part ? part->GetItemNumber() : -1;
  if (n >= 0 && n + 1 < GetWordsNumber() && m_parts[n] == part) return m_parts[n + 1];
  auto found = std::find(m_parts.begin(), m_parts.end(), part);
  if (found == m_parts.end() || found + 1 == m_parts.end()) return nullptr;
  return *(found + 1);
}

std::string VornWord::GetStriptWord() const {
  if (m_type != Compound || m_parts.empty()) return m_text;
  auto first = std::find_if(m_parts.begin(), m_parts.end(),
                            [](const VornWord* part) { return part->IsRealWord(); });
  if (first == m_parts.end()) return m_text;
  auto last = std::find_if(m_parts.rbegin(), m_parts.rend(),
                           [](const VornWord* part) { return part->IsRealWord(); });
  std::string word;
  for (auto it = first; it != last.base(); ++it) word += (*it)->GetText();
  return word;
}

bool IsWordPieceSeparator(const VornWord& part) {
  return part.GetType() == VornWord::OtherChars &&
         part.GetText().find_first_of("()[]{}=,;") != std::string::npos;
}

void AppendWordPiece(const VornWord& word, int first, int last, std::string& out) {
  const std::vector<VornWord*>& parts = word.GetParts();
  for (int i = first; i <= last; ++i) out += parts[static_cast<std::size_t>(i)]->GetText();
}

void VornWord::AppendText(std::string_view text, int length) {
  m_text.append(text);
  m_length += length;
  m_end = m_start + m_length - 1;
}

namespace {

thread_local bool t_poolGone = false;

// Blocks of sections that went away, kept per thread for the next sections:
// a parser makes and drops a section for every run of text, and would
// otherwise allocate and free its blocks each time. Bounded, so a thread
// that once cut a huge text does not keep its memory.
class BlockPool {
 public:
  static constexpr std::size_t kMaxWords = 8192;

  ~BlockPool() {
    t_poolGone = true;
    for (const Spare& spare : m_spares) std::allocator<VornWord>().deallocate(spare.words, spare.capacity);
  }
  // A block of at least `capacity` words, or null.
  VornWord* Take(std::size_t& capacity) {
    for (std::size_t i = m_spares.size(); i-- > 0;) {
      if (m_spares[i].capacity < capacity) continue;
      VornWord* words = m_spares[i].words;
      capacity = m_spares[i].capacity;
      m_words -= capacity;
      m_spares[i] = m_spares.back();
      m_spares.pop_back();
      return words;
    }
    return nullptr;
  }
  // Keeps the block when there is room, else frees it.
  void Give(VornWord* words, std::size_t capacity) {
    if (m_words + capacity > kMaxWords) {
      std::allocator<VornWord>().deallocate(words, capacity);
      return;
    }
    m_spares.push_back({words, capacity});
    m_words += capacity;
  }

 private:
  struct Spare {
    VornWord* words;
    std::size_t capacity;
  };
  std::vector<Spare> m_spares;
  std::size_t m_words = 0;
};

// Null once the thread's pool is gone: a store destroyed later, at thread
// or program exit, frees its blocks itself.
BlockPool* Pool() {
  if (t_poolGone) return nullptr;
  thread_local BlockPool pool;
  return &pool;
}

}  // namespace

std::size_t VornWordStore::NextBlock() {
  while (m_block < m_blocks.size() && m_blocks[m_block].used == m_blocks[m_block].capacity) ++m_block;
  if (m_block == m_blocks.size()) {
    // Blocks double up to a bound: a short section takes one small block, a
    // long one a few large ones.
    std::size_t capacity = m_blocks.empty() ? 16 : std::min<std::size_t>(m_blocks.back().capacity * 2, 1024);
    BlockPool* pool = Pool();
    VornWord* words = pool != nullptr ? pool->Take(capacity) : nullptr;
    if (words == nullptr) words = std::allocator<VornWord>().allocate(capacity);
    m_blocks.push_back({words, capacity, 0});
  }
  return m_block;
}

void VornWordStore::Reset() {
  for (Block& block : m_blocks) {
    std::destroy_n(block.words, block.used);
    block.used = 0;
  }
  m_block = 0;
}

VornWordStore::~VornWordStore() {
  Reset();
  BlockPool* pool = Pool();
  for (Block& block : m_blocks) {
    if (pool != nullptr)
      pool->Give(block.words, block.capacity);
    else
      std::allocator<VornWord>().deallocate(block.words, block.capacity);
  }
}
