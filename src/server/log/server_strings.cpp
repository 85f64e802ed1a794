/*
 * Looks up the server's texts by number and fills in their placeholders. An id goes through
 * ServerString to a constant table, and the text found there goes to FormatText, which walks it
 * once and takes the arguments strictly in order. Each TextArg turns itself into characters as the
 * conversion asks, so an argument whose type does not match its placeholder still gives a defined
 * result. Unknown ids, missing arguments and unknown conversions end in empty or literal output,
 * and no failure is reported to the caller. The table is the only shared state, and it does not
 * change once it is built.
 */
#include "server/log/server_strings.h"

#include <map>

namespace vorn::tarvind {
namespace {

// The table is a function-local static: the first call builds it, the language makes that first
// call safe against concurrent ones, and later calls only read, so no lock is needed. Its values
// are string literals, so the pointers stay valid until the process ends.
const std::map<int, const char*>& Table() {
  // The order of the placeholders in a text is part of its contract with the callers, since
  // FormatText cannot reorder arguments. IDS_CRAWL_AT_LIMIT, for example, takes the limit as text
  // first, then the pages kept, then the pages of the present textbase; a rewording must keep that
  // order. A new id needs an entry here as well as in the enum, and of two entries with the same
  // id the map keeps only one.
  static const std::map<int, const char*> table = {
      {IDS_SOCKETS_FAILED, "Windows sockets initialization failed."},
      {IDS_QUERY_THREAD, "Query Thread"},
      {IDS_NOT_AVAILABLE, "N/A"},
      {IDS_MAIN_THREAD, "Main Thread"},
      {IDS_USING_PORTS, "Orvex Server is using port no.%d for queries and port no.%d for administration."},
      {IDS_UP_AND_RUNNING, "Orvex Search Server up and running"},
      {IDS_VERSION, "1.5.67"},
      {IDS_PROJECT_ADDED, "Project '%s' added"},
      {IDS_PROJECT_LOADED, "Project '%s' was successfully loaded"},
      {IDS_PROJECT_REMOVED, "Project '%s' was successfully removed"},
      {IDS_NO_TEMP_FOLDER, "No temporary folder specified, cannot show documents"},
      {IDS_RELOAD_ACTIVE_QUERIES, "Project '%s' cannot be reloaded: there are active queries."},
      {IDS_UPDATE_FAILED, "Update of project '%s' failed"},
      {IDS_PROJECT_STOPPED, "Project '%s' was successfully stopped"},
      {IDS_PROJECT_UPDATED, "Project '%s' was successfully updated"},
      {IDS_STARTUP_LIST_HEADER,
       "Following is a list of projects, which will be loaded the next time Search Server starts"},
      {IDS_STARTUP_LIST_ITEM, "Project '%s' saved for a Search Server startup list"},
      {IDS_SERVICE_INIT_FAILED, "Service initialization failed"},
      {IDS_INTERFACE_INIT_FAILED, "Cannot initialize the interface"},
      {IDS_MANAGER_INIT_FAILED, "Project manager initialization failed"},
      {IDS_TIMER_INIT_FAILED, "Timer initialization failed"},
      {IDS_ADMIN_PORT_FAILED, "Cannot listen to administration TCP/IP port %d"},
      {IDS_PROJECT_BEING_UPDATED, "The project '%s' is being updated. Try again later."},
      {IDS_INVALID_QUERY_TYPE, "Invalid query type %d"},
      {IDS_PARAMETER_MISSING, "At least one of query parameters is missing"},
      {IDS_NO_PARSER_TRACE,
       "Cannot get a parser for file type %d. There seems to a be a problem with a talking head of this type."},
      {IDS_NO_PARSER, "Cannot retrieve a document of this type"},
      {IDS_RESULT_LIST_NOT_SAVED,
       "Cannot retrieve a document from this result list, there probably a problem with the temporary directory "
       "(defined in Orvex Server registry entry)"},
      {IDS_BAD_REQUEST_FIELD, "Bad request , check for syntax in field %d."},
      {IDS_QUERY_FINISHED, "Query %d has been finished"},
      {IDS_SPIDERING_STARTED, "Spidering started."},
      {IDS_CANNOT_LOAD_SPIDER, "Cannot load libspider.so"},
      {IDS_CANNOT_LOAD_SPD, "Cannot load spider definition file '%s'."},
      {IDS_SPIDERING_FAILED, "Spidering failed."},
      {IDS_SPIDERING_FINISHED, "Spidering finished with %d file(s) downloaded."},
      {IDS_CANNOT_LOAD_INDEXER, "Cannot load libindex.so"},
      {IDS_ACTIVE_PROJECT_UPDATED,
       "Active project '%s' is being updated (probably by another application). This might lead to errors, or "
       "crash the program."},
      {IDS_STOPPING_FOR_UPDATE, "Stopping project '%s' for an update."},
      {IDS_UPDATE_IN_PROGRESS, "Database update is currently in progress. Are you sure you want to quit?"},
      {IDS_SERVER_BUSY, "Server busy. Please try again later."},

      {IDS_PM_NOT_FOUND, "Project '%s' not found"},
      {IDS_PM_CFG_FAILED, "Failed to load CFG file '%s'"},
      {IDS_PM_EXISTS, "Project with name '%s' already exists"},
      {IDS_PM_ACTIVE_QUERIES, "Project '%s' cannot be removed: there are active queries."},
      {IDS_PM_NOT_INDEXED, "Project '%s' must be indexed before loading."},
      {IDS_PM_CORRUPT, "Project '%s' cannot be loaded. Some of the files are missing or corrupt."},
      {IDS_PM_UPDATE_RUNNING, "Cannot load project '%s': an update is in progress"},
      {IDS_PM_BEING_UPDATED, "Project '%s' is being updated and cannot be loaded."},
      {IDS_PM_NOT_ACTIVE, "Project '%s' is not active"},

      {IDS_QUERY_PORT_FAILED, "Cannot listen to the specified port, aborting"},
      {IDS_STALE_UPDATE_MARK,
       "Project '%s' was marked as not loadable by an update that did not finish; its previous textbase is "
       "loaded."},
      {IDS_PROJECT_TO_LOAD_AFTER_UPDATE, "Project '%s' will be loaded after its first successful update."},
      {IDS_DOWNLOAD_OUTSIDE_TEMP,
       "The download folder '%s' is not inside the server's temporary folder; it is not emptied."},
      {IDS_INDEXING_TASK, "Indexing"},
      {IDS_UPDATE_NOT_WRITABLE,
       "The update of project '%s' did not start: %s. %s."},
      {IDS_READ_ONLY_PROJECT,
       "Project '%s' is loaded read-only: %s. It is searched as it is; its updates are refused until it can be "
       "written."},
      {IDS_STOPPING_UPDATE, "Stopping update, please wait..."},
      {IDS_NEW_QUERY_PORT, "New query port no.%d has been set"},
      {IDS_SEARCH_EXPIRED, "This search has expired. Please search again."},

      {IDS_WIZ_INVALID_DEFINITION, "Invalid project definition"},
      {IDS_WIZ_INVALID_NAME, "Invalid project name"},
      {IDS_WIZ_NO_DB_ROOT, "Cannot read DB root from registry"},
      {IDS_WIZ_NO_TEMP_ROOT, "Cannot read DB temp root from registry"},
      {IDS_WIZ_CANNOT_CREATE, "Cannot create '%s' file for project '%s'"},
      {IDS_WIZ_WRITE_FAILED, "Error write to '%s' file"},
      {IDS_WIZ_NO_WZD_DATE, "Failed to define WZD file date modification"},
      {IDS_WIZ_MODIFIED, "File '%s' was modified by user"},
      {IDS_WIZ_READ_FAILED, "Failed reading '%s' file"},
      {IDS_WIZ_NO_SEARCH_FORM, "Cannot create search form files"},
      {IDS_WIZ_SFM_NOT_WRITTEN, "Failed to Write the SFM File"},
      {IDS_WIZ_WEB_FOLDER_TAKEN,
       "The web folder '%s' of project '%s' already exists and was not made by this server; nothing was written. "
       "Choose another project name, or move that folder away."},
      {IDS_WIZ_INVALID_START_URL,
       "The Starting URL '%s' is not a web address. Give the http:// address of a page or folder on a web server "
       "(such as http://www.example.com/docs/); https:// sites are not crawled, and a folder path or another scheme "
       "is not accepted."},
      {IDS_SPIDERING_FAILED_BECAUSE, "Spidering failed: %s."},
      {IDS_SITE_SHRANK,
       "The crawl kept %d page(s) where the textbase it would replace has %d; the update fails, so that the project "
       "keeps its current textbase. If the site really shrank, ask for an update now (\"update\" in vornadmin, "
       "Update in the administration client): an update asked for after this warning accepts a crawl that keeps "
       "about as many pages."},
      {IDS_UPDATE_INTERRUPTED,
       "The last update of project '%s' was interrupted (the server ended during it); it runs again now."},
      {IDS_UPDATE_AT_LIMIT, "Update of project '%s' stopped at a limit: %s."},
      {IDS_STARTUP_LIST_NOT_WRITTEN,
       "Cannot write the start-up list of projects into the settings store; the next start loads the list stored "
       "before."},
      {IDS_CRASH_LEFTOVER_REMOVED, "Removed '%s', left by a process that ended during a write."},
      {IDS_UPDATE_LOST_PAGES, "Update of project '%s' lost pages: %s."},
      {IDS_SPIDERING_STOPPED, "Spidering was stopped; %s."},
      {IDS_SHRINK_ACCEPTED,
       "The crawl kept %d page(s) where the textbase it replaces has %d; installed, as asked after the warning that "
       "the site shrank."},
      {IDS_CRAWL_NOT_INSTALLED, "The crawl is not installed, and the project keeps its textbase: %s."},
      {IDS_CRAWL_AT_LIMIT,
       "The crawl stopped at a limit (%s) and kept %d page(s) where the textbase it would replace has %d; the update "
       "fails, so that the project keeps its current textbase. Raise the limit in the project's spider settings, or "
       "ask for an update now (\"update\" in vornadmin, Update in the administration client) to install the smaller "
       "crawl: an update asked for after this warning installs a crawl that again stops at a limit."},
      {IDS_LIMIT_ACCEPTED,
       "The crawl stopped at a limit (%s) and kept %d page(s) where the textbase it replaces has %d; installed, as "
       "asked after the warning."},
      {IDS_UPDATE_REMOVED_PAGES, "Update of project '%s': %s; they are not indexed, and not counted as lost."},
      {IDS_OUTCOME_NOT_KEPT,
       "Cannot write '%s' (%s): the outcome of the last update is shown until the server ends, not after a restart."},
      {IDS_PROJECT_FIRST_UPDATE_QUEUED, "Project '%s' was created; it is loaded when its first update has succeeded."},

      {IDS_SEARCH_TOO_MANY_WORDS,
       "Search too broad: too many words match %s (%s words; a search may take %s for all of its wildcard terms "
       "together). Give more letters before the wildcard, or use fewer wildcard terms."},
      {IDS_SEARCH_TOO_MANY_PLACES,
       "Search too broad: its words occur at too many places to compare (at least %s; a search may compare %s). "
       "Use longer words, or join fewer terms by nearness (/w, /s, /p, ^, NEAR)."},
      {IDS_SEARCH_TOO_MANY_PLACES_OF_TERM,
       "Search too broad: its words occur at too many places to compare (at least %s; a search may compare %s), "
       "most of them the words that match %s. Give more letters of that term, or join fewer terms by nearness (/w, "
       "/s, /p, ^, NEAR)."},
      {IDS_SEARCH_TOO_LONG,
       "Search too broad: it takes longer than a search may (%s ms). Use longer words, or join fewer terms by "
       "nearness (/w, /s, /p, ^, NEAR)."},
      {IDS_SEARCH_TOO_LONG_AT_TERM,
       "Search too broad: it takes longer than a search may (%s ms), at the words that match %s. Give more letters "
       "of that term, or join fewer terms by nearness (/w, /s, /p, ^, NEAR)."},
      {IDS_SEARCH_NO_ROOM,
       "The search could not be completed: its hits did not fit in memory or in the server's temporary folder. "
       "Narrow the search, or try again later."},
      {IDS_SEARCH_WORD_LEFT_OUT,
       "No matches found: \"%s\" was not indexed, because this project's word store is full (the words met on the "
       "fewest pages were left out)."},
  };
  return table;
}

// The leading decimal number of a text, as atoi reads it.
int64_t LeadingNumber(std::string_view text) {
  // Only spaces and tabs are skipped ahead of the number; any other character before the digits
  // makes the result 0.
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  bool negative = false;
  // At most one sign is taken. The index moves past it in the same expression, so "-12 files" goes
  // on at the '1', while "--12" stops at the second '-' and gives 0.
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
  int64_t value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    // The bound keeps the multiplication far from overflowing 64 bits. Once the value has reached
    // 2^40, further digits are passed over without being added: twenty nines give 9999999999999,
    // because twelve nines are still below the bound and the thirteenth is the last one taken.
    if (value < (int64_t{1} << 40)) value = value * 10 + (text[at] - '0');
  }
  return negative ? -value : value;
}

}  // namespace

// An id the table lacks gives an empty text, not a null pointer, so the result can go straight
// into FormatText, as LoadText does.
const char* ServerString(int id) {
  const auto found = Table().find(id);
  return found == Table().end() ? "" : found->second;
}

// The stored text is a view of the caller's characters and is copied only here, so those
// characters must live until the formatting is over. Temporaries written inside the call's
// argument list do.
std::string TextArg::AsText() const { return m_isNumber ? std::to_string(m_number) : std::string(m_text); }

// A text given to a number conversion is read up to its first non-digit: "12 files" gives "12",
// and a text without leading digits gives "0".
std::string TextArg::AsNumber() const {
  return std::to_string(m_isNumber ? m_number : LeadingNumber(m_text));
}

// Makes a single pass over the text. What an argument contributes is appended to the output and
// never scanned again, so a project name that contains "%d" appears exactly as it is and takes no
// argument.
std::string FormatText(std::string_view text, std::initializer_list<TextArg> args) {
  std::string out;
  // The extra 32 bytes are only a guess at what the arguments add; longer results grow the string
  // as usual.
  out.reserve(text.size() + 32);
  auto next = args.begin();
  for (size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    // A '%' that is the last character has nothing after it to convert and is copied like ordinary
    // text. This test also makes the look at the next character below stay in range.
    if (c != '%' || at + 1 >= text.size()) {
      out += c;
      continue;
    }
    if (text[at + 1] == '%') {
      out += '%';
      // Steps over the second percent sign, so that it does not start a conversion of its own.
      ++at;
      continue;
    }
    // %[-0][width][l](s|d|i|u)
    size_t p = at + 1;
    bool left = false;
    bool zero = false;
    // The flags may come in either order and repeat. A leading '0' is always taken here as a flag
    // and not as part of the width, so "%05d" means zero padding to width 5.
    for (; p < text.size() && (text[p] == '-' || text[p] == '0'); ++p) (text[p] == '-' ? left : zero) = true;
    size_t width = 0;
    // Reading stops once the width has reached 1000, so it can be at most 9999. In "%12345d" the
    // '5' is left over, is no conversion letter, and the whole sequence is therefore written as it
    // stands.
    for (; p < text.size() && text[p] >= '0' && text[p] <= '9' && width < 1000; ++p)
      width = width * 10 + static_cast<size_t>(text[p] - '0');
    // The length mark changes nothing, because each number is held in 64 bits anyway; a single 'l'
    // is accepted, and "%lld" is not a known conversion.
    if (p < text.size() && text[p] == 'l') ++p;
    if (p >= text.size() || (text[p] != 's' && text[p] != 'd' && text[p] != 'i' && text[p] != 'u')) {
      // Only the '%' is written and the position stays on it, so the loop copies the characters
      // after it one by one, and the next argument is kept for the next real placeholder.
      out += c;  // not a conversion this formatter knows: written as it stands
      continue;
    }
    const bool number = text[p] != 's';
    std::string value;
    // When the arguments have run out the value stays empty, but the padding below still applies:
    // "%5d" without an argument gives five spaces.
    if (next != args.end()) {
      value = number ? next->AsNumber() : next->AsText();
      ++next;
    }
    // The width is a minimum: a longer value is never cut. It counts bytes, so a character of
    // several bytes in UTF-8 counts more than once.
    if (value.size() < width) {
      const size_t pad = width - value.size();
      // The '-' flag wins over '0', as zeros added on the right would change the number: 42 in
      // "%-05d" becomes "42" and three spaces.
      if (left) {
        value.append(pad, ' ');
      } else if (zero && number) {
        // Zeros go between the sign and the digits: -42 in "%05d" has two places to fill and
        // becomes "-0042", not "00-42".
        const size_t sign = !value.empty() && value[0] == '-' ? 1 : 0;
        value.insert(sign, pad, '0');
      } else {
        // Also reached by a text with the '0' flag: "%05s" pads with spaces.
        value.insert(0, pad, ' ');
      }
    }
    out += value;
    // Leaves the position on the conversion letter; the loop's own step then moves past it.
    at = p;
  }
  return out;
}

}  // namespace vorn::tarvind
