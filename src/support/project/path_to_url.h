#pragma once
// The path-to-URL map of a project: (folder, URL) pairs that turn the path of
// an indexed document into the URL a visitor opens. The spider adds a pair
// per site it downloads; the search server translates hit paths with it.
//
// Stored in the project's configuration, section "Path2URL":
//   Count=<n>, then Path1/URL1 ... Path<n>/URL<n>.
// Not thread-safe; a prepared map may be read by many threads at once.
#include <string>
#include <string_view>
#include <vector>

class INIWorker;

class VornPath2URL {
 public:
  VornPath2URL() = default;

  int GetCount() const { return static_cast<int>(m_pairs.size()); }
  // Out of range: an empty text.
  std::string GetPath(int i) const;
  std::string GetURL(int i) const;
  // Out of range: nothing happens.
  void SetPath(int i, const std::string& path);
  void SetURL(int i, const std::string& url);
  // Appends a pair; returns its index.
  int Add(const std::string& path, const std::string& url);
  void RemoveAt(int i);
  void RemoveAll() { m_pairs.clear(); }

  // Orders the pairs by path, ASCII letters compared without case (other
  // bytes, UTF-8 included, compare as they are); equal paths keep their order.
  void Sort();
  void Prepare() { Sort(); }

  // On a sorted map: the index of the last pair whose path compares (without
  // case) less than or equal to path; -1 when there is none.
  int FindPath(std::string_view path) const;

  // The URL of the longest stored folder that is a prefix of path at a folder
  // boundary (the whole path, or followed by "/"), compared without case,
  // followed by the rest of the path with every "\" turned into "/". A pair
  // whose path is the whole path, exactly (case included), wins over every
  // other. Paths under no stored folder come back unchanged. Works sorted or
  // not.
  std::string TranslatePath(const std::string& path) const;

  // Reads section "Path2URL" through the worker (the worker's section is set
  // to it). Without append the map is emptied first. A missing "Count" reads
  // as 0; pair i is added only when both "Path<i>" and "URL<i>" are present and
  // not empty. Never raises; returns 1.
  int Load(INIWorker& worker, int append);
  // Writes "Count" and every pair in the current order into section
  // "Path2URL". 1 on success; a failed write gives 0, or raises
  // VornINIException when the worker's throw flag is set.
  int Save(INIWorker& worker) const;

 private:
  struct Pair {
    std::string path;
    std::string url;
  };
  std::vector<Pair> m_pairs;
};
