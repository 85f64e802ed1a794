#pragma once
// The file helpers of one indexing run: the textbase root under which every
// file of the file table lies, creation (with an optional backup), opening,
// a small set of cached reading descriptors, and the run's temporary folder.
//
// One object per run, used by one thread. Failures that the indexer treats
// as fatal are written to the sink and thrown as TextbaseFatal (run code 1).
#include <array>
#include <cstdint>
#include <string>

#include "format/file_table.h"
#include "index/textbase/file_io.h"
#include "index/textbase/messages.h"

namespace vorn::textbase {

// The writers name their files by the format's file codes.
using format::FileCode;
using format::FileRow;
using enum format::FileRow;

// A file in the run's temporary folder, removed when the object dies.
class TempFile {
 public:
  TempFile() = default;
  TempFile(File file, std::string path) : m_file(std::move(file)), m_path(std::move(path)) {}
  ~TempFile();
  TempFile(TempFile&&) noexcept = default;
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  bool IsOpen() const { return m_file.IsOpen(); }
  int Fd() const { return m_file.Fd(); }
  const std::string& Path() const { return m_path; }

 private:
  File m_file;
  std::string m_path;
};

class TextbaseFiles {
 public:
  static constexpr int kSlotCount = 53;
  // Owner read/write, as every textbase file is created.
  static constexpr unsigned kFileMode = 0600;

  explicit TextbaseFiles(MessageSink& sink = NullMessageSink());
  // Closes the reading slots and removes the run's temporary folder with
  // whatever is still in it.
  ~TextbaseFiles();
  TextbaseFiles(const TextbaseFiles&) = delete;
  TextbaseFiles& operator=(const TextbaseFiles&) = delete;

  MessageSink& Sink() const { return *m_sink; }

  // The textbase root: the folder the textbase is built in.
  void SetRoot(std::string root) { m_root = std::move(root); }
  const std::string& Root() const { return m_root; }

  std::string BuildTextbasePath(uint32_t code) const { return format::TextbasePath(m_root, code); }
  bool Exists(uint32_t code) const;
  // Removes the file; true when it is gone afterwards (absent counts).
  bool Delete(uint32_t code) const;
  // Renames one textbase file over another; fatal with "Could not rename
  // file '%s': %s" when it fails.
  void Rename(uint32_t from, uint32_t to) const;

  // Creates the folders along `path` (every prefix ending before a '/'),
  // ignoring failures.
  static void MakeFolders(const std::string& path);

  // Creates (truncating) a file for reading and writing. With keep_backup an
  // existing file is first renamed to the same name with the extension
  // ".BAK" (an older backup is replaced). Fatal on failure: "Error creating
  // backup of file '%s':\n%s\n" or "Error creating file '%s':\n%s\n".
  File CreateTextbaseFile(uint32_t code, bool keep_backup);
  // Opens with open(2) flags. A missing file with missing_is_fine gives a
  // closed File; any other failure is fatal: "Cannot open file '%s':\n\t%s\n".
  File OpenTextbaseFile(uint32_t code, int flags, bool missing_is_fine);
  // Opens read-only; a closed File when it cannot be opened.
  File OpenSharedTextbaseFile(uint32_t code) const;
  // Opens for reading and writing, creating the folders and the file when
  // needed (never truncating). Fatal: "Invalid file '%s'.".
  File OpenOrCreateTextbaseFile(uint32_t code);

  // A read-only descriptor kept in one of 53 slots, so that repeated reads
  // of the same files do not reopen them. -1 when the file cannot be opened.
  // The descriptor belongs to the slots: give it back with CloseTextbaseFile
  // or let the object close it. When the process is out of descriptors, the
  // least recently used slot is closed and the open retried.
  int OpenCachedTextbaseFile(uint32_t code);
  // Closes a descriptor from OpenCachedTextbaseFile and frees its slot.
  void CloseTextbaseFile(int fd);

  // The folder for temporary files: an empty path means $TMPDIR (or /tmp);
  // a trailing '/' is dropped. Fatal (level 3) when it is missing, not a
  // folder, or not readable and writable.
  void SetTempFolder(std::string path);
  const std::string& TempFolder() const { return m_tempFolder; }
  // A folder unique to this run inside the temporary folder (created on the
  // first call, mode 0700): temporary and sorter files live here, so runs of
  // different projects or processes never meet. Fatal when it cannot be made.
  // The run holds an exclusive flock on the folder for its life, so that a
  // folder left by a killed run can be told from one in use.
  const std::string& RunFolder();
  // Removes the run folders ("vornidx.*") in `temp_folder` that no run
  // holds: those a killed run left behind. A folder changed within the last
  // `min_age_seconds` is left alone (its run may not have locked it yet).
  // The number removed.
  static int RemoveStaleRunFolders(const std::string& temp_folder, int64_t min_age_seconds = 60);
  // A new temporary file "TBX%05x.$$$" in the run folder, created exclusively
  // (a taken name is skipped for the next number). Fatal (level 4) on failure.
  TempFile CreateTempFile();
  // Creates `name` in the run folder exclusively, read/write. A closed File
  // when it cannot be created (errno tells why).
  File CreateRunFile(const std::string& name);

 private:
  struct Slot {
    int fd = -1;
    uint32_t code = 0;
    uint64_t stamp = 0;
  };
  bool CloseLeastRecentSlot();

  MessageSink* m_sink;
  std::string m_root;
  std::string m_tempFolder;
  std::string m_runFolder;
  int m_runFolderLock = -1;  // the run folder's descriptor, holding its flock
  std::array<Slot, kSlotCount> m_slots{};
  uint64_t m_uses = 0;
  unsigned m_tempNumber = 0;
};

}  // namespace vorn::textbase
