// vornlang: registers language packs in the settings store and checks them.
//
//   vornlang register <language> <pack file>   store the file's absolute path
//   vornlang unregister <language>             remove the language's key
//   vornlang check <language>                  load the pack as the programs do
//
// The store is the one the programs use: VORN_REGISTRY, else the per-user
// default. Exit status 0 on success, 1 on failure, 2 on a usage error.
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/text/language_pack.h"
#include "support/util/registry.h"
#include "platform/file_system.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: vornlang register <language> <pack file>\n"
               "       vornlang unregister <language>\n"
               "       vornlang check <language>\n");
  return 2;
}

std::string LanguageKey(const std::string& language) { return CVornRegistry::LANGUAGES + "\\" + language; }

int Register(const std::string& language, const std::string& file) {
  std::error_code error;
  const std::string path = std::filesystem::absolute(file, error).lexically_normal().string();
  if (error || !vorn::platform::IsRegularFile(path)) {
    std::fprintf(stderr, "vornlang: no pack file %s\n", file.c_str());
    return 1;
  }
  // Check the file before the programs meet it.
  if (!VornLangPack::LoadFromFile(language, path)) {
    std::fprintf(stderr, "vornlang: cannot read %s\n", path.c_str());
    return 1;
  }
  if (!SetVornValue(LanguageKey(language), CVornRegistry::PATH, path)) {
    std::fprintf(stderr, "vornlang: cannot write the settings store %s\n",
                 vorn::VornSettingsStore().Path().c_str());
    return 1;
  }
  std::printf("%s -> %s\n", language.c_str(), path.c_str());
  return 0;
}

int Unregister(const std::string& language) {
  if (!DeleteVornKey(CVornRegistry::LANGUAGES, language)) {
    std::fprintf(stderr, "vornlang: %s is not registered\n", language.c_str());
    return 1;
  }
  return 0;
}

int Check(const std::string& language) {
  VornLangPack::LoadStatus status;
  VornLangPackPtr pack = VornLangPack::Get(language, &status);
  if (!pack) {
    if (status.m_status == VornLangPack::LoadStatus::kNotRegistered)
      std::fprintf(stderr, "vornlang: %s is not registered\n", language.c_str());
    else
      std::fprintf(stderr, "vornlang: cannot open %s\n", status.m_path.c_str());
    return 1;
  }
  int letters = 0, digits = 0;
  for (int c = 1; c < 256; ++c) {
    const auto flags = pack->GetFlags(static_cast<unsigned char>(c));
    if (flags & VornLangPack::kLetter) ++letters;
    if (flags & VornLangPack::kDigit) ++digits;
  }
  std::printf("%s: %s\nletters %d, digits %d; query words %s %s %s\n", pack->GetName().c_str(),
              pack->IsBuiltIn() ? "built-in rules" : status.m_path.c_str(), letters, digits,
              pack->GetAndWord().c_str(), pack->GetOrWord().c_str(), pack->GetNotWord().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  if (command == "register" && argc == 4) return Register(argv[2], argv[3]);
  if (command == "unregister" && argc == 3) return Unregister(argv[2]);
  if (command == "check" && argc == 3) return Check(argv[2]);
  return Usage();
}
