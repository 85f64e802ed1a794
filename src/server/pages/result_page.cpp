/*
 * Turns a stored result list into one HTML page in two phases. Reading the template cuts its lines
 * into text and tag pieces and takes column, style and link settings from the tag attributes;
 * BuildPage then writes those pieces in order, putting generated HTML where the caption, items and
 * page-link tags stand. The settings live in the view's members, so the template has to be read
 * before the page is built. BuildPage also corrects the page number in the view's own context, and
 * the item and page links are made from that corrected copy.
 */
#include "server/pages/result_page.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "search/query/query_node.h"
#include "search/readers/database.h"
#include "server/pages/left_out_answer.h"
#include "server/log/server_log.h"
#include "server/pages/page_text.h"
#include "support/project/field_defs.h"
#include "support/project/project_cfg.h"

namespace vorn::tarvind {
namespace {

// Indexed by the Tag enum, so the order here must match it. The last two have no closing bracket
// because attributes may follow the name; FindTagEnd finds where such a tag stops.
constexpr const char* kTagTexts[] = {"<ORVEX_RESULT_LIST_CAPTION>", "<ORVEX_RESULT_LIST_QUERY>",
                                     "<ORVEX_RESULT_LIST_ITEMS", "<ORVEX_RESULT_LIST_PAGES"};

// Each takes exactly one number, the page number as shown, which is the same condition PageFormat
// sets for a template's own formats.
constexpr const char* kDefaultRegular = " %d ";
constexpr const char* kDefaultCurrent = "<B>(%d)</B>";

// A template asking for more breaks than this gets this many: a page must
// stay a page.
constexpr int kMaxBreaks = 100;

// Digits at the start of a value, then more numbers while a comma follows.
std::vector<int> ReadNumberList(std::string_view value) {
  // "0,2" gives {0, 2}; "3,x" gives {3}, as the x after the comma ends the loop; a value that does
  // not start with a digit, even one with a leading blank, gives an empty list.
  std::vector<int> numbers;
  size_t i = 0;
  while (i < value.size() && value[i] >= '0' && value[i] <= '9') {
    int n = 0;
    while (i < value.size() && value[i] >= '0' && value[i] <= '9') {
      // The test comes before the multiplication, so the largest result is 99999 * 10 + 9 = 999999
      // and an int cannot overflow. Further digits are still consumed, so that the comma after
      // them is found.
      if (n < 100000) n = n * 10 + (value[i] - '0');
      ++i;
    }
    numbers.push_back(n);
    if (i >= value.size() || value[i] != ',') break;
    ++i;
  }
  return numbers;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Folds ASCII letters alone, independent of the locale; that is enough for the tag keywords
    // compared here.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A page-link format from the template, or the default when it is missing
// or asks for anything but one number.
std::string PageFormat(const std::vector<TagAttribute>& attributes, const char* name, const char* fallback) {
  const TagAttribute* attribute = FindAttribute(attributes, name);
  if (attribute == nullptr) return fallback;
  // The value comes from the template and is later filled with a single int by FillFormat, so its
  // placeholders are checked before it is accepted.
  if (!FormatFits(attribute->value, "d")) {
    TARVIND_TRACE(std::string("Result-list template: the '") + name + "' format takes one number; the default is used");
    return fallback;
  }
  return attribute->value;
}

}  // namespace

std::string ProjectTemplatePath(const search::CVornDatabase* database, const std::string& name) {
  if (database == nullptr) return {};
  std::string folder = database->GetCFG().GetCFGFolder();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + name;
}

std::string ResultLinkProgram(const AnswerContext& context) {
  if (context.database != nullptr && !context.database->GetCFG().GetToolbarURL().empty()) return context.frameURL;
  return context.gatewayURL;
}

std::string MakeDocumentLink(const AnswerContext& context, int position, const std::string& titleHTML,
                             const std::string& program, const std::string& target) {
  std::string toolbarURL;
  std::string toolbarSize;
  if (context.database != nullptr) {
    toolbarURL = context.database->GetCFG().GetToolbarURL();
    toolbarSize = context.database->GetCFG().GetToolbarSize();
  }
  std::string link = "<A HREF=\"";
  link += EscapeForHTML(program);
  link += "?qtype=3&dbid=" + PercentEncode(context.indexName);
  link += "&resNo=" + std::to_string(context.resNo);
  link += "&pageNo=" + std::to_string(context.pageNo);
  link += "&listType=" + std::to_string(context.listType);
  link += "&titleCount=" + std::to_string(context.titleCount);
  // The position counts through the whole result list, not within the page: with 10 titles a page,
  // the third item of pageNo 2 has docNo 22. It is not the document's text number.
  link += "&docNo=" + std::to_string(position);
  link += "&toolbarURL=" + PercentEncode(toolbarURL);
  link += "&tbsize=" + PercentEncode(toolbarSize);
  link += "\" TARGET=\"" + EscapeForHTML(target) + "\">";
  link += titleHTML;
  link += "</A><BR>\n";
  return link;
}

// ---- the view -------------------------------------------------------------------------

CHTMLMultiResultView::CHTMLMultiResultView(const AnswerContext& context)
    : m_context(context), m_regular(kDefaultRegular), m_current(kDefaultCurrent) {}

CHTMLMultiResultView::~CHTMLMultiResultView() = default;

bool CHTMLMultiResultView::ReadTemplate(const std::string& path) {
  std::vector<std::string> lines;
  // Lines are handed to ReadLine after the whole read has succeeded, so a failure leaves the
  // pieces and settings as they were.
  if (!ReadTemplateLines(path, lines)) {
    TARVIND_TRACE("Cannot read the result-list template '" + path + "'");
    return false;
  }
  for (const std::string& line : lines) ReadLine(line);
  return true;
}

void CHTMLMultiResultView::SetTemplateText(const std::string& text) {
  for (const std::string& line : SplitTemplateLines(text)) ReadLine(line);
}

// One tag a line: the first of the four, in their order, that the line holds.
void CHTMLMultiResultView::ReadLine(const std::string& line) {
  // The enum order decides, not the place in the line: if a line holds both the items and the
  // pages tag, the items tag is taken even when it stands second, and the other stays in the
  // surrounding text.
  for (int tag = kCaption; tag <= kPages; ++tag) {
    const size_t at = line.find(kTagTexts[tag]);
    if (at == std::string::npos) continue;
    const size_t end = FindTagEnd(line, at);
    const std::string tagText = line.substr(at, end - at);
    // Text before the tag, the tag, then text after it: the pieces must be added in line order
    // because the page is written from them in that order.
    m_pieces.AddText(std::string_view(line).substr(0, at));
    m_pieces.AddTag(tag, tagText);
    if (tag == kItems) ReadItemsTag(tagText);
    if (tag == kPages) ReadPagesTag(tagText);
    m_pieces.AddText(std::string_view(line).substr(end));
    return;
  }
  m_pieces.AddText(line);
}

void CHTMLMultiResultView::ReadItemsTag(const std::string& tag) {
  const std::vector<TagAttribute> attributes = ReadTagAttributes(tag);
  if (const TagAttribute* type = FindAttribute(attributes, "type")) {
    // A type other than ol or ul selects the table, also when an earlier items tag had chosen a
    // list. Without a type attribute the style stays as it is.
    m_style = EqualsNoCase(type->value, "ol") ? kOrderedList : EqualsNoCase(type->value, "ul") ? kUnorderedList : kTable;
  }
  // A value with no leading number leaves the list empty, which the writers take as all columns.
  if (const TagAttribute* titles = FindAttribute(attributes, "titles")) m_titles = ReadNumberList(titles->value);
  if (const TagAttribute* brcount = FindAttribute(attributes, "brcount")) {
    const std::vector<int> n = ReadNumberList(brcount->value);
    // A value without a number keeps the previous count; 0 is accepted and means no breaks.
    if (!n.empty()) m_brcount = std::min(n.front(), kMaxBreaks);
  }
  if (const TagAttribute* target = FindAttribute(attributes, "target")) m_target = target->value;
}

void CHTMLMultiResultView::ReadPagesTag(const std::string& tag) {
  const std::vector<TagAttribute> attributes = ReadTagAttributes(tag);
  if (const TagAttribute* caption = FindAttribute(attributes, "caption")) m_caption = caption->value;
  m_regular = PageFormat(attributes, "regular", kDefaultRegular);
  m_current = PageFormat(attributes, "current", kDefaultCurrent);
}

bool CHTMLMultiResultView::BuildPage(std::string& out) {
  const int titleCount = m_context.titleCount;
  // Tested before anything is appended, and before titleCount is used as a divisor below.
  if (titleCount < 1 || m_context.pageNo < 0) return false;
  const int count = std::max(0, static_cast<int>(m_context.list.GetCount()));
  if (count == 0) {
    m_pieces.WriteUpTo(kCaption, out);
    const std::string& leftOut = m_context.leftOutWord;
    out += leftOut.empty() ? std::string("No matches found") : EscapeForHTML(LeftOutAnswer(leftOut));
    m_pieces.WriteRest(out);
    return true;
  }

  // Made once for the page and shared by its items. For other list types the pointer stays null,
  // and ItemText then gives empty strings.
  if (m_context.listType == 2 || m_context.listType == 3)
    m_extract = std::make_unique<DocumentExtract>(m_context.database, m_context.listType, m_context.tree);

  // Whole pages: 20 items at 10 a page are 2 pages. A page past the last
  // (a hand-made link) shows the last one.
  const int pages = static_cast<int>((static_cast<int64_t>(count) + titleCount - 1) / titleCount);
  // With 25 items at 10 a page there are 3 pages; a request for pageNo 7 becomes 2, and the items
  // shown are positions 20 up to, but not including, 25.
  const int pageNo = std::min(m_context.pageNo, pages - 1);
  // Written back because MakeDocumentLink and WritePageLinks read the page number from the
  // context; they must name the page really shown.
  m_context.pageNo = pageNo;
  const int first = static_cast<int>(static_cast<int64_t>(pageNo) * titleCount);
  // The sum is made in 64 bits since a large titleCount could push it past an int; the minimum
  // with count brings it back into range.
  const int end = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(first) + titleCount, count));

  m_pieces.WriteUpTo(kCaption, out);
  WriteCaption(out, count, first, end, pages);
  m_pieces.WriteUpTo(kItems, out);
  WriteListStart(out);
  for (int i = first; i < end; ++i) WriteItem(out, i, ItemText(i));
  // Must close the element that WriteListStart opened for the same style.
  out += m_style == kOrderedList ? "</OL>" : m_style == kUnorderedList ? "</UL>" : "</TABLE>";
  m_pieces.WriteUpTo(kPages, out);
  if (pages > 1) WritePageLinks(out, pages);
  m_pieces.WriteRest(out);
  return true;
}

void CHTMLMultiResultView::WriteCaption(std::string& out, int count, int first, int end, int pages) {
  // Page 2 of 3 with 25 items reads "25 Matching items found, Items 11 to 20 displayed:", and a
  // single hit reads "1 Matching item found:". first is zero-based and end exclusive, so only
  // first needs the 1 added.
  out += std::to_string(count) + " Matching item" + (count == 1 ? "" : "s") + " found" + (pages == 1 ? ":" : "");
  if (pages > 1) out += ", Items " + std::to_string(first + 1) + " to " + std::to_string(end) + " displayed:";
}

void CHTMLMultiResultView::WriteListStart(std::string& out) {
  switch (m_style) {
    case kOrderedList: out += "<OL>"; break;
    case kUnorderedList: out += "<UL>"; break;
    case kTable:
      out += "<TABLE>";
      WriteHeaderRow(out);
      break;
  }
}

void CHTMLMultiResultView::WriteHeaderRow(std::string& out) {
  if (m_context.database == nullptr) return;
  const CVornFileINI& ini = m_context.database->GetINI();
  const int items = ini.GetTitleItemCount();
  if (items <= 0) return;
  std::vector<int> columns = m_titles;
  if (columns.empty()) {
    for (int c = 0; c < items; ++c) columns.push_back(c);
  }
  out += "<TR>";
  for (const int c : columns) {
    // Stops at the first number past the title's columns, so numbers after it are not used either;
    // WriteItem treats its cells the same way.
    if (c >= items) break;
    // A column is headed by its field's label (its title in the field
    // definitions), the field's name where the label is empty.
    const VornTitleItem* item = ini.GetTitleItem(c);
    const CVornField* field = item != nullptr ? ini.GetField(item->GetFieldno()) : nullptr;
    std::string heading;
    if (field != nullptr) heading = field->GetTitle().empty() ? field->GetName() : field->GetTitle();
    // A column whose title item or field is missing still gets a cell, with an empty heading,
    // which keeps the later headings over their own columns.
    out += "<TD><SPAN class=\"orvex_resultlist_table_caption\">" + EscapeForHTML(heading) + "</SPAN></TD>";
  }
  out += "</TR>";
}

void CHTMLMultiResultView::WriteItem(std::string& out, int position, const std::string& itemText) {
  search::CVornDatabase* database = m_context.database;
  const int32_t textNo = m_context.list.GetAt(position);
  std::string title;
  if (database != nullptr && textNo > 0) database->GetHeaderString(title, static_cast<uint32_t>(textNo));
  if (title.empty()) title = "(No title)";

  std::vector<std::string> columns;
  // A title that cannot be split is shown whole, as a single column.
  if (database == nullptr || !database->GetINI().SplitTitle(title, columns) || columns.empty()) columns = {title};
  // Has to happen before the link is built: MakeDocumentLink inserts the title unescaped, and
  // escaping afterwards would turn the link's own markup into visible text.
  for (std::string& column : columns) column = EscapeForHTML(column);
  const int n = static_cast<int>(columns.size());

  std::vector<int> chosen = m_titles;
  if (chosen.empty()) {
    for (int c = 0; c < n; ++c) chosen.push_back(c);
  }
  // The link column: the first chosen one (column 0 when it is past the
  // title's columns). A link needs a text to click.
  const int chosenLink = m_titles.empty() ? 0 : m_titles.front();
  const size_t linkColumn = static_cast<size_t>(chosenLink < n ? chosenLink : 0);
  if (columns[linkColumn].empty()) columns[linkColumn] = "(No title)";
  columns[linkColumn] =
      MakeDocumentLink(m_context, position, columns[linkColumn], ResultLinkProgram(m_context), m_target);

  if (m_style == kTable) {
    out += "<TR>";
    for (const int c : chosen) {
      if (c >= n) break;
      out += "<TD>" + columns[static_cast<size_t>(c)] + "</TD>";
    }
    out += "</TR>";
    // The extract gets a row of its own below the title cells, spanning as many columns as were
    // chosen.
    if (!itemText.empty()) {
      out += "<TR><TD colspan=\"" + std::to_string(chosen.size()) + "\">" + itemText + "</TD></TR>";
    }
    for (int b = 0; b < m_brcount; ++b) out += "<TR><TD><BR><BR></TD></TR>";
    return;
  }
  // The list styles show the link column alone; other chosen columns appear only in a table.
  out += "<LI>";
  out += columns[linkColumn];
  out += itemText;
  for (int b = 0; b < m_brcount; ++b) out += "<BR>";
}

void CHTMLMultiResultView::WritePageLinks(std::string& out, int pages) {
  out += m_caption;
  // The parts before and after the page number are the same for every link, so they are built
  // once. They carry the list type and title count along, so that the next page is cut and shown
  // in the same way.
  const std::string head = "<A HREF=\"" + EscapeForHTML(m_context.gatewayURL) +
                           "?qtype=4&dbid=" + PercentEncode(m_context.indexName) +
                           "&resNo=" + std::to_string(m_context.resNo) + "&pageNo=";
  const std::string tail = "&listType=" + std::to_string(m_context.listType) +
                           "&titleCount=" + std::to_string(m_context.titleCount) + "&maxfieldno=-1\">";
  // Links count pages from 0 and the text shows them from 1: on pageNo 1 of 3, the default formats
  // give links showing 1 and 3, to pageNo 0 and 2, around a bold (2) without a link.
  for (int j = 0; j < pages; ++j) {
    if (j == m_context.pageNo) {
      out += FillFormat(m_current, {j + 1});
      continue;
    }
    out += head + std::to_string(j) + tail + FillFormat(m_regular, {j + 1}) + "</A> ";
  }
}

std::string CHTMLMultiResultView::ItemText(int position) {
  if (m_extract == nullptr) return {};
  return m_extract->Of(m_context.list.GetAt(position));
}

}  // namespace vorn::tarvind
