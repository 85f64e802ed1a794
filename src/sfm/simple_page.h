#pragma once
// The simple layout of a search screen: the rows, texts and box sizes that
// the exported search page shows (html_export.cpp) and that the screen
// program shows in the same order (gui/search_view.cpp), decided here once.
//
//   Search '<DBID>'
//   <field name>:  [box of Width / Font Size characters]  D  P     one row per edit
//   Show [list type] [titles] a page                              the result-list choice
//   [Search] [Reset] ...                                          the other buttons
#include <string>
#include <vector>

class CVornFileINI;

namespace vorn::calvora {

class VornSearchButton;
class VornSearchEdit;
class VornSearchScreen;

struct SimplePageRow {
  VornSearchEdit* edit = nullptr;
  std::string fieldName;  // the label before its colon
  int boxChars = 0;       // the box's width in characters (the page's "size")
  VornSearchButton* dictionary = nullptr;  // null when the field has none
  VornSearchButton* proximity = nullptr;
  std::string LabelText() const { return fieldName + ":"; }
};

struct SimplePage {
  std::string heading;
  std::vector<SimplePageRow> rows;
  // In screen order, below the result-list choice.
  std::vector<VornSearchButton*> buttons;
};

// The page's rows. The field name comes from the field list; without one
// (a screen shown without its project) from the edit's ID, which the
// default screen makes "<field name> Field".
SimplePage LayOutSimplePage(VornSearchScreen& screen, const CVornFileINI* fields, const std::string& dbid);

// A box's width in characters: Width / Font Size, a font size of 0 or less
// counting as 10.
int BoxChars(const VornSearchEdit& edit);
// The web theme's boxes are at least this many ems wide whatever their
// size ("input[type=text] { width: 24em }" in WebThemes/Default/search.css;
// a test keeps the two alike): the screen's boxes are as wide.
inline constexpr int kThemeBoxWidthEm = 24;

// The result-list choice below the rows. The page takes it from the
// installation's "ResultListType.html", which offers these same choices
// (a test keeps the two alike); the screen builds it from here.
struct ListChoice {
  int value;
  const char* text;
};
inline constexpr const char* kShowText = "Show";
inline constexpr const char* kAPageText = "a page";
inline constexpr ListChoice kListTypes[] = {
    {1, "titles"}, {2, "titles and first words"}, {3, "titles and the passage of the first hit"}};
inline constexpr int kDefaultListType = 3;
inline constexpr ListChoice kTitleCounts[] = {{10, "10"}, {20, "20"}, {50, "50"}};
inline constexpr int kDefaultTitleCount = 20;

}  // namespace vorn::calvora
