#pragma once
// CVornHTMLParseIndex: the parser the indexer runs over every HTML document
// of a project. The HTML parser combined with the index side: text is
// indexed in the fields its open-tag path selects, attribute values in the
// fields that the path and the attribute name select, and the whole
// document is echoed to the output when the project stores its texts (the
// output's text becomes the stored text at the document's end).
//
// Per document (see indexing_wrapper.h for the sink's order):
//   OnStart    OnDocumentStart with the file name (the dictionary records
//              each document as number 0 of its file)
//   OnSection  sections with real words are indexed (except inside
//              "<noframes>"), then written or freed; the content of
//              scripts and style sheets makes no section (html_parse.h): it
//              is only echoed into the stored text
//   OnJoinedWord  a word the page shows as one across inline tags
//              (html_parse.h): its words and pieces that its runs do not
//              hold as they stand, as extra values (IndexExtraWords) at
//              the place of its first run's last word
//   OnTag      attribute values and the names of the attribute and tag
//              fields
//   OnEnd      a document that fails the end check gets no OnDocumentEnd
//              and the parse fails; otherwise OnDocumentEnd
#include <string>
#include <vector>

#include "html/html_parse.h"
#include "support/handler/parse_index.h"

namespace vorn::html {

class CVornHTMLParseIndex : public VornParseHTMLFile, public VornIndex {
 public:
  // handler may be null: nothing is then indexed in fields (every word goes
  // to the virtual field) and no link tags are known. With a handler the
  // link set is "Link Tags" of the document type's section ("tag&attribute"
  // entries, compared exactly), and the parser has its own output when the
  // project stores texts.
  CVornHTMLParseIndex(VornTHWrapper* handler, int documentType);
  ~CVornHTMLParseIndex() override;

  VornIndexingWrapper* GetIndexingWrapper() const override { return VornParseFile::GetIndexingWrapper(); }

  void OnStart() override;
  int OnEnd() override;
  void OnSection(VornSection* section) override;
  void OnTag(VornTag& tag) override;

  VornTagSet& LinkTags() { return m_linkTags; }

 protected:
  void OnJoinedWord(const JoinedWord& word, const CVornFieldList& fields) override;

 private:
  // `read` is the value as read, quotes included.
  void IndexAttribute(const std::string& tagName, const std::string& name, const std::string& read);

  VornTagSet m_linkTags;
  int m_noFrames;  // path pattern: inside "<noframes>"
  // Reused per tag.
  std::string m_name;
  std::string m_value;
  std::string m_key;
  std::vector<std::string> m_extras;  // what a joined word adds, reused
};

}  // namespace vorn::html
