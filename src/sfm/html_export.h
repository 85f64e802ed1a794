#pragma once
// CSfmToHtml: the HTML export of a form set. Each screen becomes a search
// page "<Export Directory>/<screen ID>.html" (the default screen, whose ID
// is the project's DBID, "<DBID>.html") that posts to the web gateway; the
// installation's web files go beside it; the project gets its own result
// and wildcard page templates and its toolbar points at the exported
// navigation page. Templates are the installation's files in the
// application-data folder ("Data" of the server settings); their
// placeholders are replaced as plain text:
//   Style.html            ORVEX_WEBTHEME_PATH   -> each page's head
//   Hidden.html           INSERT_MAXFIELDNO, INSERT_DBID -> each page's form
//   ResultListType.html   (none)                -> each page's form
//   SearchNav.html, SearchNav2.html  CGIBIN_ROOT_PLACEHOLDER,
//                         SEARCH_URL_PLACEHOLDER -> the export folder
//   SearchScreen.js       CGIBIN_ROOT_PLACEHOLDER -> the export folder
//   To Database/orvex_resultlist.html  ORVEX_WEBTHEME_PATH -> beside the
//                         project's configuration
//   To Database/wild_exp.htm  IMAGES_URL_PLACEHOLDER, ORVEX_WEBTHEME_PATH,
//                         SEARCH_URL_PLACEHOLDER, CGIBIN_ROOT_PLACEHOLDER
//                         -> beside the project's configuration
//   To HTML Root/*, To HTML Root/Images/*  copied into the export folder
// Every value put into a page is escaped for its place (HTML text and
// attributes, JavaScript strings, URL segments); ordinary names (letters,
// digits, "-_.") pass unchanged.
//
// Modes: 1 unattended (the server's; never asks), 3 positional layout in
// nested tables, anything else the interactive simple layout (asks before
// overwriting a page, warns of BMP pictures).
#include <string>
#include <vector>

class CVornFileCFG;
class CVornFileINI;
class OrvexConfig;

namespace vorn::calvora {

class VornFileSFM;
class VornSearchButton;
class VornSearchControl;
class VornSearchScreen;

class CSfmToHtml {
 public:
  // Keeps the values; the settings object must outlive the exporter.
  CSfmToHtml(CVornFileINI* fields, CVornFileCFG* project, int mode, const OrvexConfig& settings);

  // Writes every screen, copies their pictures, writes the web files and
  // updates the project. 1 on success. A form set without screens gives 1
  // and writes nothing. Refused (0, traced, nothing written) without an
  // export folder, HTML folder or application-data folder.
  int Export(VornFileSFM& formSet);

  // The whole file; 0 and a trace line when it cannot be read.
  static int ReadTextFile(const std::string& path, std::string& text);

  // The page of one screen (head, form, body, closing), as Export writes it.
  // 0 when the screen has no control (the page is still complete).
  int BuildPage(VornSearchScreen& screen, std::string& page);
  // The file name of a screen's page; empty when its ID cannot name a file.
  std::string PageName(const VornSearchScreen& screen) const;

 private:
  std::string WebStylePath() const;
  std::string DBID() const;
  int WriteScreen(VornSearchScreen& screen, const std::string& path);
  int Head(VornSearchScreen& screen, std::string& out);
  int SimpleLayout(VornSearchScreen& screen, std::string& out);
  void PositionalLayout(VornSearchScreen& screen, int left, int top, int right, int bottom, std::string& out);
  std::string ControlHTML(VornSearchControl& control, bool positional);
  std::string ButtonHTML(const VornSearchButton& button);
  std::string InlineStyle(const VornSearchControl* control) const;
  void CheckBMP(const std::string& picture);
  int CopyPictures(VornSearchScreen& screen);
  int WriteAuxiliaryFiles();
  // Reads a template, replaces its placeholders and writes it; false when
  // the template cannot be read (`readable` false) or the target not written.
  bool FillTemplate(const std::string& from, const std::string& to,
                    const std::vector<std::pair<std::string, std::string>>& values, bool* readable = nullptr);

  CVornFileINI* m_fields;
  CVornFileCFG* m_project;
  int m_mode;
  const OrvexConfig& m_settings;
  VornFileSFM* m_formSet = nullptr;
  VornSearchScreen* m_screen = nullptr;
  int m_bmpWarned = 0;
  std::vector<char> m_written;  // positional layout: controls already written
};

// The number put for INSERT_MAXFIELDNO: the highest field number of the
// list that the default screen would show (every searchable field), so
// that a sparse numbering loses no field; 0 without a list.
int HighestSearchableField(const CVornFileINI* fields);

// Every occurrence of `from` in text replaced by `to`; the count.
int ReplaceAll(std::string& text, const std::string& from, const std::string& to);

}  // namespace vorn::calvora
