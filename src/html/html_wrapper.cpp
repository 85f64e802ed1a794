/*
 * Turns the stored HTML options into configured parsers and, for viewing, into a finished
 * temporary HTML file. Initialize fills m_properties, and each parser request copies the current
 * values into a new parser through ApplyOptions, so a parser keeps the settings it was made with.
 * Indexing and highlight parsers are registered in the base class's lists, while view parsers stay
 * unregistered because GetView and ReplaceViewContents delete them. Both of those go through
 * Render, which supplies the output that a view parser is created without.
 */
#include "html/html_wrapper.h"

#include <cstdio>
#include <memory>

#include "html/browser_view.h"
#include "html/html_options.h"
#include "html/html_parse_highlight.h"
#include "html/html_parse_index.h"
#include "html/tagged_output.h"
#include "platform/temp_file.h"
#include "support/handler/highlight_wrapper.h"
#include "support/project/ini_worker.h"
#include "platform/file_system.h"

namespace vorn::html {

VornHTMLWrapper::VornHTMLWrapper(const std::string& configurationPath, int documentType)
    : VornTHWrapper(configurationPath, documentType) {}

VornHTMLWrapper::~VornHTMLWrapper() = default;

void VornHTMLWrapper::Initialize() {
  INIWorker worker;
  worker.SetThrowException(0);
  SetFileTypeSection(worker);
  VornHTMLOptions::Read(m_properties, worker);
}

void VornHTMLWrapper::SaveProperties() {
  INIWorker worker;
  worker.SetThrowException(0);
  SetFileTypeSection(worker);
  VornHTMLOptions::Save(m_properties, worker);
}

HolderReturn VornHTMLWrapper::OnPropertyChange(const VornProperty& property) {
  return static_cast<HolderReturn>(VornHTMLOptions::Change(m_properties, property));
}

void VornHTMLWrapper::ApplyOptions(VornParseHTMLFile& parser) const {
  parser.SetOptions(VornHTMLOptions::OptionWord(m_properties));
  parser.NonBreaking().Assign(VornHTMLOptions::List(m_properties, kNonBreakingTagsOption));
  parser.NewlineBreaking().Assign(VornHTMLOptions::List(m_properties, kNewlineBreakingTagsOption));
  parser.EndTagImmediately().Assign(VornHTMLOptions::List(m_properties, kEndTagImmediatelyOption));
}

// The unique_ptr keeps ownership until registration is done, so an exception on the way deletes
// the parser; release comes last and leaves the caller a plain pointer.
VornParseFile* VornHTMLWrapper::GetIndexingParser() {
  auto parser = std::make_unique<CVornHTMLParseIndex>(this, GetDocumentType());
  ApplyOptions(*parser);
  AddParserToIndexingList(parser.get());
  return parser.release();
}

VornParseFile* VornHTMLWrapper::GetHighlightParser() {
  auto parser = std::make_unique<VornHTMLParseHighlight>(this);
  ApplyOptions(*parser);
  parser->SetOutput(parser->CreateOutput());
  AddParserToHighlightList(parser.get());
  return parser.release();
}

VornParseFile* VornHTMLWrapper::GetViewParser(void* /*context*/) {
  auto parser = std::make_unique<VornHTMLParseHighlight>(this);
  ApplyOptions(*parser);
  return parser.release();
}

// Takes no ownership of parser or input; both callers hold them in unique_ptrs. The highlights
// argument is written only on success, so an empty path leaves it as it was.
std::string VornHTMLWrapper::Render(VornParseFile* parser, VornInput* input, int& highlights) const {
  std::string path = vorn::platform::CreateTempFileName("vornview", ".html");
  if (path.empty()) return path;
  VornOutput* output = parser->CreateOutput();
  // Only a tagged output has highlight strings to set; any other output is used as it comes.
  // Anchors are switched on here whatever the output's default.
  if (auto* tagged = dynamic_cast<VornTaggedOutput*>(output)) {
    tagged->SetHighlightStart(VornHTMLOptions::String(m_properties, kHighlightStartOption));
    tagged->SetHighlightEnd(VornHTMLOptions::String(m_properties, kHighlightEndOption));
    tagged->SetAnchorFormat(VornHTMLOptions::String(m_properties, kHighlightAnchorOption));
    tagged->SetAnchorsOn(1);
  }
  parser->SetOutput(output);
  // On failure the temporary file is removed here, since the empty path returned leaves the caller
  // nothing to delete.
  if (!output->SetOutputToFile(path, 1)) {
    vorn::platform::RemoveFile(path);
    return std::string();
  }
  parser->SetWrite(1);
  parser->MakeSectionFromContents(1);
  // A parser may have no highlight request; it is then parsed without the view flag.
  if (VornHighlightWrapper* request = parser->GetHighlightWrapper()) request->SetForView(1);
  parser->Parse(input);
  // Whatever is still queued goes to the file before it is shown.
  output->Close();
  output->CloseCurrentFile();
  // Read after Close, so hits in sections that were still queued are counted too.
  highlights = output->GetHighlightCount();
  return path;
}

CVornResultView* VornHTMLWrapper::GetView(VornParseFile* parser, VornInput* input, int jumpToFirst,
                                          void* /*context*/) {
  // Ownership is taken before the null check, so when just one of the two is null the other is
  // still deleted.
  std::unique_ptr<VornParseFile> owned(parser);
  std::unique_ptr<VornInput> ownedInput(input);
  if (!parser || !input) return nullptr;
  int highlights = 0;
  const std::string path = Render(parser, input, highlights);
  if (path.empty()) return nullptr;
  auto view = std::make_unique<CVornBrowserView>(path);
  view->SetHighlightNumber(highlights);
  view->SetJumpFirstHighlight(jumpToFirst);
  return view.release();
}

int VornHTMLWrapper::ReplaceViewContents(CVornResultView* view, VornParseFile* parser, VornInput* input,
                                         int jumpToFirst, void* /*context*/) {
  // This test must stay ahead of the unique_ptrs: a wrong view returns 0 with parser and input
  // untouched, whereas every later return deletes them.
  auto* browser = dynamic_cast<CVornBrowserView*>(view);
  if (browser == nullptr) return 0;
  std::unique_ptr<VornParseFile> owned(parser);
  std::unique_ptr<VornInput> ownedInput(input);
  if (!parser || !input) return 0;
  int highlights = 0;
  const std::string path = Render(parser, input, highlights);
  // Nothing on the view has been changed yet, so a failed rendering keeps the previous page and
  // its hit count.
  if (path.empty()) return 0;
  browser->SetHighlightNumber(highlights);
  browser->SetJumpFirstHighlight(jumpToFirst);
  browser->ReplaceFile(path);
  return 1;
}

}  // namespace vorn::html
