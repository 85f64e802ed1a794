/*
 * Finds the first word of a query that the index's left-out list holds. LeftOutWordOf gathers the
 * words of the query tree, gets the list through ListAt, and looks up each word by exact match.
 * ListAt shares one cache between all threads, keyed by path and guarded by a mutex, and checks
 * the file's time and size on each call.
 */
#include "server/pages/left_out_answer.h"

#include <map>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "format/left_out_list.h"
#include "platform/file_system.h"
#include "search/readers/database.h"
#include "search/query/query_boolean.h"
#include "search/query/query_node.h"
#include "search/query/query_proximity.h"
#include "search/query/query_word.h"
#include "server/log/server_strings.h"

namespace vorn::tarvind {
namespace {

// The largest list file read: the most entries of the longest words.
constexpr int64_t kMostListBytes =
    static_cast<int64_t>(format::kLeftOutListHeadBytes) +
    static_cast<int64_t>(format::kLeftOutListMost) * (5 + static_cast<int64_t>(format::kLeftOutListLongestWord));
// Textbases whose lists are kept; past this the cache starts again.
constexpr size_t kMostListsKept = 64;

// The time and size identify the file state the words came from. Size -1 stands for a missing
// file, which keeps it distinct from an empty one of size 0.
struct KeptList {
  int64_t modified = 0;
  int64_t size = -1;
  std::unordered_set<std::string> words;
};

// The words of the list at `path` as they were when last read; empty for a
// missing, damaged or oversized file.
std::shared_ptr<const KeptList> ListAt(const std::string& path) {
  static std::mutex lock;
  static std::map<std::string, std::shared_ptr<const KeptList>> kept;
  platform::FileStatus status;
  const bool present = platform::Files().Stat(path, status) == 0;
  const int64_t modified = present ? static_cast<int64_t>(status.modified) : 0;
  const int64_t size = present ? static_cast<int64_t>(status.size) : -1;
  {
    // The lock covers only the lookup, so reading a file does not hold up other threads. Two
    // threads may therefore read the same list at once; the later one replaces the entry.
    std::lock_guard<std::mutex> hold(lock);
    const auto found = kept.find(path);
    if (found != kept.end() && found->second->modified == modified && found->second->size == size) return found->second;
  }
  auto list = std::make_shared<KeptList>();
  list->modified = modified;
  list->size = size;
  // A file that is too large, unreadable or undecodable leaves the words empty, yet the result is
  // still cached, so it is not tried again until its time or size changes.
  if (present && size <= kMostListBytes) {
    std::string bytes;
    if (platform::ReadFile(path, bytes)) {
      if (std::optional<format::LeftOutList> decoded = format::DecodeLeftOutList(bytes)) {
        for (format::LeftOutEntry& entry : decoded->entries) list->words.insert(std::move(entry.word));
      }
    }
  }
  std::lock_guard<std::mutex> hold(lock);
  // Clearing is harmless to callers still using a list, since each holds its own shared_ptr.
  if (kept.size() >= kMostListsKept) kept.clear();
  kept[path] = list;
  return list;
}

// The words of the tree's word nodes, left to right (bounded by the tree,
// which the parser bounds).
void WordsOf(const search::CVornSearch* node, std::vector<std::string>& out) {
  if (node == nullptr) return;
  if (const auto* boolean = dynamic_cast<const search::CVornSearchBoolean*>(node)) {
    WordsOf(boolean->GetLeft(), out);
    WordsOf(boolean->GetRight(), out);
  } else if (const auto* near = dynamic_cast<const search::CVornSearchProximity*>(node)) {
    // Terms are visited in index order, which keeps the words in query order; LeftOutWordOf relies
    // on that to return the first match.
    for (size_t i = 0; i < near->GetTermCount(); ++i) WordsOf(near->GetTerm(i), out);
  } else if (node->GetKind() == search::CVornSearch::kWordNode) {
    if (const auto* word = dynamic_cast<const search::CVornSearchWord*>(node)) out.push_back(word->GetWord());
  }
}

}  // namespace

std::string LeftOutWordOf(const search::CVornDatabase* database, const search::CVornSearch* tree) {
  if (database == nullptr || tree == nullptr) return {};
  std::vector<std::string> words;
  WordsOf(tree, words);
  if (words.empty()) return {};
  // Trailing slashes go so that one folder gives one cache key: "/data/idx//" becomes "/data/idx".
  // A lone "/" is kept.
  std::string folder = database->GetIndexFolder();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const std::shared_ptr<const KeptList> list = ListAt(folder + "/" + format::kLeftOutListPath);
  if (list->words.empty()) return {};
  for (const std::string& word : words) {
    if (list->words.count(word) != 0) return word;
  }
  return {};
}

std::string LeftOutAnswer(const std::string& word) { return LoadText(IDS_SEARCH_WORD_LEFT_OUT, {word}); }

}  // namespace vorn::tarvind
