/*
 * Binds one document type of a configuration to its field definitions and keeps track of the
 * parsers working for it. The constructor loads the configuration, then the INI file it names,
 * then the field definition file of the type, and throws when the type has none. Afterwards
 * parsers are put on the indexing, highlight or fields list and leave it through the matching Free
 * call, which also deletes them. One mutex guards these lists, the filter cache and the language
 * pack.
 */
#include "support/handler/doc_handler.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "support/project/field_defs.h"
#include "support/project/ini_worker.h"
#include "support/handler/parse_file.h"
#include "support/handler/parse_input.h"
#include "support/util/paths.h"
#include "support/project/project_cfg.h"

namespace {

constexpr std::size_t kMaxFtdLength = 256;

}  // namespace

HolderReturn VornPropertyHolder::OnPropertyChange(const VornProperty& /*property*/) {
  return HOLDER_ACCEPTED;
}

void VornPropertyHolder::Initialize() { m_properties.RemoveAll(); }

VornTHWrapper::VornTHWrapper(const std::string& configurationPath, int documentType)
    : m_cfg(std::make_unique<CVornFileCFG>()),
      m_ini(std::make_unique<CVornFileINI>()),
      m_documentType(documentType),
      m_langPack(VornLangPack::GetDefault()) {
  // A configuration that cannot be read leaves an empty object; the missing
  // "FTD" below then refuses the handler.
  m_cfg->Load(configurationPath);
  if (m_cfg->GetFileName().empty()) m_cfg->SetFileName(configurationPath);
  const std::string iniPath = m_cfg->GetFileINI();
  if (!iniPath.empty()) m_ini->Load(iniPath);

  // A missing key reads as absent even with the throw flag, so the refusal
  // of an absent or empty value is made here.
  INIWorker worker;
  worker.SetThrowException(1);
  m_cfg->SetFileTypeSection(documentType, worker);
  std::string ftd;
  // A negative type, a missing key and an empty value all end in the same ENOENT exception, so a
  // constructed handler has had a non-empty "FTD" value.
  if (documentType < 0 || worker.GetString("FTD", ftd) == 0 || ftd.empty()) {
    throw VornINIException(worker.GetFilename(), ENOENT);
  }
  // The limit applies to the configured value alone, before the folder is joined to it: a value of
  // 300 bytes goes on as its first 256.
  if (ftd.size() > kMaxFtdLength) ftd.resize(kMaxFtdLength);
  m_ini->ReadFTD(documentType, ConnectPaths(m_cfg->GetCFGFolder(), ftd), 1, 0);
  m_ini->SetCurrentFTD(documentType);
}

VornTHWrapper::~VornTHWrapper() = default;

// Takes ownership of both arguments even though no view is made. The parser must not be on one of
// the lists, since its entry would stay behind and a later Free call would delete it again.
CVornResultView* VornTHWrapper::GetView(VornParseFile* parser, VornInput* input, int /*jumpToFirst*/,
                                       void* /*callbackInfo*/) {
  delete parser;
  delete input;
  return nullptr;
}

int VornTHWrapper::ReplaceViewContents(CVornResultView* /*view*/, VornParseFile* parser, VornInput* input,
                                       int /*jumpToFirst*/, void* /*callbackInfo*/) {
  delete parser;
  delete input;
  return 0;
}

int VornTHWrapper::FreeIndexingParser(VornParseFile* parser) { return FreeFrom(m_indexingParsers, parser); }
int VornTHWrapper::FreeHighlightParser(VornParseFile* parser) { return FreeFrom(m_highlightParsers, parser); }
int VornTHWrapper::FreeFieldsParser(VornParseFile* parser) { return FreeFrom(m_fieldsParsers, parser); }

void VornTHWrapper::SetFileTypeSection(INIWorker& worker) { m_cfg->SetFileTypeSection(m_documentType, worker); }

// Parsers on the fields list do not count here. The answer can be outdated once the lock is
// released.
int VornTHWrapper::NoMoreOwners() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_indexingParsers.empty() && m_highlightParsers.empty() ? 1 : 0;
}

// Splits at blanks, commas and semicolons into lower-case items: "HTM, html;;txt" gives "htm",
// "html", "txt". The result is cached under the unchanged text, and null shares the entry of "".
// The returned reference outlives the lock, so entries must stay in place and unchanged.
const std::vector<std::string>& VornTHWrapper::GetFiltersArray(const char* filters) {
  const std::string key = filters != nullptr ? filters : "";
  std::lock_guard<std::mutex> guard(m_lock);
  auto found = m_filters.find(key);
  if (found != m_filters.end()) return found->second;

  std::vector<std::string> items;
  std::string item;
  for (char c : key) {
    if (c == ' ' || c == ',' || c == ';') {
      if (!item.empty()) items.push_back(std::move(item));
      item.clear();
    } else {
      // The cast matters for bytes above 127: std::tolower is undefined for negative values other
      // than EOF.
      item += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  if (!item.empty()) items.push_back(std::move(item));
  return m_filters.emplace(key, std::move(items)).first->second;
}

void VornTHWrapper::SetLangPack(VornLangPackPtr pack) {
  if (!pack) pack = VornLangPack::GetDefault();
  std::lock_guard<std::mutex> guard(m_lock);
  m_langPack = std::move(pack);
}

VornLangPackPtr VornTHWrapper::GetLangPack() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_langPack;
}

void VornTHWrapper::AddParserToIndexingList(VornParseFile* parser) { AddTo(m_indexingParsers, parser); }
void VornTHWrapper::AddParserToHighlightList(VornParseFile* parser) { AddTo(m_highlightParsers, parser); }
void VornTHWrapper::AddParserToFieldsList(VornParseFile* parser) { AddTo(m_fieldsParsers, parser); }

// Add a parser once and to one list, because FreeFrom erases a single entry before deleting the
// object.
void VornTHWrapper::AddTo(ParserList& list, VornParseFile* parser) {
  if (parser == nullptr) return;
  std::lock_guard<std::mutex> guard(m_lock);
  list.push_back(parser);
}

// Finding and erasing under one lock lets just one of two concurrent calls for the same entry
// delete the parser; the other gets 0.
int VornTHWrapper::FreeFrom(ParserList& list, VornParseFile* parser) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    auto found = std::find(list.begin(), list.end(), parser);
    if (parser == nullptr || found == list.end()) return 0;
    list.erase(found);
  }
  // Deleted outside the lock: a parser's destructor may ask its handler
  // for things.
  delete parser;
  return 1;
}
