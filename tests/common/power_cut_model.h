#pragma once
// What a power cut leaves of the changes a test's FaultFileSystem passed on
// to the disk. The model is a POSIX file system with delayed metadata:
// a file's data is on disk as of its last fsync, and a folder's entries
// (new names, renames in and out, removals) as of the folder's last fsync.
// At the cut each file goes back to its data at its last sync (a file made
// and never synced is left empty) and each folder's entries to what they
// were at its last sync: a rename into a folder not synced since is undone,
// a removed name comes back with the data it had, a new name goes. A file
// moved between two folders of which only the new one was synced ends up
// under both names (one file, two links). What was on disk when the model
// first saw a file or folder counts as synced.
//
// Files and folders are told apart by an id of the model's own, which
// follows them across renames (an inode number is reused once its file is
// gone). The model reads what it needs past the FileSystem in force, so
// its own reads are never counted as the program's. For tests only.
// Thread-safe.
#include <cstdint>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace vorn::platform {

class PowerCutModel {
 public:
  // A name just before a call changes it (or opens its file for writing).
  struct Name {
    std::string path;  // normalised
    int id = 0;        // what the name holds (0: nothing the model tracks)
    bool exists = false;
    uint64_t links = 0;
  };

  // Starts tracking what `path` names now. When `changing`, the name is
  // about to be made, replaced or removed: its folder keeps, until its next
  // sync, what the name held before.
  Name Look(const std::string& path, bool changing);
  // After a call made the new name `path` (a unique folder): its folder
  // keeps, until its next sync, that the name was free.
  void Made(const std::string& path);
  // After a successful open for writing of `name` (looked up before).
  void Opened(int fd, const Name& name, bool truncated);
  void Closed(int fd);
  // Data written or cut through the descriptor.
  void Written(int fd);
  // fsync of a file or of a folder.
  void Synced(int fd);
  // After a successful unlink or rmdir of the name.
  void Removed(const Name& name);
  // After a successful rename of `from` over `to`, or an exchange of both.
  void Renamed(const Name& from, const Name& to);
  void Exchanged(const Name& a, const Name& b);

  // Puts on disk what a power cut now leaves.
  void CutPower();

  static std::string Normal(const std::string& path);

 private:
  struct Key {
    uint64_t device = 0;
    uint64_t inode = 0;
    auto operator<=>(const Key&) const = default;
  };
  struct Node {
    bool folder = false;
    std::string path;      // where it is now; empty once gone
    std::string durable;   // a file's data at its last sync
    timespec durableTime{};  // and its modification time then (a cut puts it back too)
    bool dirty = false;    // a file written since
    Key key;               // its device and inode while it exists
    // A folder's names changed since its last sync, with the node each
    // named at that sync (0: none).
    std::map<std::string, int> durableNames;
  };

  // The node of what `path` names now, tracked from now on; 0 when it names
  // nothing or something other than a file or folder. Needs m_lock.
  int TrackLocked(const std::string& path, Name* name);
  int NewNode(bool folder, const std::string& path, const Key& key);
  // The folder of `path` keeps `held` (a node, 0: none) as what the name
  // held at its last sync, unless it keeps something already.
  void RecordName(const std::string& path, int held);
  void Gone(const Name& name);
  // Nodes at `from` or below it move to `to` (empty: they are gone).
  void MovePrefix(const std::string& from, const std::string& to);

  // Cut helpers (m_lock held).
  void RestoreFolder(int id, const std::set<int>& wanted);
  void Clear(const std::string& path, const std::set<int>& wanted);
  void Park(int id);
  // The node that `path` names now (0: none the model tracks).
  int LiveAt(const std::string& path) const;

  mutable std::mutex m_lock;
  std::vector<Node> m_nodes{Node{}};  // id 0 is no node
  std::map<Key, int> m_live;
  std::map<int, int> m_fds;             // descriptor opened for writing -> node
  std::set<int> m_parked;
  int m_parkCount = 0;
};

}  // namespace vorn::platform
