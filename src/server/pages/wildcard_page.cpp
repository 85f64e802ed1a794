#include "server/pages/wildcard_page.h"

#include <algorithm>
#include <cstdio>

#include "search/query/query_node.h"
#include "search/readers/database.h"
#include "search/readers/search_host.h"
#include "server/pages/offered_word.h"
#include "server/pages/page_text.h"
#include "server/log/server_log.h"

namespace vorn::tarvind {
namespace {

constexpr const char* kTagTexts[CHTMLOutputBuilder::kTagCount] = {
    "<EXPANSIONS_LIST_LINE", "<EXPANSIONS_TITLE_LINE", "<CHECKBOX_LINE",   "<TOGGLE_BTN",
    "<CHECK_ALL_BTN",        "<UNCHECK_ALL_BTN",       "<EMPTY_LINE",      "<REQUEST_HIDDEN_LINE ",
    "<CHKNO_LINE",           "<BTNNO_LINE",            "<START_OF_TABLE",  "<END_OF_TABLE",
    "<EXPANSIONS_PLACE>",    "<EXPANSIONS_LIST_PLACE>", "<DBID",           "<MAXFIELDNO",
    "<LIST_TYPE",            "<TITLE_COUNT",           "<GENERAL"};

// The attributes each definition reads, and the values each format is
// filled with ('d' a number, 's' a text; see FormatFits).
struct Definition {
  const char* attributes[3];
  const char* kinds[3];
};
constexpr Definition kDefinitions[CHTMLOutputBuilder::kTagCount] = {
    {{"str"}, {"dss"}},                               // EXPANSIONS_LIST_LINE
    {{"str"}, {"ds"}},                                // EXPANSIONS_TITLE_LINE
    {{"str"}, {"dss"}},                               // CHECKBOX_LINE
    {{"str"}, {"dd"}},                                // TOGGLE_BTN
    {{"str"}, {"dd"}},                                // CHECK_ALL_BTN
    {{"str"}, {"dd"}},                                // UNCHECK_ALL_BTN
    {{"str"}, {""}},                                  // EMPTY_LINE
    {{"str"}, {"ds"}},                                // REQUEST_HIDDEN_LINE
    {{"str"}, {"d"}},                                 // CHKNO_LINE
    {{"str"}, {"d"}},                                 // BTNNO_LINE
    {{"str", "ltbl", "rtbl"}, {"s", "", ""}},         // START_OF_TABLE
    {{"str"}, {""}},                                  // END_OF_TABLE
    {{}, {}},                                         // EXPANSIONS_PLACE
    {{}, {}},                                         // EXPANSIONS_LIST_PLACE
    {{"str"}, {"s"}},                                 // DBID
    {{"str"}, {"d"}},                                 // MAXFIELDNO
    {{"str"}, {"d"}},                                 // LIST_TYPE
    {{"str"}, {"d"}},                                 // TITLE_COUNT
    {{"beg_trtd", "beg_td"}, {"", ""}},               // GENERAL
};

// The fixed pieces of the group layout.
constexpr const char* kWriteStart = "frames[1].document.write('";
constexpr const char* kStatementEnd = "');";
constexpr const char* kRowEnd = "</TD></TR>";
constexpr const char* kCellEnd = "</TD>";
// Marks a term whose every expansion is to be searched.
constexpr const char* kAllMarker = "_&A&";

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerAscii(std::string text) {
  for (char& c : text) c = LowerAscii(c);
  return text;
}

// A template value: it must open with a double quote right after "=";
// leading blanks are dropped, and &quot; becomes \" (the values are parts
// of script strings).
std::string DefinitionValue(const std::vector<TagAttribute>& attributes, const char* name) {
  const TagAttribute* attribute = FindAttribute(attributes, name);
  if (attribute == nullptr || attribute->quote != '"' || !attribute->quoteAfterEquals) return {};
  std::string value = attribute->value;
  value.erase(0, value.find_first_not_of(" \t"));
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value.compare(i, 6, "&quot;") == 0) {
      out += "\\\"";
      i += 5;
    } else {
      out += value[i];
    }
  }
  return out;
}

std::string FieldName(int field) {
  char name[16];
  std::snprintf(name, sizeof name, "f%03d", field);
  return name;
}

}  // namespace

CHTMLOutputBuilder::CHTMLOutputBuilder(WildcardPageSettings settings) : m_settings(std::move(settings)) {
  for (std::string& word : m_settings.reservedWords) word = LowerAscii(word);
}

bool CHTMLOutputBuilder::ReadTemplate(const std::string& path) {
  std::vector<std::string> lines;
  if (!ReadTemplateLines(path, lines)) {
    TARVIND_TRACE("Cannot read the wildcard-expansion template '" + path + "'");
    return false;
  }
  for (const std::string& line : lines) ReadLine(line);
  return true;
}

void CHTMLOutputBuilder::SetTemplateText(const std::string& text) {
  for (const std::string& line : SplitTemplateLines(text)) ReadLine(line);
}

void CHTMLOutputBuilder::ReadLine(const std::string& line) {
  for (int tag = 0; tag < kTagCount; ++tag) {
    const size_t at = line.find(kTagTexts[tag]);
    if (at == std::string::npos) continue;
    const size_t end = FindTagEnd(line, at);
    m_pieces.AddText(std::string_view(line).substr(0, at));
    if (tag == kExpansionsPlace || tag == kListPlace) {
      m_pieces.AddTag(tag, std::string_view(line).substr(at, end - at));
    } else {
      ReadDefinition(tag, line.substr(at, end - at));
    }
    m_pieces.AddText(std::string_view(line).substr(end));
    return;
  }
  m_pieces.AddText(line);
}

void CHTMLOutputBuilder::ReadDefinition(int tag, const std::string& tagText) {
  const std::vector<TagAttribute> attributes = ReadTagAttributes(tagText);
  const Definition& definition = kDefinitions[tag];
  for (int which = 0; which < 3 && definition.attributes[which] != nullptr; ++which) {
    std::string value = DefinitionValue(attributes, definition.attributes[which]);
    if (!FormatFits(value, definition.kinds[which])) {
      TARVIND_TRACE(std::string("Wildcard-expansion template: the format '") + definition.attributes[which] +
                    "' of " + (kTagTexts[tag] + 1) + " asks for other values than it is given; it is left out");
      value.clear();
    }
    m_formats[tag][which] = std::move(value);
  }
}

std::string CHTMLOutputBuilder::Format(int tag, int which, std::initializer_list<FormatValue> values) const {
  return FillFormat(m_formats[tag][which], values);
}

std::string CHTMLOutputBuilder::Wrapped(const std::string& line) const {
  return m_formats[kGeneral][0] + line + kRowEnd + kStatementEnd;
}

std::string CHTMLOutputBuilder::BoxQuery(const std::string& word, int16_t database, int field) const {
  // The word as stored: its entities were turned into characters when the
  // page was indexed, so an "&lt;" left in it is text ("a&lt;b" written as
  // "a&amp;lt;b"), and decoding it again would offer another word.
  const std::string lower = LowerAscii(word);
  bool reserved = false;
  for (const std::string& r : m_settings.reservedWords) {
    if (!r.empty() && lower == r) reserved = true;
  }
  const std::string query = WordQueryText(word, database, field, reserved);
  // The gateway puts the ticked words in parentheses, which the query
  // counts inside quotes too: a ")" the word has not opened itself would
  // close them early. A "(" it leaves open the gateway closes.
  int open = 0;
  for (const char c : query) {
    open += c == '(' ? 1 : c == ')' ? -1 : 0;
    if (open < 0) return {};
  }
  return query;
}

void CHTMLOutputBuilder::AddExpansions(int hasExpansions, search::CVornSearch* node) {
  m_pendingTerm = hasExpansions != 0 && node != nullptr ? node->GetTerm() : std::string();
  m_pendingDatabase = node != nullptr ? node->GetDatabase() : -1;
}

void CHTMLOutputBuilder::CountTerm(int count, const std::vector<std::string>& expansions, int field) {
  // A term that matches no word offers nothing to choose.
  if (count == 0 || expansions.empty()) return;
  const std::string term = m_pendingTerm;
  // Every term with words keeps them all when it comes back unticked.
  m_termFields.emplace_back(term, field);

  Group group;
  group.number = static_cast<int>(m_groups.size()) + 1;
  const std::string termText = EscapeForScriptHTML(term);
  const std::string boxPrefix = FieldName(field) + "_" + termText + "_";
  group.listLine = Format(kListLine, 0, {group.number, termText, termText});
  if (count > m_settings.maxExpansions) {
    group.overLimit = true;
    const std::string title = termText + "<BR>Match " + std::to_string(count) +
                              " different words, Orvex can only show " + std::to_string(m_settings.maxExpansions);
    group.titleLine = Format(kTitleLine, 0, {group.number, title});
    ++m_checkbox;
    group.checkboxLines.push_back(
        Format(kCheckboxLine, 0, {m_checkbox, boxPrefix + kAllMarker, "Do you want to use them all?"}));
    m_total += count;
  } else {
    group.titleLine = Format(kTitleLine, 0, {group.number, termText});
    const int first = m_checkbox + 1;
    // The term's words come from the word table of all fields: a word of
    // another field (a title's word), or a piece of a joined word that only
    // a search of pieces finds, finds nothing searched alone in this one.
    search::CVornDatabase* database = search::VornGetDatabase(m_pendingDatabase);
    const bool fieldKnown = database != nullptr && field >= 0 && field < search::CVornSearch::kNoField;
    for (const std::string& expansion : expansions) {
      if (fieldKnown && database->LookupWord(expansion, static_cast<unsigned>(field)) == 0) continue;
      // Only words a search finds are offered: a box whose word no query
      // names would give an error page or nothing.
      const std::string query = BoxQuery(expansion, m_pendingDatabase, field);
      if (query.empty() || (fieldKnown && !QueryFindsPages(query, m_pendingDatabase, field))) continue;
      const std::string word = EscapeForScriptHTML(query);
      ++m_checkbox;
      group.checkboxLines.push_back(Format(kCheckboxLine, 0, {m_checkbox, boxPrefix + word, word}));
    }
    // Nothing left to choose: the term is searched with every word it
    // matches, as when no box of it is ticked.
    if (group.checkboxLines.empty()) return;
    m_total += static_cast<int>(group.checkboxLines.size());
    group.toggleLine = Format(kToggleButton, 0, {first, m_checkbox});
    group.checkAllLine = Format(kCheckAllButton, 0, {first, m_checkbox});
    group.uncheckAllLine = Format(kUncheckAllButton, 0, {first, m_checkbox});
  }
  m_groups.push_back(std::move(group));
}

void CHTMLOutputBuilder::WriteExpansions(std::string& out, const std::vector<std::string>& fieldTexts) {
  const auto line = [&out](const std::string& text) {
    if (text.empty()) return;
    out += text;
    out += '\n';
  };

  // A term left unticked comes back with the marker that takes all its
  // expansions, rather than none of them.
  std::vector<std::string> texts = fieldTexts;
  for (const auto& [term, field] : m_termFields) {
    if (term.empty() || field < 0 || static_cast<size_t>(field) >= texts.size()) continue;
    std::string& text = texts[static_cast<size_t>(field)];
    const std::string lowerTerm = LowerAscii(term);
    std::string lower = LowerAscii(text);
    size_t at = 0;
    while ((at = lower.find(lowerTerm, at)) != std::string::npos) {
      const size_t after = at + lowerTerm.size();
      if (text.compare(after, 4, kAllMarker) != 0) {
        text.insert(after, kAllMarker);
        lower.insert(after, kAllMarker);
      }
      at = after + 4;
    }
  }

  m_pieces.WriteUpTo(kListPlace, out);
  if (m_groups.size() > 1) {
    for (const Group& group : m_groups) line(group.listLine);
  }
  m_pieces.WriteUpTo(kExpansionsPlace, out);
  line(Format(kStartOfTable, 0, {"100%"}));
  for (const Group& group : m_groups) {
    if (!group.overLimit) continue;
    line(group.titleLine);
    line(Wrapped(group.checkboxLines.front()));
    line(m_formats[kEmptyLine][0]);
  }
  for (const Group& group : m_groups) {
    if (group.overLimit) continue;
    line(group.titleLine);
    line(m_formats[kGeneral][0] + kStatementEnd);
    line(m_formats[kStartOfTable][1]);
    for (const std::string& box : group.checkboxLines) line(Wrapped(box));
    line(m_formats[kEndOfTable][0]);
    line(std::string(kWriteStart) + kCellEnd + kStatementEnd);
    line(m_formats[kGeneral][1] + kStatementEnd);
    line(m_formats[kStartOfTable][2]);
    line(Wrapped(group.toggleLine));
    line(Wrapped(group.checkAllLine));
    line(Wrapped(group.uncheckAllLine));
    line(m_formats[kEndOfTable][0]);
    line(std::string(kWriteStart) + kRowEnd + kStatementEnd);
    line(m_formats[kEmptyLine][0]);
  }
  line(m_formats[kEndOfTable][0]);

  int highest = -1;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (!texts[i].empty()) highest = static_cast<int>(i);
  }
  for (int i = 0; i <= highest; ++i) {
    line(Format(kRequestHiddenLine, 0, {i, EscapeForScriptHTML(texts[static_cast<size_t>(i)])}));
  }
  line(Format(kCheckboxCountLine, 0, {m_checkbox + 1}));
  line(Format(kDatabaseID, 0, {EscapeForScriptHTML(m_settings.indexName)}));
  line(Format(kMaxFieldNumber, 0, {highest}));
  line(Format(kListType, 0, {m_settings.listType}));
  line(Format(kTitleCount, 0, {m_settings.titleCount}));
  m_pieces.WriteRest(out);
}

}  // namespace vorn::tarvind
