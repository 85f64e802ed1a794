#include "support/handler/parse_file.h"

#include <sys/stat.h>

#include <cstdio>

#include "support/handler/doc_handler.h"
#include "support/project/field_defs.h"
#include "support/handler/highlight_wrapper.h"
#include "interfaces/indexing_wrapper.h"
#include "support/text/sections.h"
#include "platform/file_system.h"

VornParseFile::VornParseFile(VornTHWrapper* handler)
    : m_handler(handler),
      m_langPack(handler != nullptr ? handler->GetLangPack() : VornLangPack::GetDefault()) {}

VornParseFile::~VornParseFile() = default;

int VornParseFile::Parse(const char* text) {
  std::unique_ptr<VornInput> input(CreateInput());
  input->SetString(text);
  return Parse(input.get());
}

int VornParseFile::Parse(VornInput* input) {
  const int result = ParseInput(input);
  if (m_request != nullptr) {
    m_request->StopHighlight();
    if (m_output) m_request->SetHighlightNumber(m_output->GetHighlightCount());
  }
  return result;
}

int VornParseFile::ParseFile(const std::string& path) {
  vorn::platform::FileStatus status;
  // Only regular files: a folder reads nothing, a pipe could block forever.
  if (vorn::platform::Files().Stat(path, status) != 0 || !status.IsRegular()) return 0;
  if (status.size == 0) return 1;
  // Read to the end rather than trusting the size: the file may change
  // while it is read.
  std::string text;
  if (!vorn::platform::ReadFile(path, text) || text.empty()) return 0;

  std::unique_ptr<VornInput> input(CreateInput());
  input->SetString(std::move(text));
  m_fileName = path;
  const int result = Parse(input.get());
  m_fileName.clear();
  return result;
}

void VornParseFile::StopParsing(const std::string& reason) {
  m_pos.stop = 1;
  Notify(("Stopping parsing because: " + reason).c_str());
}

void VornParseFile::DeleteOutput() { m_output.reset(); }

VornOutput* VornParseFile::CreateOutput() { return new VornOutput(); }

VornInput* VornParseFile::CreateInput() { return new VornInput(); }

int VornParseFile::OnEnd() { return 1; }

void VornParseFile::OnStart() { OnTextStart(); }

void VornParseFile::OnContents(std::string& text) {
  if (!m_makeSections) return;
  VornSection* section = CreateSection(std::move(text));

  int sentence = m_pos.sentence;
  int paragraph = m_pos.paragraph;
  int wordInSentence = m_pos.wordInSentence;
  int wordInParagraph = m_pos.wordInParagraph;
  int sentenceInParagraph = m_pos.sentenceInParagraph;
  if (m_pos.newUnit) {
    // A unit the last section already closed is not counted twice.
    if (!m_pos.lastEndedSentence) ++sentence;
    if (!m_pos.lastEndedParagraph) ++paragraph;
    wordInSentence = wordInParagraph = sentenceInParagraph = 0;
  }
  section->SetWordPosition(m_pos.lastWord + 1);
  section->SetSentencePosition(sentence);
  section->SetParagraphPosition(paragraph);
  section->SetWordInSentencePosition(wordInSentence);
  section->SetWordInParagraphPosition(wordInParagraph);
  section->SetSentenceInParagraphPosition(sentenceInParagraph);
  section->SetBreakOnNewLine(m_pos.breakOnNewLine);
  section->ParseContents();

  // A section without words leaves the record as it was, so a pending new
  // unit waits for the next section that has words.
  if (section->GetWordCount() > 0) {
    m_pos.newUnit = 0;
    m_pos.lastWord = section->GetLastWordNumber();
    m_pos.sentence = section->GetLastSentenceNumber();
    m_pos.paragraph = section->GetLastParagraphNumber();
    m_pos.lastEndedSentence = section->IsLastWordBreaksSentence() ? 1 : 0;
    m_pos.lastEndedParagraph = section->IsLastWordBreaksParagraph() ? 1 : 0;
    m_pos.wordInSentence = section->GetWordsInLastSentence();
    m_pos.wordInParagraph = section->GetWordsInLastParagraph();
    m_pos.sentenceInParagraph = section->GetSentencesInLastParagraph();
  }
  OnSection(section);
}

void VornParseFile::Notify(const char* message) {
  if (m_sink != nullptr && message != nullptr) m_sink->AddMessage(message, 1);
}

void VornParseFile::SetFieldList(const CVornFieldList& fields) {
  m_fieldList = fields;
  const CVornFileINI* ini = GetFieldDefinitions();
  // One "NOTEXT" field is enough: a catch-all field beside it must not
  // bring the text back.
  m_write = ini != nullptr && ini->FindFirstField(fields, FIELDRULE_NOTEXT) >= 0 ? 0 : 1;
}

VornSection* VornParseFile::CreateSection(std::string text) {
  return new VornSection(m_output.get(), std::move(text), m_langPack);
}

void VornParseFile::OnTextStart() {
  if (m_output) m_output->ResetOutput();
  m_pos = Position{};
  m_fieldList.Clear();
  m_write = 1;
  // Taken once per text: the handler's pack may be changed by another
  // thread between documents.
  if (m_handler != nullptr) m_langPack = m_handler->GetLangPack();
}

CVornFileINI* VornParseFile::GetFieldDefinitions() const {
  return m_handler != nullptr ? m_handler->GetINI() : nullptr;
}

void VornParseFile::SetOutput(VornOutput* output) {
  if (output == m_output.get()) return;
  m_output.reset(output);
}

void VornParseFile::SetHighlightWrapper(VornHighlightWrapper* request) {
  m_request = request;
  m_plainWrite = request == nullptr || request->GetType() == VornHighlightWrapper::kWholeDocument ? 1 : 0;
}

void VornParseFile::ReleaseSection(VornSection* section) {
  if (section == nullptr) return;
  if (section->IsLocked()) {
    section->SetOutput(nullptr);
  } else {
    delete section;
  }
}
