/*
 * Turns a form set's search screens into HTML pages and puts the pictures, scripts and filled
 * templates they use beside them. Export names, builds and saves one page per screen, copies its
 * pictures, and writes the shared files after the last screen. A page is a head, a body from the
 * simple or the positional layout, and the closing tags. The layouts hand single controls to
 * ControlHTML and ButtonHTML, which read the current screen from m_screen to decide on inline
 * styles, so BuildPage sets it before any control is written.
 */
#include "sfm/html_export.h"

#include <algorithm>
#include <cstdio>

#include "html/html_format.h"
#include "platform/file_system.h"
#include "platform/web_text.h"
#include "sfm/export_files.h"
#include "sfm/form_set.h"
#include "sfm/search_buttons.h"
#include "sfm/search_combos.h"
#include "sfm/search_controls.h"
#include "sfm/search_screen.h"
#include "sfm/simple_page.h"
#include "sfm/user_prompts.h"
#include "support/project/field_defs.h"
#include "support/util/folders.h"
#include "support/util/paths.h"
#include "support/project/project_cfg.h"
#include "support/runtime/server_settings.h"
#include "support/runtime/trace.h"
#include "support/project/web_action.h"

namespace vorn::calvora {

namespace {

using html::EscapeScript;
using platform::EscapeHTML;
using platform::PercentEncode;

constexpr uint32_t kTraceMask = 32;
constexpr uint32_t kTraceLevel = 2;

// The format must take exactly one int. Output beyond 63 characters is cut, which the short
// formats used here do not reach; "f%03d" with 7 gives "f007".
std::string Format(const char* format, int a) {
  char text[64];
  std::snprintf(text, sizeof text, format, a);
  return text;
}

// Red sits in the low byte, the reverse of HTML's #RRGGBB order: 0x0000FF gives rgb(255,0,0).
std::string RGB(uint32_t rgb) {
  char text[48];
  std::snprintf(text, sizeof text, "rgb(%d,%d,%d)", static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                static_cast<int>((rgb >> 16) & 0xFF));
  return text;
}

// A URL inside CSS url(...) in an attribute: blanks and parentheses encoded.
std::string CSSURL(const std::string& url) {
  // A bare ')' would end url(...) early. EscapeHTML comes last because the result stands inside an
  // attribute; "a (1).gif" becomes "a%20%281%29.gif".
  std::string out;
  for (const char c : url) {
    if (c == ' ') out += "%20";
    else if (c == '(') out += "%28";
    else if (c == ')') out += "%29";
    else out += c;
  }
  return EscapeHTML(out);
}

bool HasBMPExtension(const std::string& path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = path.substr(dot + 1);
  // The case of the extension does not matter. The lambda takes unsigned char because toupper is
  // undefined for negative char values.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return ext == "BMP";
}

}  // namespace

// Gives the number of replacements, which Head uses to learn whether a placeholder was present.
// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again: "a" to "aa" in "aba" gives "aabaa" and 2.
int ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  // An empty search text matches at any position, so the loop would not end.
  if (from.empty()) return 0;
  int count = 0;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
    ++count;
  }
  return count;
}

// The largest number among the fields whose rule has none of the kNoFormFieldRules bits; 0 without
// a field list or without such a field.
int HighestSearchableField(const CVornFileINI* fields) {
  int highest = 0;
  if (fields == nullptr) return 0;
  // GetNextField moves the position on, and position 0 ends the walk.
  for (int position = fields->GetNextPosition(); position != 0;) {
    const CVornField* field = fields->GetNextField(position);
    if (field != nullptr && (field->GetFieldRule() & kNoFormFieldRules) == 0)
      highest = std::max(highest, field->GetFieldno());
  }
  return highest;
}

// Mode 1 suppresses the overwrite question and the BMP message, and mode 3 selects the positional
// layout. The project may be null: the database ID and the background's URL are then empty.
CSfmToHtml::CSfmToHtml(CVornFileINI* fields, CVornFileCFG* project, int mode, const OrvexConfig& settings)
    : m_fields(fields), m_project(project), m_mode(mode), m_settings(settings) {}

// A failure is traced and gives 0. Head and SimpleLayout carry on without the piece, while
// FillTemplate gives up.
int CSfmToHtml::ReadTextFile(const std::string& path, std::string& text) {
  if (ReadWholeFile(path, text)) return 1;
  VORN_TRACE(kTraceMask, kTraceLevel, "%s", ("Cannot load '" + path + "' file").c_str());
  return 0;
}

std::string CSfmToHtml::DBID() const { return m_project != nullptr ? m_project->GetDatabaseID() : std::string(); }

// Falls back to the theme "Default" when there is no form set or it names no style.
std::string CSfmToHtml::WebStylePath() const {
  const std::string style = m_formSet != nullptr && !m_formSet->GetWebStyle().empty() ? m_formSet->GetWebStyle()
                                                                                         : std::string("Default");
  return "/orvex/WebThemes/" + style;
}

std::string CSfmToHtml::PageName(const VornSearchScreen& screen) const {
  // The default screen's ID is the DBID with its points made blanks; its
  // page keeps the DBID, the name every link to it uses.
  const std::string dbid = DBID();
  const std::string name =
      !dbid.empty() && screen.GetID() == VornSearchControl::NormalizeID(dbid) ? dbid : screen.GetID();
  // An ID that SafeFileName would change is refused rather than altered. The empty result makes
  // Export stop.
  if (name.empty() || SafeFileName(name) != name) return {};
  return name + ".html";
}

// ---- Export -------------------------------------------------------------------------------

int CSfmToHtml::Export(VornFileSFM& formSet) {
  // Set before anything else, since WebStylePath, CopyPictures and WriteAuxiliaryFiles read it.
  m_formSet = &formSet;
  // Reset here so that the BMP message comes at most once per export, not once per screen.
  m_bmpWarned = 0;
  // A form set without screens counts as success, and no shared files are written for it.
  if (formSet.GetScreenCount() == 0) return 1;
  const std::string folder = formSet.GetExportDirectory();
  // All three folders are checked before the first file is written, so a missing setting leaves no
  // partial export.
  if (folder.empty() || m_settings.GetHTMLDir().empty() || m_settings.GetAppDataDir().empty()) {
    VORN_TRACE(kTraceMask, kTraceLevel, "No %s folder is set; nothing is exported",
               folder.empty() ? "export" : m_settings.GetHTMLDir().empty() ? "HTML" : "application-data");
    return 0;
  }
  for (int i = 0; i < formSet.GetScreenCount(); ++i) {
    VornSearchScreen& screen = *formSet.GetScreen(i);
    const std::string name = PageName(screen);
    if (name.empty()) {
      VORN_TRACE(kTraceMask, kTraceLevel, "The screen ID '%s' cannot name a page", screen.GetID().c_str());
      return 0;
    }
    // The first failure or refused overwrite ends the export; pages written before it stay, and
    // the shared files are not written.
    if (!WriteScreen(screen, folder + "/" + name)) return 0;
    // The result is not used: a picture that cannot be copied is traced but does not stop the
    // export.
    CopyPictures(screen);
  }
  return WriteAuxiliaryFiles();
}

int CSfmToHtml::WriteScreen(VornSearchScreen& screen, const std::string& path) {
  // The tests run left to right, so the user is asked only outside mode 1 and only when the file
  // exists. It comes before CreatePath, so a No changes nothing on disk.
  if (m_mode != 1 && vorn::platform::PathExists(path) &&
      !GetUserPrompts().AskYesNo("The exporting file exists, overwrite ?", "Export"))
    return 0;
  if (!CreatePath(path, 1)) {
    VORN_TRACE(kTraceMask, kTraceLevel, "Cannot create a path exported html files");
    return 0;
  }
  std::string page;
  const int built = BuildPage(screen, page);
  // The page is saved whatever BuildPage returned; that result is passed on afterwards.
  if (!WriteWholeFile(path, page)) return 0;
  return built;
}

int CSfmToHtml::BuildPage(VornSearchScreen& screen, std::string& page) {
  // For a call that did not come through Export: the style lookup in Head needs a form set. One
  // that is already set is kept.
  if (m_formSet == nullptr) m_formSet = screen.GetFormSet();
  m_screen = &screen;
  page.clear();
  Head(screen, page);
  // Stays 0 for a screen without controls, which still gets its head and closing tags.
  int result = 0;
  if (screen.GetControlCount() > 0) {
    if (m_mode == 3) {
      // One flag per control, indexed like GetControl. PositionalLayout reads and sets them, so
      // they must be sized and cleared for each page.
      m_written.assign(static_cast<size_t>(screen.GetControlCount()), 0);
      PositionalLayout(screen, 0, 0, screen.GetWidth(), screen.GetRawHeight(), page);
      result = 1;
    } else {
      result = SimpleLayout(screen, page);
    }
  }
  // Closes the form and body that Head opened.
  page += "\r\n</FORM>\r\n</BODY></HTML>\r\n";
  return result;
}

// Writes everything up to and including the hidden fields, leaving the body and the form open for
// the layout. Gives 1 only when both placeholders were found in Hidden.html; BuildPage does not
// use that result.
int CSfmToHtml::Head(VornSearchScreen& screen, std::string& out) {
  const OrvexConfig& s = m_settings;
  out += "<HTML>\r\n<HEAD>\r\n";
  std::string style;
  // Without a readable Style.html the page simply has no style block.
  if (ReadTextFile(s.GetAppDataDir() + "/Style.html", style)) {
    ReplaceAll(style, "ORVEX_WEBTHEME_PATH", EscapeHTML(WebStylePath()));
    out += style;
  }
  out += "<SCRIPT SRC=\"SearchScreen.js\"></SCRIPT>\r\n";
  out += "<TITLE>" + EscapeHTML(screen.GetText()) + "</TITLE>\r\n</HEAD>\n";
  // Only a screen that overrides the web theme brings its own picture and colour; otherwise the
  // body tag stays bare.
  if (screen.IsOverrideWebTheme()) {
    const std::string picture = screen.GetBackgroundPicturePath();
    CheckBMP(picture);
    const std::string url = m_project != nullptr ? m_project->GetURL(picture) : std::string();
    const uint32_t rgb = screen.GetBackColor();
    char body[160];
    // This text also ends the style attribute and the BODY tag, both opened in the statement that
    // follows it.
    std::snprintf(body, sizeof body, "BACKGROUND-COLOR: rgb(%d,%d,%d);\">\r\n", static_cast<int>(rgb & 0xFF),
                  static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>((rgb >> 16) & 0xFF));
    out += "<BODY style=\"BACKGROUND-IMAGE: url(" + CSSURL(url) + "); " + body;
  } else {
    out += "<BODY>\r\n";
  }
  out += "<FORM name=\"Orvex\" action=\"" + EscapeHTML(s.GetGallunURL()) + "\" method=\"POST\">\n";
  std::string hidden;
  ReadTextFile(s.GetAppDataDir() + "/Hidden.html", hidden);
  // Padded to three digits like the field names: 42 is inserted as 042.
  const int placed = ReplaceAll(hidden, "INSERT_MAXFIELDNO", Format("%03d", HighestSearchableField(m_fields)));
  const int named = ReplaceAll(hidden, "INSERT_DBID", EscapeHTML(DBID()));
  out += hidden;
  return placed > 0 && named > 0 ? 1 : 0;
}

// ---- Simple layout --------------------------------------------------------------------------

int CSfmToHtml::SimpleLayout(VornSearchScreen& screen, std::string& out) {
  const std::string dbid = DBID();
  // SearchScreenView::ShowPage takes the same SimplePage, so a change to the arrangement belongs
  // in LayOutSimplePage if the window and the exported page are to agree.
  const SimplePage simple = LayOutSimplePage(screen, m_fields, dbid);
  out += "<H2>Search '" + EscapeHTML(dbid) + "'</H2><BR><BR>\n";
  out += "<TABLE CELLSPACING=\"0\" CELLPADDING=\"0\">\n";
  for (const SimplePageRow& row : simple.rows) {
    out += "<TR NOWRAP>\n<TD>\n";
    out += "<LABEL>" + EscapeHTML(row.fieldName) + "</LABEL>\r\n" + ":&nbsp;&nbsp;";
    out += "</TD>\n<TD>\n";
    // Each row must have an edit, since it is dereferenced without a test; the two buttons after
    // it may be null.
    out += ControlHTML(*row.edit, false);
    out += "</TD>\n<TD>&nbsp;&nbsp;\n";
    // The cell is written even without a button, so the columns of all rows line up.
    if (row.dictionary != nullptr) out += ButtonHTML(*row.dictionary);
    out += "</TD>\n<TD>&nbsp;&nbsp;\n";
    if (row.proximity != nullptr) out += ButtonHTML(*row.proximity);
    out += "</TD></TR><TR><TD>&nbsp;</TD></TR>\n";
  }
  out += "</TABLE><BR>\n";
  std::string listType;
  // When the file cannot be read, the list choice is missing and the buttons follow directly.
  ReadTextFile(m_settings.GetAppDataDir() + "/ResultListType.html", listType);
  out += listType + "<BR><BR>\n";
  for (const VornSearchButton* button : simple.buttons) out += ButtonHTML(*button) + "&nbsp;&nbsp;";
  return 1;
}

// ---- Controls ---------------------------------------------------------------------------------

std::string CSfmToHtml::InlineStyle(const VornSearchControl* control) const {
  // A null control gives no declarations.
  if (control == nullptr) return {};
  // The font name is escaped because the whole text goes into a style attribute.
  return "font-family: " + EscapeHTML(control->GetWebFont()) + "; font-size: " +
         Format("%dpt", control->GetFontSize()) + "; color: " + RGB(control->GetForeColor()) +
         "; background-color: " + RGB(control->GetBackColor()) + ";";
}

// Chooses the HTML by the control's dynamic type. dynamic_cast also matches derived classes, so a
// new kind has to be tested before any base it shares with a kind listed here.
std::string CSfmToHtml::ControlHTML(VornSearchControl& control, bool positional) {
  // Without a current screen, or with the web theme in force, no inline style is written and the
  // page's style sheet decides.
  const bool styled = m_screen != nullptr && m_screen->IsOverrideWebTheme();
  const std::string style = styled ? "style=\"" + InlineStyle(&control) + "\" " : std::string();
  if (auto* edit = dynamic_cast<VornSearchEdit*>(&control)) {
    // The name must keep the form f007: the dictionary and proximity links in ButtonHTML address
    // the input by exactly that name.
    return "<INPUT " + style + "type=\"text\" name=\"" + Format("f%03d", edit->GetField()) + "\" size=\"" +
           Format("%d", BoxChars(*edit)) + "\" value=\"" + EscapeHTML(edit->GetText()) + "\">\r\n";
  }
  if (auto* label = dynamic_cast<VornSearchLabel*>(&control)) {
    std::string text = EscapeHTML(label->GetText());
    // The link goes inside the label, around text that is already escaped, so its own tags are not
    // escaped.
    if (!label->GetHREF().empty()) text = "<A href=\"" + EscapeHTML(label->GetHREF()) + "\">" + text + "</A>";
    return "<LABEL" + (styled ? " style=\"" + InlineStyle(label) + "\"" : std::string()) + ">" + text + "</LABEL>\r\n";
  }
  if (auto* combo = dynamic_cast<VornSearchComboSearches*>(&control)) {
    std::string html = "<SELECT " + style + "name=\"" + Format("%03d", combo->GetField()) + "\">\r\n";
    const auto& display = combo->GetDisplayItems();
    const auto& search = combo->GetSearchItems();
    // Display text and search value are paired by index; the surplus of a longer list is left out.
    // Three texts and two values give two options.
    for (size_t i = 0; i < std::min(display.size(), search.size()); ++i)
      html += "\t<OPTION value=\"" + EscapeHTML(search[i]) + "\">" + EscapeHTML(display[i]) + "</OPTION>\r\n";
    return html + "</SELECT>\r\n";
  }
  if (auto* bitmap = dynamic_cast<VornSearchBitmap*>(&control)) {
    const std::string picture = bitmap->GetPicturePath();
    CheckBMP(picture);
    // Just the file name, because CopyPictures puts the picture into the folder that holds the
    // page.
    std::string html = "<IMG src=\"" + EscapeHTML(SafeFileName(picture)) + "\">";
    if (!bitmap->GetHREF().empty()) html = "<A href=\"" + EscapeHTML(bitmap->GetHREF()) + "\">" + html + "</A>";
    return html;
  }
  // In the simple layout a remaining control is either a button or gives nothing. The positional
  // layout instead marks the unsupported kinds with an HTML comment in their cell.
  if (!positional) {
    if (auto* button = dynamic_cast<VornSearchButton*>(&control)) return ButtonHTML(*button);
    return {};
  }
  if (dynamic_cast<VornSearchList*>(&control) != nullptr) return "<!-- SEARCH LIST IS UNSUPPORTED -->";
  // Tested before VornSearchButton, so that a bitmap button gets this comment even if it is also a
  // VornSearchButton.
  if (dynamic_cast<VornSearchBitmapButton*>(&control) != nullptr) return "<!-- BITMAP BUTTON IS UNSUPPORTED -->";
  if (dynamic_cast<VornSearchFrame*>(&control) != nullptr) return "<!-- FRAME IS UNSUPPORTED -->";
  if (auto* button = dynamic_cast<VornSearchButton*>(&control)) return ButtonHTML(*button);
  return {};
}

// The kind of action decides the HTML: dictionary, proximity, search and reset become pictures
// with fixed addresses, and the rest become a plain button with the control's text.
std::string CSfmToHtml::ButtonHTML(const VornSearchButton& button) {
  const CWebAction& action = button.GetWebAction();
  if (action.IsOpenDictionaryAction()) {
    // The click first stores the input of field GetParam1 in dictActiveField, then calls
    // Dictionary with GetParam2. forms[0] is the form Head opens. Returning false keeps the
    // browser from following "#".
    return "<a href=\"#\" onClick=\"dictActiveField = document.forms[0]." + Format("f%03d", action.GetParam1()) +
           "; Dictionary(" + Format("%d", action.GetParam2()) +
           "); return false;\"><img src=\"Images/dclosed.gif\" width=16 height=16 alt=\"Open Dictionary\" border=0 "
           "align=\"top\"></a>";
  }
  if (action.IsProxAssistantAction()) {
    return "<a href=\"#\" onClick=\"proxActiveField = document.forms[0]." + Format("f%03d", action.GetParam1()) +
           "; ProximityEditor(); return false;\"><img src=\"Images/proxass.gif\" width=16 height=16 alt=\"Open "
           "Proximity Assistant\" border=0 align=\"top\"></a>";
  }
  // An image input submits the form by itself, so no script is needed.
  if (action.IsSearchAction())
    return "<INPUT type=image SRC=\"Images/searchbutton.gif\" BORDER=0 ALT=\"Submit the query\">";
  if (action.IsResetAction()) {
    // Reset loads the page anew from its own address.
    return "<A HREF=\"#\" onClick=\"self.location.href = self.location.href; return false;\"><IMG "
           "SRC=\"Images/ResetButton.gif\" BORDER=0 ALT=\"Reset the search form\"></A>";
  }
  const std::string text = EscapeHTML(button.GetText());
  const std::string click =
      action.IsOpenUrlAction() ? "onClick='window.location.href=\"" + EscapeHTML(EscapeScript(action.GetURL())) + "\";'"
                               : std::string();
  const bool styled = m_screen != nullptr && m_screen->IsOverrideWebTheme();
  // With an action that opens no URL, click is empty and the button has no handler.
  return "<INPUT " + (styled ? "style=\"" + InlineStyle(&button) + "\" " : std::string()) + "name=\"" + text + "\" " +
         click + " type=\"button\" value=\"" + text + "\">\r\n";
}

void CSfmToHtml::CheckBMP(const std::string& picture) {
  // Silent in mode 1, after the first message, and for other extensions, an empty path included.
  if (m_mode == 1 || m_bmpWarned || !HasBMPExtension(picture)) return;
  GetUserPrompts().ShowMessage("BMP files aren't supported by some browsers", "Export");
  m_bmpWarned = 1;
}

// ---- Positional layout -----------------------------------------------------------------------

void CSfmToHtml::PositionalLayout(VornSearchScreen& screen, int left, int top, int right, int bottom,
                                  std::string& out) {
  // Splits the area recursively. A horizontal cut that crosses no control is tried first, then a
  // vertical one; each side becomes a table cell laid out in the same way. Where neither cut
  // exists, the controls go side by side in one row.
  const Rect area{left, top, right, bottom};
  std::vector<int> inside;
  for (int i = 0; i < screen.GetControlCount(); ++i) {
    if (area.Contains(screen.GetControl(i)->GetRect())) inside.push_back(i);
  }
  // Nothing is written for an empty area; the cell around it stays empty.
  if (inside.empty()) return;
  const auto crosses = [&](int at, bool horizontal) {
    for (int i : inside) {
      const Rect r = screen.GetControl(i)->GetRect();
      // Both comparisons are strict, so a line along an edge is free: a control from 10 to 30
      // blocks 11 to 29 but neither 10 nor 30.
      if (horizontal ? (r.top < at && at < r.bottom) : (r.left < at && at < r.right)) return true;
    }
    return false;
  };
  // The first free line below the top of the highest control that leaves
  // controls on both of its sides. A free stretch begins just below that
  // top or at a control's far edge, so only those places need a look.
  const auto freeLine = [&](bool horizontal) {
    const int limit = horizontal ? bottom : right;
    int first = limit;
    for (int i : inside) {
      const Rect r = screen.GetControl(i)->GetRect();
      first = std::min(first, horizontal ? r.top : r.left);
    }
    std::vector<int> candidates = {first + 1};
    for (int i : inside) {
      const Rect r = screen.GetControl(i)->GetRect();
      candidates.push_back(horizontal ? r.bottom : r.right);
    }
    // Ascending order makes the first free candidate the nearest one; giving up at that candidate
    // below relies on it.
    std::sort(candidates.begin(), candidates.end());
    for (int at : candidates) {
      // A cut at first or at the limit would leave one side without controls.
      if (at <= first || at >= limit || crosses(at, horizontal)) continue;
      for (int i : inside) {
        const Rect r = screen.GetControl(i)->GetRect();
        if ((horizontal ? r.top : r.left) >= at) return at;
      }
      return -1;  // nothing lies beyond; no later line has anything either
    }
    return -1;
  };
  // A single control needs no cut and goes straight to the row below.
  if (inside.size() > 1) {
    const int width = right - left;
    const int height = bottom - top;
    const std::string table = "<TABLE CELLSPACING=\"0\" CELLPADDING=\"0\" BORDER=\"0\" WIDTH=\"" + Format("%d", width) +
                              "\" HEIGHT=\"" + Format("%d", height) + "\">\n<TR NOWRAP>\n";
    // freeLine gives -1 when there is no cut. A cut leaves controls on both sides, so each call
    // works on fewer controls and the recursion ends.
    if (const int y = freeLine(true); y > 0) {
      // The two cell heights add up to the table's: an area from 0 to 100 cut at 30 gives cells of
      // 30 and 70.
      out += table + "<TD WIDTH=\"" + Format("%d", width) + "\" HEIGHT=\"" + Format("%d", y - top) + "\">\n";
      PositionalLayout(screen, left, top, right, y, out);
      out += "</TD>\n</TR>\n<TR NOWRAP>\n<TD WIDTH=\"" + Format("%d", width) + "\" HEIGHT=\"" +
             Format("%d", bottom - y) + "\">\n";
      PositionalLayout(screen, left, y, right, bottom, out);
      out += "</TD>\n</TR>\n</TABLE>\n";
      return;
    }
    // Reached only when no horizontal cut exists, so rows take precedence over columns.
    if (const int x = freeLine(false); x > 0) {
      out += table + "<TD WIDTH=\"" + Format("%d", x - left) + "\" HEIGHT=\"" + Format("%d", height) + "\">\n";
      PositionalLayout(screen, left, top, x, bottom, out);
      out += "</TD>\n<TD WIDTH=\"" + Format("%d", right - x) + "\" HEIGHT=\"" + Format("%d", height) + "\">\n";
      PositionalLayout(screen, x, top, right, bottom, out);
      out += "</TD>\n</TR>\n</TABLE>\n";
      return;
    }
  }
  std::vector<int> row;
  for (int i : inside) {
    // A control already written through another area is skipped, so it appears once in the page.
    if (!m_written[static_cast<size_t>(i)]) row.push_back(i);
  }
  if (row.empty()) return;
  // Left to right; controls with the same left edge keep their screen order because the sort is
  // stable.
  std::stable_sort(row.begin(), row.end(),
                   [&](int a, int b) { return screen.GetControl(a)->GetLeft() < screen.GetControl(b)->GetLeft(); });
  // The first cell is a spacer from the area's left edge to the first control: an area starting at
  // 50 with a control at 62 gets a width of 12. Gaps between later controls are not reproduced.
  out += "<TABLE CELLSPACING=\"0\" CELLPADDING=\"0\">\n<TR NOWRAP>\n<TD WIDTH=\"" +
         Format("%d", screen.GetControl(row.front())->GetLeft() - left) + "\">\n&nbsp;</TD>\n";
  for (int i : row) {
    m_written[static_cast<size_t>(i)] = 1;
    VornSearchControl& control = *screen.GetControl(i);
    out += "<TD WIDTH=\"" + Format("%d", control.GetWidth()) + "\">\n" + ControlHTML(control, true) + "</TD>\n";
  }
  out += "</TR>\n</TABLE>\n";
}

// ---- Pictures and web files -------------------------------------------------------------------

int CSfmToHtml::CopyPictures(VornSearchScreen& screen) {
  // Needs m_formSet, which Export sets before it comes here.
  const std::string folder = m_formSet->GetExportDirectory();
  const std::string background = screen.GetBackgroundPicturePath();
  if (!background.empty() && !CopyPictureInto(background, folder)) {
    VORN_TRACE(kTraceMask, kTraceLevel, "The picture '%s' is not copied", background.c_str());
    // A failed background ends the copying at once, whereas a failed control picture below only
    // lowers the result and the others are still tried.
    return 0;
  }
  int result = 1;
  for (int i = 0; i < screen.GetControlCount(); ++i) {
    const auto* bitmap = dynamic_cast<const VornSearchBitmap*>(screen.GetControl(i));
    // A bitmap control without a stored picture has nothing to copy and is no failure.
    if (bitmap == nullptr || bitmap->GetStoredPicture().empty()) continue;
    if (!CopyPictureInto(bitmap->GetPicturePath(), folder)) {
      VORN_TRACE(kTraceMask, kTraceLevel, "The picture '%s' is not copied", bitmap->GetPicturePath().c_str());
      result = 0;
    }
  }
  return result;
}

// Reads a template, replaces its placeholders and writes the result elsewhere. The optional
// readable flag lets the caller tell a template that could not be read from a target that could
// not be written.
bool CSfmToHtml::FillTemplate(const std::string& from, const std::string& to,
                              const std::vector<std::pair<std::string, std::string>>& values, bool* readable) {
  std::string text;
  const bool read = ReadTextFile(from, text) != 0;
  if (readable != nullptr) *readable = read;
  if (!read) return false;
  // The pairs are applied in order to the same text, so a value that contains a later placeholder
  // name would have that name replaced too.
  for (const auto& [name, value] : values) ReplaceAll(text, name, value);
  return WriteWholeFile(to, text) != 0;
}

int CSfmToHtml::WriteAuxiliaryFiles() {
  const OrvexConfig& s = m_settings;
  const std::string folder = m_formSet->GetExportDirectory();
  const std::string dbid = DBID();
  // For use within URLs: a blank in the ID becomes %20. The plain ID is kept for the trace text.
  const std::string urlDBID = PercentEncode(dbid);
  int result = 1;
  // Copying comes before the templates are filled, so a copy cannot replace a filled file of the
  // same name. A failure is remembered, but the remaining steps still run.
  if (!CopyAllFiles(s.GetHTMLDataDir(), folder)) result = 0;
  if (!CopyAllFiles(s.GetHTMLDataDir() + "/Images", folder + "/Images")) result = 0;

  const std::string cgi = s.GetCGIRoot();
  const std::vector<std::pair<std::string, std::string>> navigation = {
      {"CGIBIN_ROOT_PLACEHOLDER", EscapeHTML(cgi)}, {"SEARCH_URL_PLACEHOLDER", EscapeHTML(urlDBID + ".html")}};
  // The results of these templates are not used, so a missing one is traced by ReadTextFile but
  // leaves the result as it is.
  for (const char* name : {"SearchNav.html", "SearchNav2.html"})
    FillTemplate(s.GetAppDataDir() + "/" + name, folder + "/" + name, navigation);
  // The value lands in a script file, so it is escaped for script and not for HTML.
  FillTemplate(s.GetAppDataDir() + "/SearchScreen.js", folder + "/SearchScreen.js",
               {{"CGIBIN_ROOT_PLACEHOLDER", EscapeScript(cgi)}});

  const std::string theme = EscapeHTML(WebStylePath());
  const std::string cfgFolder = m_project != nullptr ? m_project->GetCFGFolder() : std::string();
  // These two templates go beside the database's configuration, not into the export folder, and
  // are skipped when that folder is unknown.
  if (!cfgFolder.empty()) {
    FillTemplate(s.GetDBDataDir() + "/orvex_resultlist.html", cfgFolder + "/orvex_resultlist.html",
                 {{"ORVEX_WEBTHEME_PATH", theme}});
    const std::string site = s.GetHTMLRoot() + "/" + urlDBID + "/";
    bool readable = false;
    // Unlike the other templates, a failure here makes the result 0, and readable selects which
    // reason is traced.
    if (!FillTemplate(s.GetDBDataDir() + "/wild_exp.htm", cfgFolder + "/wild_exp.htm",
                      {{"IMAGES_URL_PLACEHOLDER", EscapeHTML(site + "Images")},
                       {"ORVEX_WEBTHEME_PATH", theme},
                       {"SEARCH_URL_PLACEHOLDER", EscapeHTML(site + urlDBID + ".html")},
                       {"CGIBIN_ROOT_PLACEHOLDER", EscapeHTML(cgi)}},
                      &readable)) {
      VORN_TRACE(kTraceMask, kTraceLevel,
                 readable ? "Cannot create wildcard template file for database %s, cannot write it beside the database"
                          : "Cannot create wildcard template file for database %s, there is no original template in "
                            "'To Database' folder",
                 dbid.c_str());
      result = 0;
    }
  }
  if (m_project != nullptr) {
    // Both toolbar values have to be set before Save, which comes last. This happens even when an
    // earlier step failed.
    m_project->SetToolbarURL(s.GetHTMLRoot() + "/" + urlDBID + "/SearchNav.html");
    m_project->SetToolbarSize("30");
    m_project->Save();
  }
  return result;
}

}  // namespace vorn::calvora
