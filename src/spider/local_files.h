#pragma once
// The files of one run and what the index needs to know of them:
//
// - where each URL's file is now: a file may be moved aside ("<name>[n]")
//   when a later URL needs a folder of its name, also while its download
//   runs, so a task asks for its file's current path (or opens it) through
//   here, under the lock that placing and moving take;
// - the address each saved file was fetched from, query included, for the
//   path-to-URL map (a file whose name does not read back as that address
//   gets a pair of its own);
// - the content of each saved page, so that a page reached by two
//   addresses (a folder and its index file) is kept once.
//
// Threads: every call may come from any download task; one lock guards all.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "spider/local_path.h"

namespace vorn::spider {

// One URL's file. Its fields belong to LocalFiles' lock.
struct LocalFile {
  std::string path;     // where it is now; empty once deleted
  std::string address;  // the URL it is fetched from, as a browser writes it
  std::string folder;   // "<base>/<host>": the folder of its server's pair
  std::string server;   // "http://<server with port>": that pair's URL
  std::string language; // the primary language the page was sent in ("en"), or ""
  bool saved = false;
};

// Which of two addresses of one page is kept, the same whichever came
// first: the one whose path names the language the page was sent in (a
// folder "/en/" or a suffix ".en"), else the shorter, else the first in
// byte order. True when `a` is kept rather than `b`.
bool IsPreferredAddress(const LocalFile& a, const LocalFile& b);

// A page's content digest; two pages are the same page when both match.
struct ContentDigest {
  uint64_t first = 0;
  uint64_t second = 0;
  uint64_t size = 0;
  bool operator==(const ContentDigest&) const = default;
};
ContentDigest DigestOf(std::string_view content);

class LocalFiles {
 public:
  // Empties the record for a new run.
  void Clear();

  // Places the file (see PlaceLocalFile) and records it with the address,
  // folder and server of `made`; null with the failure in `placement`
  // otherwise.
  std::shared_ptr<LocalFile> Place(const std::string& base, const std::string& host, const std::string& path,
                                   const std::string& variant, LocalFile made, LocalPlacement& placement);

  // Opens the file where it is now (a descriptor, or -1 with errno).
  int Open(LocalFile& file, int flags);
  // Deletes the file; true when it is gone (also when it was gone before).
  bool Remove(LocalFile& file);
  // Gives the file the extension `extension` when its name has none of
  // `kept` (compared without case), never over another file. False when it
  // could not be renamed (the file stays where it is).
  bool EnsureExtension(LocalFile& file, const std::vector<std::string>& kept, const std::string& extension);
  std::string PathOf(const LocalFile& file);

  // Marks the file saved with its content's digest (null: a file that is
  // not compared, such as a picture). When a page of the same content was
  // saved before, the address IsPreferredAddress keeps wins: when it is the
  // earlier one, nothing is marked and its address is returned; when it is
  // this one, this file takes the content's place, the earlier file goes
  // to *displaced (saved no more; the caller deletes it) and its address is
  // returned too. An empty text when the content is new.
  std::string MarkSaved(LocalFile& file, const ContentDigest* digest,
                        std::shared_ptr<LocalFile>* displaced = nullptr);
  // Takes a saved file back (deleted after saving).
  void Unsave(LocalFile& file);

  // (local file, address) of every saved file whose name does not read
  // back as its address through its server's pair.
  std::vector<std::pair<std::string, std::string>> OwnAddresses();

 private:
  std::mutex m_lock;
  std::unordered_map<std::string, std::shared_ptr<LocalFile>> m_byPath;
  struct DigestHash {
    size_t operator()(const ContentDigest& d) const { return static_cast<size_t>(d.first ^ (d.second << 1)); }
  };
  std::unordered_map<ContentDigest, std::shared_ptr<LocalFile>, DigestHash> m_byContent;
  std::unordered_map<const LocalFile*, ContentDigest> m_digestOf;
};

}  // namespace vorn::spider
