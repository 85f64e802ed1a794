#include "html/html_parse.h"

#include "html/html_section.h"
#include "support/project/field_defs.h"

VornParseHTMLFile::VornParseHTMLFile(VornTHWrapper* handler) : VornParseTaggedFile(handler) {}

VornParseHTMLFile::~VornParseHTMLFile() = default;

VornSection* VornParseHTMLFile::CreateSection(const std::string& text) {
  return new VornHTMLSection(GetOutput(), text, GetLangPack(), IsInLink());
}

void VornParseHTMLFile::Echo(const std::string& text) {
  if (IsWriting()) GetOutput()->Write(text);
}

void VornParseHTMLFile::EchoWhiteSpace(VornTaggedInput& input) {
  // Taken even when not writing, so that it cannot turn up later.
  const std::string white = input.GetWhiteSpaceCut();
  if (!white.empty()) Echo(white);
}

CVornFieldList VornParseHTMLFile::PathFields() const {
  const CVornFileINI* ini = GetFieldDefinitions();
  return ini != nullptr ? ini->CheckFields(GetTagPath()) : CVornFieldList();
}

void VornParseHTMLFile::OnTag(VornTag& tag) {
  VornParseTaggedFile::OnTag(tag);
  if (IsWriting()) GetOutput()->Write(tag.ToString());
  m_lowerName = tag.GetName();
  ToLower(m_lowerName);
  SetUseNewLines(m_newlineBreaking.Contains(m_lowerName) ? 1 : 0);
  if (!m_nonBreaking.Contains(m_lowerName)) SetNewParagraph(1);
  if (!tag.IsSelfClosed()) SetFieldList(PathFields());
}

int VornParseHTMLFile::OnEndTag(const std::string& name) {
  if (IsWriting()) {
    std::string text;
    text.reserve(name.size() + 3);
    text += "</";
    text += name;
    text += '>';
    GetOutput()->Write(text);
  }
  SetFieldList(PathFields());
  return 1;
}

void VornParseHTMLFile::OnMarkup(VornTaggedComment& comment) {
  if (IsWriting()) GetOutput()->Write(comment.ToString());
}

int VornParseHTMLFile::ParseInput(VornInput* base) {
  auto* input = dynamic_cast<VornTaggedInput*>(base);
  if (input == nullptr) return 0;
  OnStart();
  if (DoStopParsing()) return 1;
  input->EatWhiteSpace();
  while (!input->AtEOF()) {
    if (input->GetFirstChar() != '<') {
      std::string text = input->GetUpTo('<', 0);
      EchoWhiteSpace(*input);
      OnContents(text);
    } else {
      input->MoveOn(1);
      EchoWhiteSpace(*input);
      const int result = ReadMarkup(*input);
      if (result < 0) continue;  // a malformed start tag, skipped
      if (result == 0) return 0;
    }
    if (DoStopParsing()) return 1;
  }
  EchoWhiteSpace(*input);
  return OnEnd();
}

// 1 read, 0 failure, -1 a malformed start tag that was skipped.
int VornParseHTMLFile::ReadMarkup(VornTaggedInput& input) {
  if (input.StartsWith("!--")) {
    input.MoveOn(3);
    std::unique_ptr<VornTaggedComment> comment = ReadComment(input);
    if (!comment) {
      Notify("Error whilst reading comment\n");
      return 0;
    }
    OnMarkup(*comment);
    return 1;
  }

  if (input.GetFirstChar() == '/') {
    input.MoveOn(1);
    input.EatWhiteSpace();
    std::string name = input.CutWord();
    if (IsIgnoreCase()) ToLower(name);
    if (m_endTagImmediately.Contains(name)) {
      // Nothing to close ("</br>", "</li>"), but the echo keeps it.
      if (IsWriting()) GetOutput()->Write("</" + name + ">");
    } else {
      if (!m_nonBreaking.Contains(name)) SetNewParagraph(1);
      if (!CloseTag(name)) return 0;
    }
    if (GetOptions() & VORN_TAG_IGNORE_CLOSE_WITH_ATTRIBUTES) input.GetUpTo('>', 0);
    const std::string next = input.CutWord();
    if (next != ">") {
      const std::string message = "End tag </" + name + " not finished; next word is " + next + ".\n";
      Notify(message.c_str());
      return 0;
    }
    return 1;
  }

  std::unique_ptr<VornTag> tag = ParseTag(input, GetOptions());
  // White space cut inside the tag is not the text's: the tag is written
  // back in its own form.
  input.GetWhiteSpaceCut();
  if (!tag) {
    const std::string context = input.GetContext(40);
    if (context.empty()) {
      Notify("End of file inside tag; probably incomplete file.\n");
    } else {
      const std::string message = "Error in tag near '" + context + "'.\n";
      Notify(message.c_str());
    }
    input.GetUpTo('>', 1);
    return -1;
  }
  OnTag(*tag);
  if (tag->IsSelfClosed() || m_endTagImmediately.Contains(tag->GetName())) CloseTagQuietly(tag->GetName());
  return 1;
}
