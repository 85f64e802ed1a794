#include "html/html_parse_index.h"

#include "html/html_section.h"

#include "support/handler/doc_handler.h"
#include "support/project/field_defs.h"
#include "interfaces/indexing_wrapper.h"
#include "support/project/ini_worker.h"
#include "support/text/sections.h"

namespace vorn::html {

CVornHTMLParseIndex::CVornHTMLParseIndex(VornTHWrapper* handler, int documentType)
    : VornParseHTMLFile(handler), VornIndex(handler, documentType), m_noFrames(AddPathPattern("*<noframes>*")) {
  if (handler != nullptr) {
    INIWorker worker;
    worker.SetThrowException(0);
    handler->SetFileTypeSection(worker);
    std::vector<std::string> links;
    worker.GetStringArray("Link Tags", links);
    m_linkTags.Assign(links);
  }
  // The document is echoed exactly when its text is stored.
  SetPlainWrite(IsStoreTexts());
  if (IsStoreTexts()) SetOutput(CreateOutput());
}

CVornHTMLParseIndex::~CVornHTMLParseIndex() = default;

void CVornHTMLParseIndex::OnStart() {
  VornParseHTMLFile::OnStart();
  // An HTML file holds one document: it is document 0 of its file.
  ResetTextCounter();
  ClearEntriesArray();
  OnDocumentStart(GetFilename());
}

int CVornHTMLParseIndex::OnEnd() {
  if (!VornParseHTMLFile::OnEnd()) return 0;
  OnDocumentEnd(GetOutput(), GetLangPack());
  return 1;
}

void CVornHTMLParseIndex::OnSection(VornSection* section) {
  if (section->IsContentsEmpty()) {
    delete section;
    return;
  }
  // A run of white space or punctuation has nothing to index, but the
  // stored text keeps it.
  if (!section->IsEmpty() && !PathMatches(m_noFrames))
    IndexSection(section, GetFieldList(), 0, 1);
  if (IsWriting())
    GetOutput()->Write(section, 1);
  else
    delete section;
}

void CVornHTMLParseIndex::OnJoinedWord(const JoinedWord& word, const CVornFieldList& fields) {
  if (PathMatches(m_noFrames)) return;
  // Each run's words are indexed with its own section: only what the word
  // as a whole adds is sent.
  m_extras.clear();
  for (const JoinedWord::Found& found : word.Findable(GetLangPack())) m_extras.push_back(found.form);
  IndexExtraWords(m_extras, fields);
}

void CVornHTMLParseIndex::OnTag(VornTag& tag) {
  VornParseHTMLFile::OnTag(tag);
  const CVornFileINI* ini = GetINI();
  if (tag.GetName().empty() || ini == nullptr) return;
  // Most attributes select no field: nothing is copied for those.
  for (int i = 0; i < tag.GetAttributeCount(); ++i) {
    m_name = tag.AttributeName(i);
    ToLower(m_name);
    IndexAttribute(tag.GetName(), m_name, tag.AttributeValue(i));
  }
  if (const CVornField* field = ini->GetTagField())
    IndexWord(tag.GetName().c_str(), field->GetFieldno(), field->GetFieldRule(), 0);
}

void CVornHTMLParseIndex::IndexAttribute(const std::string& tagName, const std::string& name,
                                         const std::string& read) {
  const CVornFileINI* ini = GetINI();
  const CVornFieldList fields = AttributeFields(name);
  if (fields.IsEmpty()) return;
  m_value.assign(VornTag::Unquoted(read));
  const std::string& value = m_value;
  AddWork(value.size());

  m_key.assign(tagName);
  m_key += '&';
  m_key += name;
  if (m_linkTags.Contains(m_key)) {
    // A link is one word: its value whole, in each field.
    for (int pos = fields.GetStartPosition(); pos != 0;) {
      const int field = fields.GetNextFieldno(pos);
      IndexWord(value.c_str(), field, ini->GetFieldRule(field), 0);
    }
  } else {
    std::string lowered = value;
    ToLower(lowered);
    VornSection section(GetOutput(), std::move(lowered), GetLangPack());
    VornIndexingWrapper* sink = GetIndexingWrapper();
    if (sink != nullptr) sink->fulllist_newparagraph();
    IndexSection(&section, fields, 0, 1);
    if (sink != nullptr) sink->fulllist_newparagraph();
  }
  if (const CVornField* field = ini->GetAttributeField())
    IndexWord(name.c_str(), field->GetFieldno(), field->GetFieldRule(), 0);
}

}  // namespace vorn::html
