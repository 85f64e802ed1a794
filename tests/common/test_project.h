#pragma once
// Writes the files of a scratch project for a test, in the layouts of
// docs/formats/project-files.md and docs/formats/field-definitions.md:
//   <stem>.cfg  the configuration: IndexName, the document types, the
//               "File Names" and any further keys
//   <stem>.ini  the field definitions and the result-list title
//   the field template (<stem>.ftd, or the name given by FieldTemplate()):
//               each field's tag paths or attribute rule
//   <stem>.idx  the index request, when documents are listed
// Files are named after the stem as the project wizard names them after
// the project. Only what a test asks for is written (a key left out stands
// for its default on load), so that each test shows what its project holds:
//
//   const std::string cfg = vorn_test::TestProject(dir, "Docs")
//       .IndexFolder(dir + "/index")
//       .DocumentType("Text", "PlainText")
//       .IndexerFiles()
//       .Field(0, "All Fields", "EXPRESSIONS")
//       .Field(1, "Title", "EXPRESSIONS", {"<text><title>"})
//       .Title(1, 60)
//       .Documents("Text", "*.txt", {"D," + dir + "/docs,S"})
//       .Write();
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "common/temp_folder.h"

namespace vorn_test {

class TestProject {
 public:
  // A project named `name` whose files lie in `folder`.
  TestProject(std::string folder, std::string name, std::string stem = "proj")
      : m_folder(std::move(folder)), m_name(std::move(name)), m_stem(std::move(stem)) {}

  // --- the configuration, [General Definitions]
  TestProject& IndexFolder(std::string path) {
    m_indexFolder = std::move(path);
    m_hasIndexFolder = true;
    return *this;
  }
  // IndexDynamic (not written unless asked for).
  TestProject& Dynamic(bool dynamic) {
    m_dynamic = dynamic ? "1" : "0";
    return *this;
  }
  // Writes "File Types" (the number of document types), as the wizard does.
  TestProject& CountDocumentTypes() {
    m_countTypes = true;
    return *this;
  }

  // --- document types, [FileType<n>] in the order given. The field
  // template is the project's (FieldTemplate()); `extraKeys` are further
  // "key=value\n" lines of the section (highlight marks, say).
  TestProject& DocumentType(std::string name, std::string format, std::string extraKeys = "") {
    m_types.push_back({std::move(name), kProjectTemplate, std::move(format), std::move(extraKeys)});
    return *this;
  }
  // A document type with a template of its own: `ftd` empty writes "FTD="
  // (an empty name), kNoTemplate leaves the key out; `name` or `format`
  // empty leave theirs out.
  static constexpr const char* kNoTemplate = "\x01none";
  TestProject& DocumentTypeWithTemplate(std::string name, std::string ftd, std::string format,
                                        std::string extraKeys = "") {
    m_types.push_back({std::move(name), std::move(ftd), std::move(format), std::move(extraKeys)});
    return *this;
  }

  // --- [File Names]. INIFile is always written. IndexerFiles() adds what
  // an indexer run needs: IDXFile, LOGFile and AccessFile (after the stem).
  TestProject& IndexerFiles() {
    m_indexerFiles = true;
    return *this;
  }
  // A file name of the configuration (INIFile, IDXFile, LOGFile, FINFile,
  // AccessFile, TempFolder, ...): replaces the one after the stem.
  TestProject& FileName(const std::string& key, std::string value) {
    for (auto& [k, v] : m_fileNames) {
      if (k == key) {
        v = std::move(value);
        return *this;
      }
    }
    m_fileNames.emplace_back(key, std::move(value));
    return *this;
  }
  TestProject& TempFolder(std::string path) { return FileName("TempFolder", std::move(path)); }

  // Any further key of the configuration, in a section after "File Names"
  // ("Schedule", say), in the order given.
  TestProject& Set(const std::string& section, const std::string& key, const std::string& value) {
    m_extra.push_back({section, key, value});
    return *this;
  }

  // --- the field definitions (.ini) and the field template
  // The name of the field template (default "<stem>.ftd").
  TestProject& FieldTemplate(std::string name) {
    m_template = std::move(name);
    return *this;
  }
  // A key of the field definitions' [General] section.
  TestProject& FieldsKey(const std::string& key, const std::string& value) {
    m_fieldsGeneral += key + "=" + value + "\n";
    return *this;
  }
  // Field `number` with its FIELDRULES (none when empty) and further
  // "key=value\n" lines; its words come from the tag paths given.
  TestProject& Field(int number, std::string name, std::string rules = "", std::vector<std::string> tagPaths = {},
                     std::string extraKeys = "") {
    m_fields.push_back({number, std::move(name), std::move(rules), std::move(tagPaths), {}, {}, std::move(extraKeys)});
    return *this;
  }
  // A field filled from attribute `attribute` of the tags at `path`.
  TestProject& AttributeField(int number, std::string name, std::string rules, std::string path,
                              std::string attribute) {
    m_fields.push_back({number, std::move(name), std::move(rules), {}, std::move(path), std::move(attribute), ""});
    return *this;
  }
  // The result list's title: field `field`, at most `maxLength` characters.
  TestProject& Title(int field, int maxLength) {
    m_title = "[Titles]\nMax. Length=" + std::to_string(maxLength) + "\nItems=1\n[Title Item 1]\nField=" +
              std::to_string(field) + "\nMax. Length=0\n";
    return *this;
  }

  // --- the index request: the entries ("D,<folder>,S", "F,<file>") of a
  // document type with its filters (none when empty).
  TestProject& Documents(std::string type, std::string filters, std::vector<std::string> entries) {
    m_documents.push_back({std::move(type), std::move(filters), std::move(entries)});
    return *this;
  }

  std::string Path(const std::string& name) const { return m_folder + "/" + name; }
  std::string Cfg() const { return Path(m_stem + ".cfg"); }
  std::string TemplateName() const { return m_template.empty() ? m_stem + ".ftd" : m_template; }

  // The texts of the files.
  std::string CfgText() const {
    std::string text = "[General Definitions]\nIndexName=" + m_name + "\n";
    if (m_hasIndexFolder) text += "IndexFolder=" + m_indexFolder + "\n";
    if (!m_dynamic.empty()) text += "IndexDynamic=" + m_dynamic + "\n";
    if (m_countTypes) text += "File Types=" + std::to_string(m_types.size()) + "\n";
    for (size_t i = 0; i < m_types.size(); ++i) {
      const Type& type = m_types[i];
      text += "\n[FileType" + std::to_string(i + 1) + "]\n";
      if (!type.name.empty()) text += "Name=" + type.name + "\n";
      if (type.ftd == kProjectTemplate) {
        text += "FTD=" + TemplateName() + "\n";
      } else if (type.ftd != kNoTemplate) {
        text += "FTD=" + type.ftd + "\n";
      }
      if (!type.format.empty()) text += "Format=" + type.format + "\n";
      text += type.extraKeys;
    }
    text += "\n[File Names]\n";
    for (const auto& [key, value] : FileNames()) text += key + "=" + value + "\n";
    std::string section;
    for (const Extra& extra : m_extra) {
      if (extra.section != section) text += "\n[" + (section = extra.section) + "]\n";
      text += extra.key + "=" + extra.value + "\n";
    }
    return text;
  }
  std::string FieldsText() const {
    std::string text = m_fieldsGeneral.empty() ? "" : "[General]\n" + m_fieldsGeneral;
    for (const FieldDef& field : m_fields) {
      text += "[FIELD" + std::to_string(field.number) + "]\nNAME=" + field.name + "\n";
      if (!field.rules.empty()) text += "FIELDRULES=" + field.rules + "\n";
      text += field.extraKeys;
    }
    return text + m_title;
  }
  std::string TemplateText() const {
    std::string text;
    for (const FieldDef& field : m_fields) {
      const std::string section = "[Field" + std::to_string(field.number) + "]\n";
      if (!field.attributePath.empty()) {
        text += section + "Attribute Number=1\nAttribute Path 1=" + field.attributePath +
                "\nAttribute Name 1=" + field.attribute + "\n";
      } else if (!field.tagPaths.empty()) {
        text += section + "Tag Number=" + std::to_string(field.tagPaths.size()) + "\n";
        for (size_t i = 0; i < field.tagPaths.size(); ++i) {
          text += "Tag Path " + std::to_string(i + 1) + "=" + field.tagPaths[i] + "\n";
        }
      }
    }
    return text;
  }
  // The index request; a type name that holds a blank is quoted in the list.
  std::string RequestText() const {
    std::string text = "\n[File Type List]\nFile Types=" + std::to_string(m_documents.size()) + "\n";
    for (const Request& request : m_documents) {
      const bool quote = request.type.find_first_of(" ,") != std::string::npos;
      text += (quote ? "\"" + request.type + "\"" : request.type) +
              (request.filters.empty() ? "" : "," + request.filters) + "\n";
    }
    text += "\n[Files to Index]\n";
    for (const Request& request : m_documents) {
      text += "\n[" + request.type + "]\n";
      for (const std::string& entry : request.entries) text += entry + "\n";
      text += "\n";
    }
    return text;
  }

  // Writes the configuration, and the field definitions, the field
  // template and the index request when they have anything to hold; the
  // path of the configuration.
  std::string Write() const {
    WriteFileMakingFolders(Cfg(), CfgText());
    if (!m_fields.empty() || !m_fieldsGeneral.empty()) {
      WriteFileMakingFolders(Path(FileNameOf("INIFile")), FieldsText());
      if (const std::string text = TemplateText(); !text.empty()) WriteFileMakingFolders(Path(TemplateName()), text);
    }
    if (!m_documents.empty()) WriteIndexRequest();
    return Cfg();
  }
  // Writes the index request alone (over the one a test wrote before).
  void WriteIndexRequest() const { WriteFileMakingFolders(Path(FileNameOf("IDXFile")), RequestText()); }

 private:
  static constexpr const char* kProjectTemplate = "\x01project";
  struct Type {
    std::string name;
    std::string ftd;
    std::string format;
    std::string extraKeys;
  };
  struct FieldDef {
    int number;
    std::string name;
    std::string rules;
    std::vector<std::string> tagPaths;
    std::string attributePath;
    std::string attribute;
    std::string extraKeys;
  };
  struct Request {
    std::string type;
    std::string filters;
    std::vector<std::string> entries;
  };
  struct Extra {
    std::string section;
    std::string key;
    std::string value;
  };

  // The "File Names" keys in the order the configuration class writes them
  // (keys it does not know at the end, in the order given).
  std::vector<std::pair<std::string, std::string>> FileNames() const {
    static const std::vector<std::string> kOrder = {"INIFile", "IDXFile", "LOGFile",    "FINFile",   "SFMFile",
                                                    "LCLFile", "SPDFile", "AccessFile", "TempFolder"};
    const auto rank = [](const std::string& key) {
      return std::find(kOrder.begin(), kOrder.end(), key) - kOrder.begin();
    };
    std::vector<std::pair<std::string, std::string>> names = GivenFileNames();
    std::stable_sort(names.begin(), names.end(), [&](const auto& a, const auto& b) { return rank(a.first) < rank(b.first); });
    return names;
  }
  std::vector<std::pair<std::string, std::string>> GivenFileNames() const {
    std::vector<std::pair<std::string, std::string>> names = {{"INIFile", m_stem + ".ini"}};
    if (m_indexerFiles) {
      names.insert(names.end(),
                   {{"IDXFile", m_stem + ".idx"}, {"LOGFile", m_stem + ".log"}, {"AccessFile", m_stem + ".acc"}});
    }
    for (const auto& [key, value] : m_fileNames) {
      bool replaced = false;
      for (auto& name : names) {
        if (name.first == key) {
          name.second = value;
          replaced = true;
        }
      }
      if (!replaced) names.emplace_back(key, value);
    }
    return names;
  }
  std::string FileNameOf(const std::string& key) const {
    for (const auto& [k, v] : FileNames()) {
      if (k == key) return v;
    }
    return m_stem + (key == "IDXFile" ? ".idx" : ".ini");
  }

  std::string m_folder;
  std::string m_name;
  std::string m_stem;
  std::string m_indexFolder;
  bool m_hasIndexFolder = false;
  std::string m_dynamic;
  bool m_countTypes = false;
  std::vector<Type> m_types;
  bool m_indexerFiles = false;
  std::vector<std::pair<std::string, std::string>> m_fileNames;
  std::vector<Extra> m_extra;
  std::string m_template;
  std::string m_fieldsGeneral;
  std::vector<FieldDef> m_fields;
  std::string m_title;
  std::vector<Request> m_documents;
};

}  // namespace vorn_test
