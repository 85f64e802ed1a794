#pragma once
// The segments of a document set: slot k holds the texts k * 16384 ..
// k * 16384 + 16383 as one CVornFixedBitArray, or null when none of them is
// in the set. The slots own their blocks.
#include <cstdint>
#include <memory>
#include <vector>

#include "support/util/bit_array.h"

namespace vorn::search {

class CVornFixedPtrArray {
 public:
  // Text numbers stay below 0xFFFFFF, so 1024 slots cover every one.
  static constexpr uint32_t kMaxSlots = 1024;

  // n empty slots (at most kMaxSlots).
  explicit CVornFixedPtrArray(uint32_t n = 0) : m_slots(n < kMaxSlots ? n : kMaxSlots) {}
  // A deep copy: every block is copied.
  CVornFixedPtrArray(const CVornFixedPtrArray& other) : m_slots(other.m_slots.size()) {
    for (size_t i = 0; i < m_slots.size(); ++i) {
      if (other.m_slots[i]) m_slots[i] = std::make_unique<CVornFixedBitArray>(*other.m_slots[i]);
    }
  }
  CVornFixedPtrArray& operator=(const CVornFixedPtrArray& other) {
    if (this != &other) *this = CVornFixedPtrArray(other);
    return *this;
  }
  CVornFixedPtrArray(CVornFixedPtrArray&&) noexcept = default;
  CVornFixedPtrArray& operator=(CVornFixedPtrArray&&) noexcept = default;

  uint32_t GetSize() const { return static_cast<uint32_t>(m_slots.size()); }
  // The block of slot i; null for an empty slot or i past the end.
  CVornFixedBitArray* GetAt(uint32_t i) const { return i < m_slots.size() ? m_slots[i].get() : nullptr; }
  // The block of slot i, made (all clear) when the slot is empty; the array
  // grows to hold slot i. Null for i >= kMaxSlots.
  CVornFixedBitArray* Obtain(uint32_t i) {
    if (i >= kMaxSlots) return nullptr;
    if (i >= m_slots.size()) m_slots.resize(i + 1);
    if (!m_slots[i]) m_slots[i] = std::make_unique<CVornFixedBitArray>();
    return m_slots[i].get();
  }
  // Puts a block into slot i (growing the array); null empties the slot.
  void SetAt(uint32_t i, std::unique_ptr<CVornFixedBitArray> block) {
    if (i >= kMaxSlots) return;
    if (i >= m_slots.size()) m_slots.resize(i + 1);
    m_slots[i] = std::move(block);
  }
  // Deletes the block of slot i.
  void Reset(uint32_t i) {
    if (i < m_slots.size()) m_slots[i].reset();
  }
  // Deletes every block (the slots stay).
  void RemoveAll() {
    for (auto& s : m_slots) s.reset();
  }
  // Number of slots that hold a block.
  uint32_t GetUsedCount() const {
    uint32_t n = 0;
    for (const auto& s : m_slots) n += s ? 1 : 0;
    return n;
  }

 private:
  std::vector<std::unique_ptr<CVornFixedBitArray>> m_slots;
};

}  // namespace vorn::search
