#pragma once
// CHTMLOutputBuilder: the wildcard-expansion page. When a new search holds
// wildcard terms whose expansions are to be offered, the query tree reports
// each term and the words of the textbase it matches (COutputBuilder); the
// builder turns them into groups of check boxes and writes the page from
// the project's template "wild_exp.htm". The page's form comes back through
// the web gateway as its wildcard form (qtype 6), which the gateway turns
// into a search for the ticked words.
//
// Template: definitions, one a line, whose attribute "str" (START_OF_TABLE
// also "ltbl" and "rtbl", GENERAL "beg_trtd" and "beg_td") is a format that
// the builder fills; each value must be written as name="..." and may write
// a double quote as &quot; (it becomes \" for the script it goes into):
//
//   tag                     values of its format
//   <EXPANSIONS_LIST_LINE   group number, term, term
//   <EXPANSIONS_TITLE_LINE  group number, title (HTML)
//   <CHECKBOX_LINE          box number, box value (field_term_word), word
//   <TOGGLE_BTN, <CHECK_ALL_BTN, <UNCHECK_ALL_BTN   first box, last box
//   <EMPTY_LINE, <END_OF_TABLE                      none
//   <REQUEST_HIDDEN_LINE    field number, field text
//   <CHKNO_LINE             number of boxes
//   <BTNNO_LINE             read, not used
//   <START_OF_TABLE         str: width ("100%"); ltbl, rtbl: none
//   <DBID                   index name
//   <MAXFIELDNO, <LIST_TYPE, <TITLE_COUNT             one number
//   <GENERAL                beg_trtd, beg_td: none
//
// and two places, replaced where they stand: <EXPANSIONS_LIST_PLACE> (the
// term list, when there is more than one term) and <EXPANSIONS_PLACE> (the
// groups, the request's fields as hidden lines, and the form values).
//
// The generated lines are script statements that write into frames[1];
// every text from the query or the textbase is escaped for HTML and for the
// script string it goes into.
//
// One builder per request, used by one query thread.
#include <map>
#include <string>
#include <vector>

#include "search/readers/search_host.h"
#include "server/pages/template_format.h"

namespace vorn::tarvind {

// What the builder needs of the request and the project.
struct WildcardPageSettings {
  std::string indexName;
  int listType = 1;
  int titleCount = 0;
  // Terms with more expansions than this get one "use them all" box
  // instead of a word list (the server settings' "MaxExpansions").
  int maxExpansions = 200;
  // The language's AND, OR and NOT words: an expansion equal to one is
  // quoted so the new search takes it as a word.
  std::vector<std::string> reservedWords;
};

class CHTMLOutputBuilder : public search::COutputBuilder {
 public:
  // The definition tags, in the order a line is searched for them.
  enum Tag : int {
    kListLine,
    kTitleLine,
    kCheckboxLine,
    kToggleButton,
    kCheckAllButton,
    kUncheckAllButton,
    kEmptyLine,
    kRequestHiddenLine,
    kCheckboxCountLine,
    kButtonCountLine,
    kStartOfTable,
    kEndOfTable,
    kExpansionsPlace,
    kListPlace,
    kDatabaseID,
    kMaxFieldNumber,
    kListType,
    kTitleCount,
    kGeneral,
    kTagCount
  };

  explicit CHTMLOutputBuilder(WildcardPageSettings settings);

  // Reads the template; false (the page is then only the generated lines)
  // when the file cannot be read.
  bool ReadTemplate(const std::string& path);
  void SetTemplateText(const std::string& text);

  // ---- COutputBuilder: the query tree's reports
  // (1, wildcard node) before the node's CountTerm: the term to come.
  void AddExpansions(int hasExpansions, search::CVornSearch* node) override;
  // A term's expansions: adds their number to the total and, when there are
  // any, makes the term's group.
  void CountTerm(int count, const std::vector<std::string>& expansions, int field) override;

  // The number of words offered (for a term over the limit: the words it
  // matches); a page is due when it is not 0. Words no query finds are not
  // offered, so a search whose terms match only such words runs at once.
  int GetCount() const { return m_total; }

  // Appends the page to out, with the request's field texts (one per field
  // line, empty strings for unused fields).
  void WriteExpansions(std::string& out, const std::vector<std::string>& fieldTexts);

  // A template format (tests): the value of a definition as read.
  const std::string& GetFormat(int tag, int which = 0) const { return m_formats[tag][which]; }

 private:
  struct Group {
    int number = 0;
    std::string listLine;
    std::string titleLine;
    bool overLimit = false;
    std::vector<std::string> checkboxLines;
    std::string toggleLine, checkAllLine, uncheckAllLine;
  };

  void ReadLine(const std::string& line);
  void ReadDefinition(int tag, const std::string& tagText);
  // A format of the template, checked against the values its use gives.
  std::string Format(int tag, int which, std::initializer_list<FormatValue> values) const;
  // An expansion as it goes into a box (before escaping): the query text
  // that names it (offered_word.h; always quoted when it is a reserved
  // query word); empty when no query names it, or it cannot stand in the
  // parentheses of the gateway's group (a ")" before its "(").
  std::string BoxQuery(const std::string& word, int16_t database, int field) const;
  // beg_trtd + line + "</TD></TR>" + "');"
  std::string Wrapped(const std::string& line) const;

  WildcardPageSettings m_settings;
  TemplatePieces m_pieces;
  // Per tag up to three formats (str / ltbl, beg_trtd / rtbl, beg_td).
  std::string m_formats[kTagCount][3];

  std::string m_pendingTerm;
  int16_t m_pendingDatabase = -1;  // the database of the pending term
  std::vector<Group> m_groups;
  std::vector<std::pair<std::string, int>> m_termFields;  // term -> field, in report order
  int m_checkbox = -1;  // the last box number given (boxes count from 0)
  int m_total = 0;
};

}  // namespace vorn::tarvind
