#pragma once
// A whole INI-style file held in maps for quick look-ups, written back in
// one piece. Unlike INIWorker it is case-sensitive, drops comments, and
// rewrites the file in its own order (sections and keys sorted by bytes), so
// use it only for files that belong to it alone.
//
// Reading rules, per line: the first of ';', '[' and '=' decides.
// - '=' first: a key line. The key runs from the first non-blank up to the
//   '=' (blanks before the '=' stay part of it), the value from the first
//   non-blank after the '=' to the line's end. Only ' ' counts as blank.
// - '[' first: a new section named by the text between '[' and ']' (the
//   rest of the line when there is no ']'). A section that got no key is
//   not kept (its name is simply replaced), except the last one in the file.
// - none of them, or ';' first: ignored.
// Keys before the first section belong to the section named "". A section
// name met twice: the later section replaces the earlier. A key met twice in
// a section: the later value wins.
//
// Not thread-safe.
#include <map>
#include <string>
#include <string_view>

class CVornFastFileINI {
 public:
  CVornFastFileINI();
  CVornFastFileINI(const CVornFastFileINI&) = delete;
  CVornFastFileINI& operator=(const CVornFastFileINI&) = delete;
  // Saves first when anything was set; a failed save is swallowed (a
  // destructor never throws).
  ~CVornFastFileINI();

  // Reads the file, replacing what was held. Throws std::system_error (with
  // the errno value) when the file cannot be opened or read.
  void Open(const std::string& path);

  // The value as a decimal number (atoi rule), or default_value when the
  // section or key is missing.
  int GetInt(std::string_view section, std::string_view key, int default_value) const;
  std::string GetString(std::string_view section, std::string_view key,
                        std::string_view default_value) const;

  // Change the value of a key that exists in an existing section; anything
  // else is left unchanged. Both mark the object modified on every call.
  void SetInt(std::string_view section, std::string_view key, int value);
  void SetString(std::string_view section, std::string_view key, std::string_view value);
  int IsModified() const { return m_modified; }

  // Writes every section as "[name]\n" followed by "key=value\n" lines,
  // replacing the file's old contents atomically. The file must exist.
  // Throws std::system_error on failure (the old file then stays whole).
  void Save();

 private:
  using Section = std::map<std::string, std::string, std::less<>>;

  std::string m_path;
  std::map<std::string, Section, std::less<>> m_sections;
  int m_modified = 0;
};
