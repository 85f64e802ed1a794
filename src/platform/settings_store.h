#pragma once
// The settings store: the machine's hierarchical settings (keys, subkeys and
// typed values) kept in one text file in the ".reg" export style. The file
// format is described in docs/formats/settings-store.md.
//
// Key paths are full paths whose components are separated by a backslash,
// hive first: "HKEY_LOCAL_MACHINE\SOFTWARE\VORN\Orvex Server". Empty
// components (a leading, trailing or doubled backslash) are ignored. Key and
// value names compare without regard to ASCII case and keep the case in which
// they were first written. The empty value name is the key's default value.
//
// This file and settings_store.cpp depend on the C++ and POSIX libraries only:
// they are also built alone as the static library `vornsettings`.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::platform {

// Value types, numbered as the registry numbers them. Types other than these
// are kept and written back unchanged as raw bytes.
inline constexpr uint32_t kSettingsString = 1;  // text; the data holds no terminator
inline constexpr uint32_t kSettingsBinary = 3;  // a block of bytes
inline constexpr uint32_t kSettingsDword = 4;   // 4 bytes, little-endian

struct SettingsValue {
  uint32_t type = kSettingsString;
  std::string data;  // bytes as described by the type

  static SettingsValue String(std::string text);
  static SettingsValue Dword(uint32_t number);
  static SettingsValue Binary(std::string bytes);

  // The number of a DWORD value; false (number unchanged) for any other type
  // or for a DWORD whose data is not exactly 4 bytes.
  bool AsDword(uint32_t& number) const;

  bool operator==(const SettingsValue&) const = default;
};

struct NamedSettingsValue {
  std::string name;
  SettingsValue value;
};

// One snapshot of the whole store in memory. Not synchronised: a tree belongs
// to one thread at a time. Subkeys enumerate in ASCII-case-insensitive name
// order; values in the order in which they were first written.
class SettingsTree {
 public:
  SettingsTree();
  ~SettingsTree();
  SettingsTree(SettingsTree&&) noexcept;
  SettingsTree& operator=(SettingsTree&&) noexcept;
  SettingsTree(const SettingsTree&) = delete;
  SettingsTree& operator=(const SettingsTree&) = delete;

  // Reads the text of a store file. Never fails: lines that cannot be read
  // (and the values of a section whose header cannot be read) are skipped and
  // counted in *skipped_lines when given.
  static SettingsTree Parse(std::string_view text, size_t* skipped_lines = nullptr);

  // The canonical text of the tree: "REGEDIT4", then one section per key that
  // holds values or has no subkeys, depth first. Parse(Serialize()) gives an
  // equal tree.
  std::string Serialize() const;

  bool Empty() const;

  bool HasKey(std::string_view key) const;

  // Creates the key and every missing parent. False for an empty path or a
  // name holding a control character.
  bool CreateKey(std::string_view key);

  // Removes the key with all its subkeys and values; false when it is absent.
  bool DeleteKey(std::string_view key);

  // The value, or null when the key or the value is absent. The pointer is
  // valid until the tree changes.
  const SettingsValue* FindValue(std::string_view key, std::string_view name) const;

  // Stores the value, creating the key when needed; an existing value keeps
  // its name's case and its place. False for an invalid key path or a value
  // name holding a control character.
  bool SetValue(std::string_view key, std::string_view name, SettingsValue value);

  // False when the key or the value is absent.
  bool DeleteValue(std::string_view key, std::string_view name);

  // Removes every value of the key, keeping its subkeys; false when the key
  // is absent.
  bool ClearValues(std::string_view key);

  // Append the key's values / subkey names to out; false (out unchanged) when
  // the key is absent.
  bool ListValues(std::string_view key, std::vector<NamedSettingsValue>& out) const;
  bool ListSubkeys(std::string_view key, std::vector<std::string>& out) const;

  bool operator==(const SettingsTree& other) const;

  struct Key;  // defined in the .cpp only

 private:
  std::unique_ptr<Key> m_root;
};

// The store file at one path. Every call opens, locks and closes what it
// needs, so one object may be used from any thread, and any number of threads
// and processes may use the same file at once:
// - Read takes a shared flock on the companion lock file "<path>.lock";
// - Update takes an exclusive flock on it, reads the file, applies the change
//   and replaces the file atomically (temporary file in the same folder,
//   fsync, rename, fsync of the folder). Every change is such a
//   read-modify-write, so writers of different values never lose each
//   other's work, and a crash leaves either the old or the new file.
// A store file reached through a symbolic link is replaced at the link's
// target. Comments and unreadable lines of the file are not kept by a write.
class SettingsStore {
 public:
  explicit SettingsStore(std::string path);

  // The store named by the environment at the time of the call: the path in
  // VORN_REGISTRY, else DefaultPath().
  static SettingsStore FromEnvironment();

  // The per-user default: $XDG_CONFIG_HOME/vorn/registry.reg (when that is an
  // absolute path), else <home>/.config/vorn/registry.reg; empty when the
  // home folder is unknown.
  static std::string DefaultPath();

  const std::string& Path() const { return m_path; }

  // Fills out with a snapshot of the store. A missing file reads as an empty
  // store (true). False only when the file exists but cannot be read; the
  // reason then goes to *error when given. A read never creates files: when
  // the lock file is missing or cannot be opened, the file is read without
  // the lock, which the atomic replace makes safe.
  bool Read(SettingsTree& out, std::string* error = nullptr) const;

  // One transaction under the exclusive lock: the current contents are read,
  // change() edits them, and when it returns true the file is replaced (not
  // rewritten when the text is unchanged). Returns true when the change was
  // accepted and stored; false when change() returned false (nothing is
  // written, *error untouched) or on an I/O failure (reason in *error).
  // The parent folder is created when missing. change() must not call this
  // store again (the lock is held); an exception from it propagates and
  // leaves the file untouched.
  bool Update(const std::function<bool(SettingsTree&)>& change, std::string* error = nullptr) const;

  // One-call helpers, each one Read or one Update.
  bool GetString(std::string_view key, std::string_view name, std::string& text) const;  // string type only
  bool GetDword(std::string_view key, std::string_view name, uint32_t& number) const;    // see AsDword
  bool SetValue(std::string_view key, std::string_view name, SettingsValue value) const;

 private:
  std::string m_path;
};

}  // namespace vorn::platform
