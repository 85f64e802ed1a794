#pragma once
// The usual layout of search fields, for project set-up and test fixtures.
//
// What the rest of the system relies on: a field's words are indexed only
// when it has FIELDRULE_EXPRESSIONS, and a searchable field routes its words
// to the general field (number 0) with INDEX=0. So the general field and
// every searchable field carry FIELDRULE_EXPRESSIONS, and every searchable
// field lists 0 in its field list.
#include <cstdint>
#include <string>
#include <vector>

#include "support/project/field_defs.h"

// Adds the general field (number 0, FIELDRULE_EXPRESSIONS | extraRules).
// The stored field, or null when number 0 is taken.
CVornField* AddGeneralSearchField(CVornFileINI& ini, const std::string& name = "All Fields",
                                  std::uint32_t extraRules = 0);

// Adds a searchable field: FIELDRULE_EXPRESSIONS | extraRules, INDEX=0, and
// one tag rule per tag path for file type `fileType`. fieldno -1 takes the
// next free number. The stored field, or null when rejected.
CVornField* AddSearchField(CVornFileINI& ini, const std::string& name,
                           const std::vector<std::string>& tagPaths, std::uint32_t extraRules = 0,
                           int fieldno = -1, int fileType = 0);

// "All Fields" (0), "Title" (1, tag path "*<title>") and "Body" (2, tag path
// "*<body>*"), with one flexible title item made of the
// Title field. Tag paths are lower case, as the HTML parser writes them.
void MakeStandardFieldLayout(CVornFileINI& ini, int fileType = 0);

// Writes the standard layout: the field definitions to iniPath and the
// file-type definition of file type 0 to ftdPath. 1, or 0 when a write
// failed.
int WriteStandardFieldFiles(const std::string& iniPath, const std::string& ftdPath);
