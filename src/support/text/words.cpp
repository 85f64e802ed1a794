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

void VornWord::SetStart(int start) {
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

void VornWord::AppendText(std::string_view text, int length) {
  m_text.append(text);
  m_length += length;
  m_end = m_start + m_length - 1;
}

VornWord* VornWordStore::NextSlot() {
  while (m_block < m_blocks.size() && m_blocks[m_block].used == m_blocks[m_block].capacity) ++m_block;
  if (m_block == m_blocks.size()) {
    // Blocks double up to a bound: a short section takes one small block, a
    // long one a few large ones.
    const std::size_t capacity =
        m_blocks.empty() ? 16 : std::min<std::size_t>(m_blocks.back().capacity * 2, 1024);
    m_blocks.push_back({std::allocator<VornWord>().allocate(capacity), capacity, 0});
  }
  Block& block = m_blocks[m_block];
  return block.words + block.used;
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
  for (Block& block : m_blocks) std::allocator<VornWord>().deallocate(block.words, block.capacity);
}
