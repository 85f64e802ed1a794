#pragma once
// VornParseFile: the base of every parser of a document handler.
//
// The base reads a document into memory and hands it to the handler's
// ParseInput through a VornInput. The handler's parser calls OnContents for
// each run of plain text; the base turns it into a VornSection (sections.h)
// that carries running word, sentence and paragraph numbers, and passes it to
// the handler's OnSection, which indexes it (an index parser, see
// parse_index.h) or highlights and writes it (HighlightSection, see
// highlight_wrapper.h). OnStart and OnEnd are the document's start and end
// hooks, run by the handler's ParseInput.
//
// Life of a parser: created by its handler (doc_handler.h), configured by
// the caller (SetIndexingWrapper or SetHighlightWrapper, an output), run
// once per document with ParseFile, Parse(const char*) or Parse(VornInput*),
// and given back to the handler. It may run any number of documents.
//
// Numbering: word numbers start at 1 in each text, sentence and paragraph
// numbers at 0. A handler asks for a new sentence and paragraph before its
// next text run with SetNewParagraph(1) (a block element, say); newlines in
// the text end sentences and paragraphs only after SetUseNewLines(1) (0 at
// every text start).
//
// Threads: a parser is used by one thread at a time.
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/project/field_list.h"
#include "support/text/language_pack.h"
#include "support/handler/parse_input.h"
#include "support/handler/parse_output.h"

class CVornFileINI;
class VornHighlightWrapper;
class VornIndexingWrapper;
class VornSection;
class VornTHWrapper;

class VornParseFile {
 public:
  // The handler may be null (a parser used on its own, e.g. by the spider):
  // then sections take the default language pack and no field rules apply.
  explicit VornParseFile(VornTHWrapper* handler = nullptr);
  VornParseFile(const VornParseFile&) = delete;
  VornParseFile& operator=(const VornParseFile&) = delete;
  virtual ~VornParseFile();

  // ---- Running a document. Each returns ParseInput's result (non-zero for
  // success).
  // Parses a text (copied into a new input).
  virtual int Parse(const char* text);
  // Runs ParseInput over input; then, with a highlight request attached,
  // ends the request and stores the output's highlight count in it.
  virtual int Parse(VornInput* input);
  // Reads the whole file and parses it, keeping its path as the current file
  // name meanwhile. An empty file gives 1 without any hook or section. 0
  // when the file cannot be read (missing, unreadable, not a regular file);
  // never raises for a file error.
  virtual int ParseFile(const std::string& path);
  // The orderly stop: ParseInput ends at its next check of DoStopParsing.
  // The reason reaches the indexing sink through Notify.
  virtual void StopParsing(const std::string& reason);

  // ---- Objects the parser makes
  // Deletes the output and forgets it.
  virtual void DeleteOutput();
  // A new output of the handler's kind (not kept: see SetOutput).
  virtual VornOutput* CreateOutput();
  // A new input of the handler's kind; the caller owns it.
  virtual VornInput* CreateInput();

  // ---- Hooks for the handler
  // End of a document; the result is ParseInput's. The base gives 1.
  virtual int OnEnd();
  // Start of a document: OnTextStart.
  virtual void OnStart();
  // A finished section; the receiver deletes it, or hands it on with
  // ownership (to the output, or HighlightSection).
  virtual void OnSection(VornSection* section) = 0;
  // A run of plain text: see the file comment. Nothing happens while section
  // making is off (MakeSectionFromContents(0)). The section takes the text
  // over: it is left empty.
  virtual void OnContents(std::string& text);
  // A message: to the indexing sink at level 1 when one is set.
  virtual void Notify(const char* message);
  // The format's whole-input parse.
  virtual int ParseInput(VornInput* input) = 0;
  // The fields the following text belongs to. Text of a field with the
  // rule "NOTEXT" is not written to the output (the write flag goes off),
  // whatever other fields it belongs to.
  virtual void SetFieldList(const CVornFieldList& fields);
  // A new section of the text on the parser's output, with the handler's
  // language pack.
  virtual VornSection* CreateSection(std::string text);
  // Resets the output, the position record and the field list; write on.
  virtual void OnTextStart();
  virtual void OnTextEnd() {}

  // ---- Highlighting (highlight_wrapper.h). The handler's OnSection hands
  // each section over. The query object marks its hits (except for type 1);
  // with print set it is written (type 0) or collected (types 1 and 2),
  // else it is freed.
  void HighlightSection(VornSection* section, int print);

  // ---- Configuration
  VornTHWrapper* GetWrapper() const { return m_handler; }
  void SetWrapper(VornTHWrapper* handler) { m_handler = handler; }
  // The handler's field definitions; null without a handler.
  CVornFileINI* GetFieldDefinitions() const;

  // The output; the parser owns it (the previous one is deleted).
  void SetOutput(VornOutput* output);
  VornOutput* GetOutput() const { return m_output.get(); }

  // The indexing sink (not owned); IsIndexing when set.
  void SetIndexingWrapper(VornIndexingWrapper* sink) { m_sink = sink; }
  VornIndexingWrapper* GetIndexingWrapper() const { return m_sink; }
  bool IsIndexing() const { return m_sink != nullptr; }
  // The highlight request (not owned). Plain writing stays on only without
  // a request or with one of type 0.
  void SetHighlightWrapper(VornHighlightWrapper* request);
  VornHighlightWrapper* GetHighlightWrapper() const { return m_request; }

  // The current text is written to the output (write flag; the field rules
  // turn it off for "NOTEXT" fields).
  void SetWrite(int write) { m_write = write; }
  int GetWrite() const { return m_write; }
  void SetPlainWrite(int write) { m_plainWrite = write; }
  int GetPlainWrite() const { return m_plainWrite; }
  // Both the plain-write flag and the write flag are set.
  bool IsWrite() const { return m_plainWrite != 0 && m_write != 0; }
  // Turns section making of OnContents on or off (on at construction).
  void MakeSectionFromContents(int on) { m_makeSections = on; }

  // Newlines in the following text end sentences and paragraphs.
  void SetUseNewLines(int on) { m_pos.breakOnNewLine = on; }
  int GetUseNewLines() const { return m_pos.breakOnNewLine; }
  // The next section starts a new sentence and a new paragraph.
  void SetNewParagraph(int on) { m_pos.newUnit = on; }
  int GetNewParagraph() const { return m_pos.newUnit; }
  // StopParsing was called since the text started.
  bool DoStopParsing() const { return m_pos.stop != 0; }
  // The file being parsed by ParseFile; empty otherwise.
  const std::string& GetFilename() const { return m_fileName; }
  const CVornFieldList& GetFieldList() const { return m_fieldList; }
  // The language pack new sections take (the handler's, as of the text
  // start).
  const VornLangPackPtr& GetLangPack() const { return m_langPack; }

  // The running word, sentence and paragraph counts and the flags that
  // shape the next section: what a parse resumed part-way through a text
  // takes over from the parse that went there before.
  struct Position {
    int lastWord = 0;
    int sentence = 0;
    int paragraph = 0;
    int wordInSentence = 0;
    int wordInParagraph = 0;
    int sentenceInParagraph = 0;
    int breakOnNewLine = 0;
    int newUnit = 0;
    int lastEndedSentence = 0;
    int lastEndedParagraph = 0;
    int stop = 0;
  };
  const Position& GetPosition() const { return m_pos; }
  void SetPosition(const Position& position) { m_pos = position; }

  // ---- Resuming part-way through a text
  // A parser that can resume goes on from a point it told its listener of,
  // without reading what came before: its input is then a replay of what
  // the point needs (GetResumeTags: byte ranges of the text, joined in
  // order), then the text from the point; once the replayed bytes are
  // read, the counting takes the position the earlier parse had there
  // (ResumeAfter, for the next parse only).
  class ResumeListener {
   public:
    virtual ~ResumeListener() = default;
    // `read` bytes of the input are read; a parse can resume here.
    virtual void OnResumePoint(VornParseFile& parser, std::size_t read) = 0;
    // A section, its words cut, before any query marks it.
    virtual void OnSectionWords(VornSection& section) = 0;
  };
  virtual bool CanResume() const { return false; }
  // Not owned; null (the default): nothing is told.
  virtual void SetResumeListener(ResumeListener* /*listener*/) {}
  virtual void ResumeAfter(std::size_t /*replayed*/, const Position& /*position*/) {}
  // What decides how the text after the point is parsed, beyond the
  // position and the replay: two parses that give the same string here go
  // on alike.
  virtual void AppendResumeState(std::string& /*out*/) const {}
  // The byte ranges of the input (at the current point) to replay; false
  // when the point cannot be replayed.
  virtual bool GetResumeTags(std::vector<std::pair<std::size_t, std::size_t>>& /*out*/) const { return false; }

  // The running numbers, for handlers and tests.
  int GetLastWordNumber() const { return m_pos.lastWord; }
  int GetSentenceNumber() const { return m_pos.sentence; }
  int GetParagraphNumber() const { return m_pos.paragraph; }

 protected:
  // Type 0 writes the section to the output; types 1 and 2 collect it and
  // stop the parse once the request has enough.
  void PrintHighlightedSection(VornHighlightWrapper* request, VornSection* section);

 private:
  // Frees a section nobody else holds; a held one goes to its holder.
  static void ReleaseSection(VornSection* section);

  VornTHWrapper* m_handler;
  int m_write = 1;
  std::unique_ptr<VornOutput> m_output;
  std::string m_fileName;
  int m_makeSections = 1;
  VornIndexingWrapper* m_sink = nullptr;
  VornHighlightWrapper* m_request = nullptr;
  Position m_pos;
  int m_plainWrite = 1;
  CVornFieldList m_fieldList;
  VornLangPackPtr m_langPack;
};
