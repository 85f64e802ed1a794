// vornproject: sets up a search project over a folder of HTML pages and the
// settings the programs read, for the demo and for anyone serving their own
// pages.
//
//   vornproject create <folder> <name> <documents> [options]
//       Writes <folder>/<name>.cfg, .ini, .idx and html.ftd: one document type
//       "HTML Files" (handler format HTML) over the documents folder and its
//       subfolders; fields "All Fields" (0), Title (1) and Body (2), all
//       searchable and open to wildcards and phrases, Title also with a
//       dictionary; one title column (Title); updated every day at 03:00, so
//       a project never indexed is due at the server's first check.
//       Options: --url <prefix>      documents are shown from <prefix>/<path
//                                    below the documents folder>
//                --toolbar <url>     result links open the frame program with
//                                    this toolbar; --toolbar-size <rows>
//                --filters <list>    file patterns (default "*.html;*.htm")
//                --language <name>   language pack of the project
//                --spider <url>      the documents are downloaded from this
//                                    site (its folder and below, obeying
//                                    robots.txt and META robots) into the
//                                    documents folder at each update, which
//                                    must lie under the server's "TmpRoot";
//                                    writes <folder>/<name>.spd
//   vornproject set <key> <value name> <text>     a string value
//   vornproject set-number <key> <value name> <n> a DWORD value
//   vornproject set-password <user>               an administrator of the
//       server: the password is the first line of standard input (never an
//       argument, which other users could read); its signature is stored
//   vornproject startup <entry>...                the server's start-up list
//       (an entry is a configuration path, "*" in front to load it at start)
//   vornproject form <cfg>
//       Writes the project's search form through the form-writer plug-in
//       (libCalvora.so beside this program): the form set, the search page
//       <HTML folder>/<name>/<name>.html with its web files, the project's
//       result and wildcard templates, and its toolbar (the navigation page).
//
// Keys are relative to HKEY_LOCAL_MACHINE\SOFTWARE\VORN ("Orvex Server"). The
// store is the one the programs use: VORN_REGISTRY, else the per-user
// default. Exit status 0 on success, 1 on failure, 2 on a usage error.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "interfaces/form_writer.h"
#include "platform/dynamic_library.h"
#include "support/project/field_defs.h"
#include "support/project/field_layout.h"
#include "support/project/html_type_options.h"
#include "support/project/index_request.h"
#include "support/project/ini_worker.h"
#include "support/project/project_cfg.h"
#include "support/util/registry.h"
#include "support/util/signature.h"
#include "platform/file_system.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: vornproject create <folder> <name> <documents> [--url <prefix>] [--toolbar <url>]\n"
               "                          [--toolbar-size <rows>] [--filters <list>] [--language <name>]\n"
               "                          [--spider <url>]\n"
               "       vornproject set <key> <value name> <text>\n"
               "       vornproject set-number <key> <value name> <number>\n"
               "       vornproject set-password <user>   (the password on standard input)\n"
               "       vornproject startup <entry>...\n"
               "       vornproject form <cfg>\n");
  return 2;
}

struct CreateOptions {
  std::string url;
  std::string toolbar;
  std::string toolbarSize = "40";
  std::string filters = "*.html;*.htm";
  std::string language;
  std::string spider;
};

// A spider definition that downloads one site into `docs`.
bool WriteSpiderDefinition(const std::string& path, const std::string& docs, const std::string& url) {
  INIWorker spd(path, 0);
  spd.BeginBatch();
  spd.DeleteContents();
  spd.SetSection("Global");
  spd.PutString("Base Directory", docs);
  spd.PutBoolean("Quit On Error", 0);
  spd.PutNum("Targets", 1);
  spd.SetSection("Netiquette");
  spd.PutBoolean("Robots.txt", 1);
  spd.PutBoolean("Robots META tag", 1);
  spd.SetSection("Target1");
  spd.PutString("Root URL", url);
  spd.PutBoolean("Subtree Only", 1);
  return spd.CommitBatch() != 0;
}

std::string Absolute(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  std::string text = (error ? std::filesystem::path(path) : absolute).lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

int Create(const std::string& folderArg, const std::string& name, const std::string& docsArg,
           const CreateOptions& options) {
  const std::string folder = Absolute(folderArg);
  const std::string docs = Absolute(docsArg);
  if (!options.spider.empty()) {
    vorn::platform::MakeFolders(docs);  // the spider fills it
  }
  if (name.empty() || name.find_first_of("/\\") != std::string::npos) {
    std::fprintf(stderr, "vornproject: a project name holds no slash\n");
    return 1;
  }
  if (!vorn::platform::IsFolder(docs)) {
    std::fprintf(stderr, "vornproject: no folder %s\n", docs.c_str());
    return 1;
  }
  vorn::platform::MakeFolders(folder);

  // Every field searchable (words indexed, routed to "All Fields"), with
  // wildcards and phrases.
  const uint32_t text = FIELDRULE_WILDCARD | FIELDRULE_PROXIMITY;
  CVornFileINI ini;
  AddGeneralSearchField(ini, "All Fields", text);
  AddSearchField(ini, "Title", {"*<title>"}, text | FIELDRULE_DICTIONARY, 1, 0);
  AddSearchField(ini, "Body", {"*<body>*"}, text, 2, 0);
  ini.AddTitleItem(new VornTitleItem(1, 0));
  if (!ini.Save(folder + "/" + name + ".ini") || !ini.SaveFTD(0, folder + "/html.ftd", 1)) {
    std::fprintf(stderr, "vornproject: cannot write the field definitions in %s\n", folder.c_str());
    return 1;
  }

  auto* idx = new CVornFileIDX;
  idx->AddFileType(std::make_unique<CVornFileType>("HTML Files", "html.ftd", "HTML", options.filters));
  idx->AddIDXitem(CVornFileIDXitem(docs, CVornFileIDXitem::IDX_FOLDER, 1, ""));
  CVornFileCFG cfg;
  cfg.SetIDX(idx, 1);
  if (!idx->Save(folder + "/" + name + ".idx")) {
    std::fprintf(stderr, "vornproject: cannot write the index request in %s\n", folder.c_str());
    return 1;
  }
  cfg.Create(name, folder + "/index", 0);
  cfg.SetTempFolder(folder + "/work");
  if (!options.language.empty()) cfg.SetLanguage(options.language);
  if (!options.toolbar.empty()) {
    cfg.SetToolbarURL(options.toolbar);
    cfg.SetToolbarSize(options.toolbarSize);
  }
  if (!options.url.empty()) cfg.GetPath2URL().Add(docs, options.url);
  if (!options.spider.empty()) {
    if (!WriteSpiderDefinition(folder + "/" + name + ".spd", docs, options.spider)) {
      std::fprintf(stderr, "vornproject: cannot write the spider definition in %s\n", folder.c_str());
      return 1;
    }
    cfg.EnableSpidering(1);
  }
  cfg.SetSchedule(SCHEDULE_WEEKLY);
  cfg.SetScheduleMask(0x7F);
  cfg.SetScheduleTime(std::chrono::hours(3));
  const std::string path = folder + "/" + name + ".cfg";
  if (!cfg.SaveAs(path) || !WriteShippedHtmlOptions(cfg, 0)) {
    std::fprintf(stderr, "vornproject: cannot write %s\n", path.c_str());
    return 1;
  }
  std::printf("%s\n", path.c_str());
  return 0;
}

int StoreFailed() {
  std::fprintf(stderr, "vornproject: cannot write the settings store %s\n", vorn::VornSettingsStore().Path().c_str());
  return 1;
}

// The server compares the signature of a login's password with this value.
int SetPassword(const std::string& user) {
  if (user.empty()) return Usage();
  std::string password;
  std::getline(std::cin, password);
  if (!password.empty() && password.back() == '\r') password.pop_back();
  if (password.empty()) {
    std::fprintf(stderr, "vornproject: no password on standard input\n");
    return 1;
  }
  const uint32_t signature = signature32(std::string_view(password)).GetValue();
  return SetVornValue(CVornRegistry::ORVEX_SERVER_USERS, user, signature) ? 0 : StoreFailed();
}

int WriteForm(const std::string& cfgPath) {
  CVornFileCFG cfg;
  if (!cfg.Load(cfgPath)) {
    std::fprintf(stderr, "vornproject: cannot read %s\n", cfgPath.c_str());
    return 1;
  }
  CVornFileINI fields;
  fields.Load(cfg.GetFileINI());
  vorn::platform::DynamicLibrary library("libCalvora.so");
  std::string error;
  if (!library.IsOpen() || !CheckInterfaceVersion(library, "VornFormWriterVersion", kVornFormWriterVersion, &error)) {
    std::fprintf(stderr, "vornproject: %s\n", library.IsOpen() ? error.c_str() : library.ErrorMessage().c_str());
    return 1;
  }
  auto writeSFM = library.Function<int(CVornFileCFG*, CVornFileINI*)>("WriteSFM");
  if (writeSFM == nullptr) {
    std::fprintf(stderr, "vornproject: %s\n", library.ErrorMessage().c_str());
    return 1;
  }
  if (!writeSFM(&cfg, &fields)) {
    std::fprintf(stderr, "vornproject: the search form of %s was not written (see the trace)\n", cfgPath.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  if (command == "create") {
    if (argc < 5) return Usage();
    CreateOptions options;
    for (int i = 5; i < argc; i += 2) {
      if (i + 1 >= argc) return Usage();
      const std::string option = argv[i];
      const std::string value = argv[i + 1];
      if (option == "--url") {
        options.url = value;
      } else if (option == "--toolbar") {
        options.toolbar = value;
      } else if (option == "--toolbar-size") {
        options.toolbarSize = value;
      } else if (option == "--filters") {
        options.filters = value;
      } else if (option == "--language") {
        options.language = value;
      } else if (option == "--spider") {
        options.spider = value;
      } else {
        return Usage();
      }
    }
    return Create(argv[2], argv[3], argv[4], options);
  }
  if (command == "set" && argc == 5) return SetVornValue(argv[2], argv[3], std::string(argv[4])) ? 0 : StoreFailed();
  if (command == "set-number" && argc == 5) {
    char* end = nullptr;
    const unsigned long number = std::strtoul(argv[4], &end, 10);
    if (end == argv[4] || *end != '\0' || number > 0xFFFFFFFFul) return Usage();
    return SetVornValue(argv[2], argv[3], static_cast<uint32_t>(number)) ? 0 : StoreFailed();
  }
  if (command == "form" && argc == 3) return WriteForm(argv[2]);
  if (command == "set-password" && argc == 3) return SetPassword(argv[2]);
  if (command == "startup" && argc >= 3) {
    return WriteListOfDBNames(std::vector<std::string>(argv + 2, argv + argc)) ? 0 : StoreFailed();
  }
  return Usage();
}
