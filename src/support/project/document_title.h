#pragma once
// VornDocumentTitle: the title of the document being indexed, built over the
// title layout of a field-definition file without changing it, so parsers
// that share one set of field definitions (an indexing run's parse threads)
// each build their own documents' titles. The rules are CVornFileINI's
// AddToTitle and MakeTitle.
#include <string>
#include <vector>

#include "support/project/field_defs.h"

class VornSection;

class VornDocumentTitle {
 public:
  // Empties every item's text for the next document.
  void Clear();
  // Adds the section's text to the first item of the field; returns the
  // characters added (0 when the field has no item or no room is left).
  int Add(const CVornFileINI& ini, int fieldno, VornSection* section);
  std::string Make(const CVornFileINI& ini) const { return ini.MakeTitleOf(m_texts, m_usedLength); }

 private:
  std::vector<std::string> m_texts;  // item i's text
  int m_usedLength = 0;              // taken by fixed-length items
};
