#include "support/project/field_layout.h"

CVornField* AddGeneralSearchField(CVornFileINI& ini, const std::string& name, std::uint32_t extraRules) {
  return ini.AddField(new CVornField(name, name, FIELDRULE_EXPRESSIONS | extraRules, VORN_GENERAL_FIELDNO));
}

CVornField* AddSearchField(CVornFileINI& ini, const std::string& name,
                           const std::vector<std::string>& tagPaths, std::uint32_t extraRules,
                           int fieldno, int fileType) {
  auto field = std::make_unique<CVornField>(name, name, FIELDRULE_EXPRESSIONS | extraRules, fieldno);
  CVornFieldList general;
  general.Set(VORN_GENERAL_FIELDNO);
  field->SetFieldList(general);
  for (const std::string& path : tagPaths) field->AddTag(fileType, path, 0, 0);
  // AddField copies without the tag rules: hand over the object itself.
  return ini.AddField(field.release());
}

void MakeStandardFieldLayout(CVornFileINI& ini, int fileType) {
  AddGeneralSearchField(ini);
  AddSearchField(ini, "Title", {"*<title>"}, 0, 1, fileType);
  // Every element inside the body: the parser asks for the fields of each
  // open-tag path, so the rule must hold for nested paths too.
  AddSearchField(ini, "Body", {"*<body>*"}, 0, 2, fileType);
  if (ini.GetTitlePos(1) < 0) ini.AddTitleItem(new VornTitleItem(1, 0));
}

int WriteStandardFieldFiles(const std::string& iniPath, const std::string& ftdPath) {
  CVornFileINI ini;
  MakeStandardFieldLayout(ini, 0);
  return ini.Save(iniPath) && ini.SaveFTD(0, ftdPath, 1) ? 1 : 0;
}
