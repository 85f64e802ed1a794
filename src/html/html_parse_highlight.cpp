#include "html/html_parse_highlight.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "html/html_elements.h"
#include "html/html_format.h"
#include "support/handler/highlight_wrapper.h"
#include "support/text/sections.h"

namespace vorn::html {

namespace {

void ToUpper(std::string& text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

void AppendHidden(std::string& out, const char* name, const std::string& value) {
  out += "\n<INPUT type=\"hidden\" size=\"";
  out += std::to_string(value.size());
  out += "\" name=\"";
  out += name;
  out += "\" value=\"";
  out += EscapeHTML(value);
  out += "\"/>";
}

void AppendPadded(std::string& out, const char* name, int width, int value) {
  char text[96];
  std::snprintf(text, sizeof text, "\n<INPUT type=\"hidden\" size=\"%d\" name=\"%s\" value=\"%0*d\"/>", width, name,
                width, value);
  out += text;
}

// Whether a BASE element comes before the head ends, in the text after a
// "<head>". Comments and the content of scripts and style sheets are passed
// over as the parser passes them: a "<base" or "<body" written inside a
// script's string is no element.
bool HeadAheadHasBase(std::string_view text) {
  std::size_t at = 0;
  while ((at = text.find('<', at)) != std::string_view::npos) {
    const std::string_view tag = text.substr(at + 1);
    if (tag.substr(0, 3) == "!--") {
      const std::size_t end = text.find("-->", at + 4);
      if (end == std::string_view::npos) return false;
      at = end + 3;
      continue;
    }
    if (StartsWithTagName(tag, "/head") || StartsWithTagName(tag, "body")) return false;
    if (StartsWithTagName(tag, "base")) return true;
    std::size_t rawCount = 0;
    const std::string_view* rawNames = RawTextNames(rawCount);
    for (std::size_t r = 0; r < rawCount; ++r) {
      const std::string_view raw = rawNames[r];
      if (!StartsWithTagName(tag, raw)) continue;
      const std::size_t close = text.find('>', at);
      if (close == std::string_view::npos) return false;
      at = close;
      if (text[close - 1] == '/') break;  // "<script/>" holds nothing
      const std::size_t end = FindRawTextEnd(text.substr(close), raw);
      if (end == std::string_view::npos || raw == "plaintext") return false;  // it runs to the end
      at = close + end;
      break;
    }
    ++at;
  }
  return false;
}

}  // namespace

VornHTMLParseHighlight::VornHTMLParseHighlight(VornTHWrapper* handler) : VornParseHTMLFile(handler) {}

VornHTMLParseHighlight::~VornHTMLParseHighlight() = default;

int VornHTMLParseHighlight::HighlightType() const {
  const VornHighlightWrapper* request = GetHighlightWrapper();
  return request != nullptr ? request->GetType() : VornHighlightWrapper::kWholeDocument;
}

void VornHTMLParseHighlight::OnStart() {
  VornParseHTMLFile::OnStart();
  m_outsideHead = 1;
  m_inTitle = 0;
  m_hasBase = 0;
  m_headChecked = 0;
  m_baseAhead = 0;
  m_trailerWritten = 0;
}

int VornHTMLParseHighlight::OnEnd() {
  WriteDocumentForm();
  return VornParseHTMLFile::OnEnd();
}

bool VornHTMLParseHighlight::HeadHasBase() const {
  const VornTaggedInput* input = GetTaggedInput();
  return input != nullptr && HeadAheadHasBase(input->Rest());
}

void VornHTMLParseHighlight::OnTag(VornTag& tag) {
  m_upper = tag.GetName();
  ToUpper(m_upper);
  if (m_upper == "HEAD") {
    m_outsideHead = 0;
    VornParseHTMLFile::OnTag(tag);
    // The look ahead runs once a document: a page of many heads must not
    // read the rest of itself again at each.
    if (!m_hasBase && !m_headChecked) {
      m_headChecked = 1;
      m_baseAhead = HeadHasBase() ? 1 : 0;
      if (!m_baseAhead) WriteBaseTag();
    }
    return;
  }
  // Inside a head whose own BASE is still to come, nothing writes one; the
  // head's end does, should that BASE never come.
  const bool writeBase = !m_hasBase && !(m_baseAhead && !m_outsideHead);
  if (m_upper == "A") {
    if (writeBase) WriteBaseTag();
    SetInLink(1);
    tag.ReplaceAttributeNoCase("target", "_top");
  } else if (m_upper == "FRAME" || m_upper == "SCRIPT" || m_upper == "LINK" || m_upper == "STYLE") {
    if (writeBase) WriteBaseTag();
  } else if (m_upper == "FRAMESET") {
    if (writeBase) WriteBaseTag();
    WriteDocumentForm();
  } else if (m_upper == "PLAINTEXT") {
    // Nothing after it is markup any more: the form must come first.
    WriteDocumentForm();
  } else if (m_upper == "BODY") {
    if (!m_hasBase) WriteBaseTag();
    m_outsideHead = 1;
  } else if (m_upper == "BASE") {
    m_hasBase = 1;
  } else if (m_upper == "TITLE") {
    m_inTitle = 1;
  }
  VornParseHTMLFile::OnTag(tag);
}

int VornHTMLParseHighlight::OnEndTag(const std::string& name) {
  m_upper = name;
  ToUpper(m_upper);
  if (m_upper == "HEAD") {
    if (!m_hasBase) WriteBaseTag();
    m_outsideHead = 1;
  } else if (m_upper == "HTML" || m_upper == "BODY") {
    WriteDocumentForm();
  } else if (m_upper == "TITLE") {
    m_inTitle = 0;
  }
  const bool link = m_upper == "A";
  const int result = VornParseHTMLFile::OnEndTag(name);
  if (link) SetInLink(0);
  return result;
}

void VornHTMLParseHighlight::AppendResumeState(std::string& out) const {
  VornParseHTMLFile::AppendResumeState(out);
  out += static_cast<char>('0' + m_inTitle);
  out += static_cast<char>('0' + m_outsideHead);
}

void VornHTMLParseHighlight::OnSection(VornSection* section) {
  NoteSection(*section);
  const int type = HighlightType();
  // A text area or a plain text element shows its text as it is: marks
  // written there would show as text. (Passages and first words take it
  // as any text.)
  if ((m_inTitle && type != VornHighlightWrapper::kFirstHitPassage) ||
      (IsInLiteralText() && !m_inTitle && type == VornHighlightWrapper::kWholeDocument)) {
    PrintHighlightedSection(GetHighlightWrapper(), section);
    return;
  }
  const int print = type == VornHighlightWrapper::kFirstWords && !m_outsideHead ? 0 : 1;
  HighlightSection(section, print);
}

void VornHTMLParseHighlight::WriteBaseTag() {
  const VornHighlightWrapper* request = GetHighlightWrapper();
  if (request != nullptr && IsWriting()) GetOutput()->Write("\n<BASE HREF=\"" + EscapeHTML(request->GetURL()) + "\"/>\n");
  m_hasBase = 1;
}

std::string VornHTMLParseHighlight::MakeDocumentForm(const std::string& databaseID, const std::string& resno,
                                                     const std::string& docno, const std::string& maxdocno,
                                                     int highlights, int pageno, int listType, int titleCount) {
  std::string form = "\n<!-- This document was highlighted by Orvex Search Server -->\n<FORM NAME=\"documentform\">";
  AppendHidden(form, "dbid", databaseID);
  AppendHidden(form, "resno", resno);
  AppendHidden(form, "docno", docno);
  AppendHidden(form, "maxdocno", maxdocno);
  AppendHidden(form, "maxhighlightno", std::to_string(highlights));
  AppendPadded(form, "pageno", 9, pageno);
  AppendPadded(form, "listtype", 5, listType);
  AppendPadded(form, "titlecount", 5, titleCount);
  form += "\n</FORM>\n<script language=\"javascript\"\n>window.name='searchmain';\n</script>";
  return form;
}

void VornHTMLParseHighlight::WriteDocumentForm() {
  if (m_trailerWritten) return;
  m_trailerWritten = 1;
  const VornHighlightWrapper* request = GetHighlightWrapper();
  if (request == nullptr || GetOutput() == nullptr || request->GetType() != VornHighlightWrapper::kWholeDocument ||
      request->IsForView() || DoStopParsing())
    return;
  // A script, text area or title left open at the end would take the form
  // for its own text: it is closed first.
  const std::string_view raw = GetRawElement();
  if (!raw.empty() && raw != "plaintext") GetOutput()->Write("</" + std::string(raw) + ">");
  GetOutput()->Write(MakeDocumentForm(request->GetDatabaseID(), request->GetResno(), request->GetDocno(),
                                      request->GetMaxdocno(), GetOutput()->GetHighlightCount(),
                                      request->GetPageno(), request->GetListType(), request->GetTitleCount()));
}

}  // namespace vorn::html
