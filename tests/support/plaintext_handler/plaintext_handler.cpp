// A plain-text document handler for the tests: a real plug-in, bound
// through the settings store like any handler, so that the binding, parser
// requests, the indexing sink and highlighting can be tested without the
// HTML handler.
//
// Its format:
//   - paragraphs are separated by blank lines; each paragraph is one text
//     run (one section), and starts a new sentence and paragraph;
//   - a line "[name]" puts the following paragraphs under the tag path
//     "<text><name>", a line "[]" back under "<text>" (the field rules of
//     the document type's FTD file choose the fields from these paths);
//   - with the option "Newline Breaks" (boolean, document type section) a
//     newline inside a paragraph ends a sentence and a paragraph too.
// Markup lines and blank lines are echoed as they stand, so a written
// document is the document again.
#include <atomic>
#include <memory>
#include <string>

#include "support/handler/doc_handler.h"
#include "support/handler/doc_handler_map.h"
#include "support/project/field_defs.h"
#include "support/project/ini_worker.h"
#include "support/handler/parse_file.h"
#include "support/handler/parse_index.h"
#include "support/text/sections.h"

namespace {

std::atomic<int> g_liveHandlers{0};

constexpr uint32_t kNewlineBreaksOption = 0;

bool IsBlankLine(const std::string& line) {
  return line.find_first_not_of(" \t\r\n") == std::string::npos;
}

class PlainTextParser : public VornParseFile {
 public:
  PlainTextParser(VornTHWrapper* handler, int newlineBreaks)
      : VornParseFile(handler), m_newlineBreaks(newlineBreaks) {}

  int ParseInput(VornInput* input) override {
    if (input == nullptr) return 0;
    OnStart();
    if (DoStopParsing()) return 1;
    EnterPath("<text>");
    std::string block;
    while (!input->AtEOF()) {
      std::string line = input->GetUpTo('\n', 0);
      if (input->GetFirstChar() == '\n') {
        input->MoveOn(1);
        line += '\n';
      }
      const bool marker = line.size() >= 2 && line[0] == '[' && line.find(']') != std::string::npos &&
                          IsBlankLine(line.substr(line.find(']') + 1));
      if (!marker && !IsBlankLine(line)) {
        block += line;
        continue;
      }
      if (!Flush(block)) return 1;
      Echo(line);
      if (marker) {
        const std::string name = line.substr(1, line.find(']') - 1);
        EnterPath(name.empty() ? "<text>" : "<text><" + name + ">");
      }
    }
    if (!Flush(block)) return 1;
    return OnEnd();
  }

  void OnSection(VornSection* section) override { HighlightSection(section, 1); }

 protected:
  // Passes a paragraph on; false once the parse was told to stop.
  bool Flush(std::string& block) {
    if (block.empty()) return true;
    SetUseNewLines(m_newlineBreaks);
    OnContents(block);
    block.clear();
    SetNewParagraph(1);
    return !DoStopParsing();
  }

  void Echo(const std::string& text) {
    if (GetOutput() != nullptr && IsWrite()) GetOutput()->Write(text);
  }

  void EnterPath(const std::string& path) {
    if (const CVornFileINI* ini = GetFieldDefinitions()) {
      SetFieldList(ini->CheckFields(path));
    }
  }

 private:
  int m_newlineBreaks;
};

class PlainTextIndexParser : public PlainTextParser, public VornIndex {
 public:
  PlainTextIndexParser(VornTHWrapper* handler, int newlineBreaks)
      : PlainTextParser(handler, newlineBreaks), VornIndex(handler, handler->GetDocumentType()) {
    // The document is written out only when the project stores its texts.
    SetPlainWrite(IsStoreTexts());
  }

  VornIndexingWrapper* GetIndexingWrapper() const override { return VornParseFile::GetIndexingWrapper(); }

  void OnStart() override {
    PlainTextParser::OnStart();
    ResetTextCounter();
    OnDocumentStart(GetFilename());
  }

  int OnEnd() override {
    OnDocumentEnd(GetOutput(), GetLangPack());
    return 1;
  }

  void OnSection(VornSection* section) override {
    IndexSection(section, GetFieldList(), 0, 1);
    if (GetOutput() != nullptr && IsWrite()) {
      GetOutput()->Write(section, 1);
    } else {
      delete section;
    }
  }
};

class PlainTextWrapper : public VornTHWrapper {
 public:
  PlainTextWrapper(const std::string& configurationPath, int documentType)
      : VornTHWrapper(configurationPath, documentType) {
    ++g_liveHandlers;
  }
  ~PlainTextWrapper() override { --g_liveHandlers; }

  void Initialize() override {
    VornTHWrapper::Initialize();
    INIWorker worker;
    worker.SetThrowException(0);
    SetFileTypeSection(worker);
    int newlineBreaks = 0;
    worker.GetBoolean("Newline Breaks", newlineBreaks, 0);
    GetProperties().Add(new VornProperty("Newline Breaks", newlineBreaks, kNewlineBreaksOption, 0u, 0));
  }

  void SaveProperties() override {
    INIWorker worker;
    worker.SetThrowException(0);
    SetFileTypeSection(worker);
    worker.PutBoolean("Newline Breaks", NewlineBreaks());
  }

  HolderReturn OnPropertyChange(const VornProperty& property) override {
    if (property.GetNumber() != kNewlineBreaksOption) return HOLDER_REFUSED;
    auto copy = std::make_unique<VornProperty>(property);
    if (GetProperties().Replace(copy.get()) < 0) return HOLDER_REFUSED;
    copy.release();
    return HOLDER_ACCEPTED;
  }

  VornParseFile* GetIndexingParser() override {
    auto parser = std::make_unique<PlainTextIndexParser>(this, NewlineBreaks());
    AddParserToIndexingList(parser.get());
    return parser.release();
  }
  VornParseFile* GetHighlightParser() override {
    auto parser = std::make_unique<PlainTextParser>(this, NewlineBreaks());
    AddParserToHighlightList(parser.get());
    return parser.release();
  }
  VornParseFile* GetFieldsParser() override {
    auto parser = std::make_unique<PlainTextParser>(this, NewlineBreaks());
    AddParserToFieldsList(parser.get());
    return parser.release();
  }

 private:
  int NewlineBreaks() {
    const VornProperty* option = GetProperties().GetByNumber(kNewlineBreaksOption);
    return option != nullptr ? option->GetIntValue() : 0;
  }
};

VornWrapperMap& Handlers() {
  static VornWrapperMap handlers;
  return handlers;
}

}  // namespace

VORN_HANDLER_EXPORT VornTHWrapper* GetWrapper(const char* configurationPath, int documentType) {
  return Handlers().Get<PlainTextWrapper>(configurationPath, documentType);
}

VORN_HANDLER_EXPORT void ReleaseWrapper(VornTHWrapper* wrapper) { Handlers().Release(wrapper); }

// The tests also build this handler as if for another interface version.
#ifndef VORN_TEST_HANDLER_VERSION
#define VORN_TEST_HANDLER_VERSION kVornHandlerVersion
#endif
VORN_EXPORT_INTERFACE_VERSION(VornHandlerVersion, VORN_TEST_HANDLER_VERSION)

// For the tests: handler objects alive in this library.
VORN_HANDLER_EXPORT int VornTestLiveHandlers() { return g_liveHandlers.load(); }
