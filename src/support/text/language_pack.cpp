#include "support/text/language_pack.h"

#include <map>
#include <mutex>

#include "support/text/unicode_punctuation.h"
#include "support/util/registry.h"

namespace {

// The shared packs. Holders own their packs too, so dropping an entry here
// never pulls a pack from under a thread that still reads it.
struct SharedPacks {
  std::mutex mutex;
  std::map<std::string, VornLangPackPtr> loaded;
  VornLangPackPtr defaultPack;
};

SharedPacks& Shared() {
  static SharedPacks packs;
  return packs;
}

bool IsAsciiSpace(unsigned c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

constexpr int kLatin1NoBreakSpace = 0xA0;
constexpr unsigned char kUtf8NoBreakLead = 0xC2;
constexpr unsigned char kUtf8NoBreakTrail = 0xA0;

}  // namespace

VornLangPack::VornLangPack(std::string name, bool builtIn)
    : m_builtIn(builtIn ? 1 : 0), m_name(std::move(name)) {
  for (int i = 0; i < 256; ++i) {
    m_sort[i] = static_cast<std::int16_t>(i);
    m_toIndex[i] = static_cast<unsigned char>(i);
  }
  if (builtIn) {
    // Fixed ASCII rules: the C locale of the running process must not change
    // how a textbase is cut or folded.
    for (int c = 'a'; c <= 'z'; ++c) m_charFlags[c] = kLetter;
    for (int c = 'A'; c <= 'Z'; ++c) {
      m_charFlags[c] = kLetter;
      m_toIndex[c] = static_cast<unsigned char>(c - 'A' + 'a');
    }
    for (int c = '0'; c <= '9'; ++c) m_charFlags[c] = kDigit;
  }
  RebuildWordClasses();
}

void VornLangPack::RebuildWordClasses() {
  for (int c = 0; c < 256; ++c) {
    if (c == 0)
      m_wordClass[c] = 3;
    else if (m_charFlags[c] & (kLetter | kDigit))
      m_wordClass[c] = 0;
    else if (IsAsciiSpace(static_cast<unsigned>(c)) || (c == kLatin1NoBreakSpace && !m_utf8))
      m_wordClass[c] = 2;
    else
      m_wordClass[c] = 1;
  }
}

int VornLangPack::MultiByteClass(const char* begin, const char* p) const {
  const auto c = static_cast<unsigned char>(*p);
  if (c == kUtf8NoBreakLead && static_cast<unsigned char>(p[1]) == kUtf8NoBreakTrail) return 2;
  if (c == kUtf8NoBreakTrail && p > begin && static_cast<unsigned char>(p[-1]) == kUtf8NoBreakLead) return 2;
  // A byte class cannot tell "é" from "¶": both are two bytes past ASCII.
  // The character the byte belongs to can.
  if (m_unicodePunctuation && m_wordClass[c] == 0 && vorn::support::IsUtf8Punctuation(begin, p)) return 1;
  return m_wordClass[c];
}

std::shared_ptr<VornLangPack> VornLangPack::MakeBuiltIn(const std::string& language) {
  return std::shared_ptr<VornLangPack>(new VornLangPack(language, true));
}

std::shared_ptr<VornLangPack> VornLangPack::LoadFromFile(const std::string& language,
                                                         const std::string& path) {
  std::shared_ptr<VornLangPack> pack(new VornLangPack(language, false));
  if (!pack->Load(path.c_str())) return nullptr;
  return pack;
}

VornLangPackPtr VornLangPack::GetDefault() {
  SharedPacks& shared = Shared();
  std::lock_guard lock(shared.mutex);
  if (!shared.defaultPack) shared.defaultPack = MakeBuiltIn(defaultName);
  return shared.defaultPack;
}

VornLangPackPtr VornLangPack::Get(const std::string& language, LoadStatus* status) {
  if (status) status->m_status = LoadStatus::kAvailable;
  if (language.empty()) return GetDefault();

  SharedPacks& shared = Shared();
  {
    std::lock_guard lock(shared.mutex);
    auto found = shared.loaded.find(language);
    if (found != shared.loaded.end()) return found->second;
  }

  std::string path;
  if (!GetLanguagePath(language, path)) {
    if (status) status->m_status = LoadStatus::kNotRegistered;
    return nullptr;
  }
  if (status) status->m_path = path;

  // The file is read outside the lock so a slow disk holds up no other
  // language; when two threads load the same language at once, the first to
  // enter its pack wins and both get that one.
  std::shared_ptr<VornLangPack> pack;
  if (path.empty()) {
    // A registered language without a file speaks with the built-in rules,
    // under its own name (the shared default pack is never renamed).
    pack = MakeBuiltIn(language);
  } else {
    pack = LoadFromFile(language, path);
    if (!pack) {
      if (status) status->m_status = LoadStatus::kCannotOpen;
      return nullptr;
    }
  }
  std::lock_guard lock(shared.mutex);
  auto [entry, inserted] = shared.loaded.emplace(language, std::move(pack));
  (void)inserted;
  return entry->second;
}

void VornLangPack::Release(const std::string& language) {
  SharedPacks& shared = Shared();
  std::lock_guard lock(shared.mutex);
  shared.loaded.erase(language);
}

void VornLangPack::Release(const VornLangPack* pack) {
  if (pack) Release(pack->GetName());
}

void VornLangPack::ReleaseAll() {
  SharedPacks& shared = Shared();
  std::lock_guard lock(shared.mutex);
  shared.loaded.clear();
  shared.defaultPack.reset();
}

void VornLangPack::ToIndex(char* data, std::size_t length) const {
  for (std::size_t i = 0; i < length; ++i)
    data[i] = static_cast<char>(m_toIndex[static_cast<unsigned char>(data[i])]);
}

std::string& VornLangPack::ToIndex(std::string& text) const {
  ToIndex(text.data(), text.size());
  return text;
}

int VornLangPack::Compare(std::string_view a, std::string_view b) const {
  const std::size_t common = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < common; ++i) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[i]);
    if (m_builtIn) {
      if (ca != cb) return ca < cb ? -1 : 1;
    } else if (m_sort[ca] != m_sort[cb]) {
      return m_sort[ca] - m_sort[cb];
    }
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

int VornLangPack::Compare(const unsigned char* a, const unsigned char* b) const {
  return Compare(std::string_view(reinterpret_cast<const char*>(a)),
                 std::string_view(reinterpret_cast<const char*>(b)));
}

int VornLangPack::CompareNoCase(std::string_view a, std::string_view b) const {
  if (a.size() != b.size()) return 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (m_toIndex[static_cast<unsigned char>(a[i])] != m_toIndex[static_cast<unsigned char>(b[i])])
      return 0;
  }
  return 1;
}
