/*
 * Reads and writes settings under a fixed machine-wide root by turning a relative key name into a
 * full store path and working on a SettingsTree. A getter or list reader fills a local tree
 * through ReadSnapshot and looks things up there, while a setter or deleter hands Transact an edit
 * that changes the tree it is given. NoThrow turns the outcome into 1 or 0. No settings are cached
 * here, so two calls in a row may see different contents if another writer comes between them.
 */
#include "support/util/registry.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

using vorn::platform::kSettingsBinary;
using vorn::platform::kSettingsDword;
using vorn::platform::kSettingsString;
using vorn::platform::SettingsTree;
using vorn::platform::SettingsValue;

namespace vorn {

// The base already ends in a backslash, so the key is appended as it stands: "Languages" becomes
// HKEY_LOCAL_MACHINE\SOFTWARE\VORN\Languages.
std::string VornKeyPath(std::string_view key) {
  std::string path = "HKEY_LOCAL_MACHINE\\" + CVornRegistry::KEY_VORN_BASE;
  path += key;
  return path;
}

platform::SettingsStore VornSettingsStore() { return platform::SettingsStore::FromEnvironment(); }

}  // namespace vorn

namespace {

// The functions keep the registry's convention of a plain result, so nothing
// may escape them, not even an allocation failure.
template <typename Body>
int NoThrow(Body body) noexcept {
  // False and an exception both come back as 0, so a caller cannot tell a missing value from a
  // failed allocation.
  try {
    return body() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

bool ReadSnapshot(SettingsTree& tree) { return vorn::VornSettingsStore().Read(tree); }

// An edit must do its work on the tree it is handed. Calling SetVornValue from inside it would
// start a second store operation while the first still holds the exclusive lock.
template <typename Edit>
bool Transact(Edit edit) {
  return vorn::VornSettingsStore().Update(edit);
}

// Bytes as a fixed buffer would hold them: a text value with its terminator.
std::string StoredBytes(const SettingsValue& value) {
  // A string value's data does not include the terminator, so the text "abc" counts as 4 bytes
  // here while a binary value of 3 bytes stays 3.
  if (value.type == kSettingsString) return value.data + std::string(1, '\0');
  return value.data;
}

// A value read into a text buffer of max_length characters plus terminator,
// whatever its type; the text ends at the first zero byte.
bool ValueAsText(const SettingsValue& value, uint64_t max_length, std::string& text) {
  const std::string bytes = StoredBytes(value);
  // The extra one is for the terminator: with max_length 260, a string of 260 characters has 261
  // bytes and fits, one of 261 does not. The 64-bit parameter keeps the sum from wrapping for the
  // largest uint32_t.
  if (bytes.size() > max_length + 1) return false;
  text = bytes.substr(0, bytes.find('\0'));
  return true;
}

// A text as a string value stores it: up to its first zero byte.
std::string UpToZero(std::string_view text) { return std::string(text.substr(0, text.find('\0'))); }

int ReadText(std::string_view key, std::string_view value_name, std::string& text, uint32_t max_length) {
  return NoThrow([&] {
    SettingsTree tree;
    if (!ReadSnapshot(tree)) return false;
    const SettingsValue* value = tree.FindValue(vorn::VornKeyPath(key), value_name);
    // ValueAsText assigns text only after its length check, so a missing or overlong value leaves
    // the caller's string as it was.
    return value != nullptr && ValueAsText(*value, max_length, text);
  });
}

int StoreValue(std::string_view key, std::string_view value_name, SettingsValue value) {
  return NoThrow([&] {
    return Transact([&](SettingsTree& tree) { return tree.SetValue(vorn::VornKeyPath(key), value_name, value); });
  });
}

std::string SubkeyPath(std::string_view parent, std::string_view child) {
  std::string path(parent);
  path += '\\';
  path += child;
  return path;
}

}  // namespace

VornKeyHandle GetVornKey(std::string_view key, uint32_t access) {
  try {
    SettingsTree tree;
    const std::string path = vorn::VornKeyPath(key);
    if (!ReadSnapshot(tree) || !tree.HasKey(path)) return {};
    return VornKeyHandle(path, access);
  } catch (...) {
    return {};
  }
}

VornKeyHandle CreateVornKey(std::string_view key, uint32_t access) {
  try {
    const std::string path = vorn::VornKeyPath(key);
    if (!Transact([&](SettingsTree& tree) { return tree.CreateKey(path); })) return {};
    return VornKeyHandle(path, access);
  } catch (...) {
    return {};
  }
}

int GetVornValue(std::string_view key, std::string_view value_name, std::string& text, uint32_t max_length) {
  return ReadText(key, value_name, text, max_length);
}

int GetVornValue(std::string_view key, std::string_view value_name, void* buffer, uint32_t& size) {
  return NoThrow([&] {
    if (buffer == nullptr) return false;
    SettingsTree tree;
    if (!ReadSnapshot(tree)) return false;
    const SettingsValue* value = tree.FindValue(vorn::VornKeyPath(key), value_name);
    if (value == nullptr) return false;
    const std::string bytes = StoredBytes(*value);
    // Tested before anything is copied, so a short buffer leaves both buffer and size alone. It
    // also means the cast below loses nothing.
    if (bytes.size() > size) return false;
    std::memcpy(buffer, bytes.data(), bytes.size());
    size = static_cast<uint32_t>(bytes.size());
    return true;
  });
}

int GetVornValue(std::string_view key, std::string_view value_name, uint32_t& number) {
  return NoThrow([&] {
    SettingsTree tree;
    if (!ReadSnapshot(tree)) return false;
    const SettingsValue* value = tree.FindValue(vorn::VornKeyPath(key), value_name);
    if (value == nullptr || value->data.size() != 4) return false;
    // The length test alone would let the string "1234" through, as its data is 4 bytes too.
    if (value->type != kSettingsDword && value->type != kSettingsBinary) return false;
    uint32_t result = 0;
    // Starts at the most significant byte, which is stored last: the hex bytes 10 27 00 00 build
    // 0, 0, 0x27 and then 0x2710, that is 10000. The cast to unsigned char keeps a byte of 0x80 or
    // more from being sign-extended over the higher bits.
    for (int i = 3; i >= 0; --i) result = (result << 8) | static_cast<unsigned char>(value->data[i]);
    number = result;
    return true;
  });
}

int SetVornValue(std::string_view key, std::string_view value_name, std::string_view text) {
  return StoreValue(key, value_name, SettingsValue::String(UpToZero(text)));
}

int SetVornValue(std::string_view key, std::string_view value_name, uint32_t number) {
  return StoreValue(key, value_name, SettingsValue::Dword(number));
}

int SetVornValue(std::string_view key, std::string_view value_name, const void* buffer, uint32_t length) {
  // Null with length 0 is allowed and stores an empty binary value.
  if (buffer == nullptr && length > 0) return 0;
  std::string bytes;
  // The copy is made before StoreValue enters NoThrow, so it needs a handler of its own.
  try {
    if (length > 0) bytes.assign(static_cast<const char*>(buffer), length);
  } catch (...) {
    return 0;
  }
  return StoreValue(key, value_name, SettingsValue::Binary(std::move(bytes)));
}

int DeleteVornValue(std::string_view key, std::string_view value_name) {
  return NoThrow([&] {
    return Transact([&](SettingsTree& tree) { return tree.DeleteValue(vorn::VornKeyPath(key), value_name); });
  });
}

int DeleteVornKey(std::string_view key, std::string_view subkey) {
  return NoThrow([&] {
    // An empty subkey name would name the key itself.
    if (subkey.find_first_not_of('\\') == std::string_view::npos) return false;
    const std::string path = vorn::VornKeyPath(key);
    // Both steps run in one transaction, so no other writer can remove the parent between the test
    // and the deletion.
    return Transact([&](SettingsTree& tree) { return tree.HasKey(path) && tree.DeleteKey(SubkeyPath(path, subkey)); });
  });
}

int EnumValues(std::string_view key, std::vector<std::string>& texts) {
  return NoThrow([&] {
    constexpr size_t kLimit = 256;
    SettingsTree tree;
    std::vector<vorn::platform::NamedSettingsValue> values;
    if (!ReadSnapshot(tree) || !tree.ListValues(vorn::VornKeyPath(key), values)) return false;
    for (const auto& named : values) {
      std::string text;
      // An oversized value is skipped and the rest still listed. Passing 255 leaves room for the
      // terminator, so a string of 255 characters is the longest kept.
      if (named.name.size() > kLimit || !ValueAsText(named.value, kLimit - 1, text)) continue;
      texts.push_back(std::move(text));
    }
    return true;
  });
}

int EnumKeys(std::string_view key, std::vector<std::string>& names) {
  return NoThrow([&] {
    constexpr size_t kLimit = 255;
    SettingsTree tree;
    std::vector<std::string> subkeys;
    if (!ReadSnapshot(tree) || !tree.ListSubkeys(vorn::VornKeyPath(key), subkeys)) return false;
    for (std::string& name : subkeys) {
      if (!name.empty() && name.size() <= kLimit) names.push_back(std::move(name));
    }
    return true;
  });
}

int GetTalkingHeadPath(std::string_view format, std::string& path) {
  return ReadText(SubkeyPath(CVornRegistry::TALKING_HEADS, format), CVornRegistry::PATH, path, 260);
}

int GetTalkingHeadFilter(std::string_view format, std::string& filter) {
  return ReadText(SubkeyPath(CVornRegistry::TALKING_HEADS, format), CVornRegistry::FILTERS, filter, 255);
}

int GetLanguagePath(std::string_view language, std::string& path) {
  return ReadText(SubkeyPath(CVornRegistry::LANGUAGES, language), CVornRegistry::PATH, path, 260);
}

// The list is read by number, not by enumeration, so a gap ends it: the
// server then starts with the projects before the gap.
int GetListOfDBNames(std::vector<std::string>& names) {
  return NoThrow([&] {
    SettingsTree tree;
    std::vector<vorn::platform::NamedSettingsValue> values;
    const std::string path = vorn::VornKeyPath(CVornRegistry::ORVEX_SERVER_DB);
    if (!ReadSnapshot(tree) || !tree.ListValues(path, values)) return false;
    size_t longest = 0;
    // The longest data in the key serves as the limit, so ValueAsText never refuses an entry for
    // its length.
    for (const auto& named : values) longest = std::max(longest, named.value.data.size());
    // The bound is the count of all values, whatever their names. With Name1, Name2 and Name4 it
    // is 3: two names are appended, then Name3 is not found and the result is 0.
    for (size_t i = 1; i <= values.size(); ++i) {
      const SettingsValue* value = tree.FindValue(path, CVornRegistry::DATABASE_NAME_PREFIX + std::to_string(i));
      std::string text;
      if (value == nullptr || !ValueAsText(*value, longest, text)) return false;
      names.push_back(std::move(text));
    }
    return true;
  });
}

// Removing and writing in one transaction means a crash between the two can
// never leave an empty list, and no old NameK beyond the new end survives to
// lengthen the count that the reader goes by.
int WriteListOfDBNames(const std::vector<std::string>& names) {
  return NoThrow([&] {
    const std::string path = vorn::VornKeyPath(CVornRegistry::ORVEX_SERVER_DB);
    return Transact([&](SettingsTree& tree) {
      // The key is created first so that ClearValues has a key to work on when no list was ever
      // stored.
      if (!tree.CreateKey(path) || !tree.ClearValues(path)) return false;
      for (size_t i = 0; i < names.size(); ++i) {
        const std::string name = CVornRegistry::DATABASE_NAME_PREFIX + std::to_string(i + 1);
        if (!tree.SetValue(path, name, SettingsValue::String(UpToZero(names[i])))) return false;
      }
      return true;
    });
  });
}

// The key itself is left in place, so a later GetListOfDBNames succeeds with no names.
int DeleteListOfDBNames() {
  return NoThrow([&] {
    const std::string path = vorn::VornKeyPath(CVornRegistry::ORVEX_SERVER_DB);
    return Transact([&](SettingsTree& tree) { return tree.ClearValues(path); });
  });
}

int GetDBRoot(std::string& db_root) {
  return NoThrow([&] {
    if (!GetVornKey(CVornRegistry::ORVEX_SERVER_DB, kVornKeyRead)) return false;
    std::string path = "HKEY_CURRENT_USER\\" + CVornRegistry::KEY_VORN_BASE;
    // glibc takes this name from argv[0] without its directory, so a program started through a
    // renamed file or link reads a different key. For the name demo the path becomes
    // HKEY_CURRENT_USER\SOFTWARE\VORN\demo\Orvex Server\Databases.
    path += program_invocation_short_name;
    path += '\\';
    path += CVornRegistry::ORVEX_SERVER_DB;
    SettingsTree tree;
    if (!ReadSnapshot(tree)) return false;
    const SettingsValue* value = tree.FindValue(path, CVornRegistry::DBROOT);
    std::string text;
    // An empty text counts as not set; db_root is assigned only after this test.
    if (value == nullptr || !ValueAsText(*value, 260, text) || text.empty()) return false;
    db_root = std::move(text);
    return true;
  });
}
