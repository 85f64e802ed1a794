#pragma once
// The stored result lists kept in memory: a search that finds something
// takes a number and its list ("bmp<slot>.rst", docs/formats/result-list.md)
// stays here, under its number's slot (result_list_numbers.h) and in the
// bytes of its file, until a later request asks for it.
// A list is written to its file only when it leaves memory: pushed out by
// the byte bound (the oldest first), or when the server shuts down (Flush),
// so that paging after a restart finds it as before. A list whose slot is
// taken again is dropped without being written: its number has expired,
// and its file is the new list's.
//
// The lists are scratch, as their files always were: a crash loses those
// still in memory, and asking for one then finds nothing.
//
// Threads: any number of query threads use one store; one mutex guards it.
// A list leaving memory is written under it, so a request for that list
// meets it either here or in its whole file.
#include <cstddef>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vorn::tarvind {

class ResultListStore {
 public:
  // What the store holds at most before it writes the oldest lists out.
  static constexpr std::size_t kDefaultMaxBytes = 32u << 20;

  explicit ResultListStore(std::size_t maxBytes = kDefaultMaxBytes) : m_maxBytes(maxBytes) {}
  // Writes the lists still held (Flush).
  ~ResultListStore();
  ResultListStore(const ResultListStore&) = delete;
  ResultListStore& operator=(const ResultListStore&) = delete;

  // Keeps the list of slot n, whose file is path, replacing what n held
  // before. Lists pushed out to stay within the bound are written to their
  // files; false when one of them could not be (error says why).
  bool Put(int n, const std::string& path, std::string bytes, std::string* error = nullptr);
  // The bytes of the list of slot n when it is held here for that path.
  bool Get(int n, const std::string& path, std::string& bytes) const;
  // Writes every list held to its file (they stay held); false when one
  // could not be written.
  bool Flush();
  // Forgets every list held without writing it (tests).
  void Clear();
  // Lists and bytes held (tests).
  std::size_t GetCount() const;
  std::size_t GetBytes() const;

 private:
  struct Held {
    int number;
    std::string path;
    std::string bytes;
  };
  using Order = std::list<Held>;  // oldest first

  std::size_t m_maxBytes;
  mutable std::mutex m_mutex;
  Order m_order;
  std::unordered_map<int, Order::iterator> m_byNumber;
  std::size_t m_bytes = 0;
};

}  // namespace vorn::tarvind
