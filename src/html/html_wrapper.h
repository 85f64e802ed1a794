#pragma once
// VornHTMLWrapper: the handler object of the HTML handler for one document
// type of one project. It holds the HTML options of the document type
// (html_options.h), hands out index, highlight and view parsers with those
// options applied, and renders documents for a viewer (browser_view.h).
//
// Options are read once, by Initialize; changes made through
// OnPropertyChange reach only parsers created afterwards.
//
// Threads: parsers may be asked for and given back from any thread (the
// base locks its lists); Initialize, OnPropertyChange and SaveProperties
// change the options unguarded, so they must not overlap parser requests.
#include <string>

#include "support/handler/doc_handler.h"

namespace vorn::html {

class VornParseHTMLFile;

class VornHTMLWrapper : public VornTHWrapper {
 public:
  // See VornTHWrapper: raises VornINIException when the document type has
  // no "FTD". Call Initialize before use (the wrapper map does).
  VornHTMLWrapper(const std::string& configurationPath, int documentType);
  ~VornHTMLWrapper() override;

  // 0 refused, 1 taken, 2 taken with other options (html_options.h).
  HolderReturn OnPropertyChange(const VornProperty& property) override;
  // Writes every option to the document type's section.
  void SaveProperties() override;
  // Reads the options from the document type's section.
  void Initialize() override;

  // A new CVornHTMLParseIndex, registered; give it back with
  // FreeIndexingParser.
  VornParseFile* GetIndexingParser() override;
  // A new VornHTMLParseHighlight with an output, registered; give it back
  // with FreeHighlightParser.
  VornParseFile* GetHighlightParser() override;
  // A new VornHTMLParseHighlight, not registered, for GetView and
  // ReplaceViewContents (which delete it).
  VornParseFile* GetViewParser(void* context) override;

  // Renders the document read from input through parser (a highlight
  // parser with its request attached) into a temporary ".html" file and
  // returns a CVornBrowserView showing it; takes parser and input. Null
  // (both deleted) when the file cannot be made or there is no input.
  // jumpToFirst: the view jumps to the first hit once it has loaded.
  CVornResultView* GetView(VornParseFile* parser, VornInput* input, int jumpToFirst, void* context) override;
  // Renders another document into a CVornBrowserView made by GetView and
  // drops its previous file. 0 when view is no CVornBrowserView (parser
  // and input stay the caller's), or when rendering fails (both deleted);
  // 1 on success.
  int ReplaceViewContents(CVornResultView* view, VornParseFile* parser, VornInput* input, int jumpToFirst,
                          void* context) override;

  // Gives a parser the option word and the three tag sets of the current
  // options.
  void ApplyOptions(VornParseHTMLFile& parser) const;

 private:
  // Steps shared by GetView and ReplaceViewContents: the file's path, or
  // empty on failure; highlights receives the number of anchors written.
  std::string Render(VornParseFile* parser, VornInput* input, int& highlights) const;
};

}  // namespace vorn::html
