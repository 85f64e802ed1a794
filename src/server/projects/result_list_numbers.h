#pragma once
// Result-list numbers: the number a result link carries ("resNo") and the
// stored list it names. A number is a slot, 1..1000, plus 1000 times a
// generation: the list's file is "bmp<slot>.rst", so the server never keeps
// more than 1000 lists, and the generation tells the lists of one slot
// apart. Each new list takes the next slot; after slot 1000 the generation
// goes up. A stored list carries its whole number (its stamp,
// docs/formats/result-list.md), so a link made for an older list of its
// slot finds another stamp and is answered as expired, never with the newer
// list.
//
// The generation in use is marked in "bmpgen.txt" of the folder (synced)
// before the first of its numbers is given out. A server that starts again,
// after a shutdown or a crash, begins with the generation after the mark:
// it never gives out a number that an earlier run gave out, and the lists
// written at shutdown keep answering their links until their slot is taken.
// Generation 0 (the numbers 1..1000 of servers that stored no stamp) is
// never used; after the highest generation that keeps a number within 31
// bits the count starts at 1 again.
//
// Threads: Next may be called from any thread.
#include <mutex>
#include <string>
#include <string_view>

namespace vorn::tarvind {

inline constexpr int kResultListSlots = 1000;
// The highest generation: its numbers stay below 2^31.
inline constexpr int kHighestResultGeneration = 2147483647 / kResultListSlots - 1;
static_assert(kHighestResultGeneration * kResultListSlots + kResultListSlots > 0);

// The slot of a number from 1 (1..1000).
inline int ResultListSlot(int number) { return (number - 1) % kResultListSlots + 1; }

// A stored list's stamp: "LISTSTMP" and its number as a 32-bit
// little-endian integer, the last 12 bytes of its file.
void AppendResultListStamp(std::string& bytes, int number);
// The number that the bytes of a list end with; 0 when they end with no
// stamp (a file of a server that stored none).
int ResultListStamp(std::string_view bytes);

class ResultListNumbers {
 public:
  // The name of the generation mark in the folder of the lists.
  static constexpr const char* kMarkName = "bmpgen.txt";

  // Numbers for the lists of `folder`: the next one is slot 1 of the
  // generation after the folder's mark (of generation 1 without a mark).
  void Start(const std::string& folder);
  // The next number.
  int Next();

 private:
  void WriteMark();

  std::mutex m_mutex;
  std::string m_folder;
  int m_generation = 0;
  int m_slot = kResultListSlots;  // the next number begins a generation
};

}  // namespace vorn::tarvind
