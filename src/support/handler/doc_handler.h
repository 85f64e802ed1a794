#pragma once
// The shared base of every document handler object (VornTHWrapper) and of
// objects with parsing options (VornPropertyHolder). The exports a handler
// library defines, and the interface version that covers this class's
// layout, are in interfaces/doc_handler.h.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "interfaces/doc_handler.h"
#include "support/project/properties.h"
#include "support/text/language_pack.h"

class CVornFileCFG;
class CVornFileINI;
class CVornResultView;
class INIWorker;
class VornHighlightWrapper;
class VornInput;
class VornParseFile;

// What a holder answers to a changed option.
enum HolderReturn : int {
  HOLDER_REFUSED = 0,         // the change is not taken
  HOLDER_ACCEPTED = 1,        // taken
  HOLDER_OTHERS_CHANGED = 2,  // taken, and other options changed with it
};

// An object with a list of options (a handler's parsing options).
class VornPropertyHolder {
 public:
  VornPropertyHolder() = default;
  VornPropertyHolder(const VornPropertyHolder& other) = default;
  // Copies the option list.
  VornPropertyHolder& operator=(const VornPropertyHolder& other) = default;
  virtual ~VornPropertyHolder() = default;

  virtual VornPropertyArray& GetProperties() { return m_properties; }
  // A changed option offered by an editor; the base takes every change.
  virtual HolderReturn OnPropertyChange(const VornProperty& property);
  // Stores the options where the holder keeps them; the base keeps none.
  virtual void SaveProperties() {}
  // (Re)builds the options; the base empties the list.
  virtual void Initialize();

 protected:
  VornPropertyArray m_properties;
};

class VornTHWrapper : public VornPropertyHolder {
 public:
  // The export formats of ListFileExportFormats: format name -> file filters.
  using ExportFormats = std::map<std::string, std::vector<std::string>>;

  // Loads the project configuration and its field definitions, then reads
  // the "FTD" value of the document type's section (at most 256
  // characters) and the tag and attribute rules of that file (a relative
  // name is taken from the configuration's folder), and makes the document
  // type current in the field definitions. Configuration or field files that
  // cannot be read leave empty objects and construction goes on; a section
  // without an "FTD" value, or with an empty one, raises VornINIException
  // and no object comes into being. The language pack is the default pack.
  VornTHWrapper(const std::string& configurationPath, int documentType);
  // Parsers still out are not deleted (they must be given back first).
  ~VornTHWrapper() override;
  VornTHWrapper(const VornTHWrapper&) = delete;
  VornTHWrapper& operator=(const VornTHWrapper&) = delete;

  // ---- Parsers. Each Get* creates a parser of the handler's own class and
  // registers it (AddParserTo*List) before returning it; null when the
  // handler has none of that kind (the base has none).
  virtual VornParseFile* GetIndexingParser() { return nullptr; }
  virtual VornParseFile* GetHighlightParser() { return nullptr; }
  // Not registered: GetView / ReplaceViewContents delete the parser they
  // are given. The argument belongs to the viewer.
  virtual VornParseFile* GetViewParser(void* /*context*/) { return nullptr; }
  virtual VornParseFile* GetFieldsParser() { return nullptr; }

  // A viewer of the document read from input through parser (one of
  // GetViewParser), for a host window (result_view.h): jumpToFirst asks the
  // view to show the first hit, callbackInfo is handed to the host's
  // callback. Takes both objects: the base deletes them (each when not
  // null) and returns null.
  virtual CVornResultView* GetView(VornParseFile* parser, VornInput* input, int jumpToFirst, void* callbackInfo);
  // Shows another document in an existing viewer; takes parser and input.
  // The base deletes them and returns 0.
  virtual int ReplaceViewContents(CVornResultView* view, VornParseFile* parser, VornInput* input,
                                  int jumpToFirst, void* callbackInfo);

  // Give a parser back: a parser of this handler's list of that kind is
  // removed and deleted (1); anything else is left alone (0).
  virtual int FreeIndexingParser(VornParseFile* parser);
  virtual int FreeHighlightParser(VornParseFile* parser);
  virtual int FreeFieldsParser(VornParseFile* parser);

  // Points a worker at this document type's section of the configuration
  // file, where handlers keep their options.
  virtual void SetFileTypeSection(INIWorker& worker);

  // Export formats offered beyond the document itself; the base has none.
  virtual void ListFileExportFormats(ExportFormats& /*formats*/) {}
  // A parser writing the document in an export format; the base has none.
  virtual VornParseFile* GetExportParser(const char* /*format*/, VornHighlightWrapper* /*request*/) {
    return nullptr;
  }

  // 1 when no index and no highlight parser is out (fields parsers do not
  // keep the handler alive).
  int NoMoreOwners() const;

  // The filter string split into its items, lower-cased, at any of " ,;"
  // (empty items dropped): "*.HTM, *.html" -> "*.htm", "*.html". The same
  // string gives the same array, which lives as long as the handler.
  const std::vector<std::string>& GetFiltersArray(const char* filters);

  // The language pack for new sections of this handler's parsers (a null
  // pack means the default pack). Parsers take it at each text start.
  void SetLangPack(VornLangPackPtr pack);
  VornLangPackPtr GetLangPack() const;

  // The project files, loaded at construction. Shared by every parser of
  // the handler; read-only while parsers are out.
  CVornFileCFG* GetCFG() const { return m_cfg.get(); }
  CVornFileINI* GetINI() const { return m_ini.get(); }
  int GetDocumentType() const { return m_documentType; }

 protected:
  void AddParserToIndexingList(VornParseFile* parser);
  void AddParserToHighlightList(VornParseFile* parser);
  void AddParserToFieldsList(VornParseFile* parser);

 private:
  using ParserList = std::vector<VornParseFile*>;
  void AddTo(ParserList& list, VornParseFile* parser);
  int FreeFrom(ParserList& list, VornParseFile* parser);

  std::unique_ptr<CVornFileCFG> m_cfg;
  std::unique_ptr<CVornFileINI> m_ini;
  int m_documentType = 0;
  mutable std::mutex m_lock;  // guards the lists, the filter map and the pack
  ParserList m_indexingParsers;
  ParserList m_highlightParsers;
  ParserList m_fieldsParsers;
  VornLangPackPtr m_langPack;
  // Node-based: arrays keep their addresses as entries are added.
  std::map<std::string, std::vector<std::string>> m_filters;
};
