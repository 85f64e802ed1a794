#pragma once
// The search server's string table: every text the server shows, logs or
// writes to a client, by number, and a formatter for their placeholders.
//
// Texts carry printf-style placeholders (%s, %d, %ld, %u); FormatText fills
// them from typed arguments without ever handing a table text to printf, so
// a placeholder without an argument stays empty and extra arguments are
// ignored.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

namespace vorn::tarvind {

enum StringId : int {
  IDS_SOCKETS_FAILED = 103,
  IDS_QUERY_THREAD = 212,
  IDS_NOT_AVAILABLE = 213,
  IDS_MAIN_THREAD = 214,
  IDS_USING_PORTS = 215,
  IDS_UP_AND_RUNNING = 216,
  IDS_VERSION = 217,
  IDS_PROJECT_ADDED = 218,
  IDS_PROJECT_LOADED = 219,
  IDS_PROJECT_REMOVED = 222,
  IDS_NO_TEMP_FOLDER = 226,
  IDS_RELOAD_ACTIVE_QUERIES = 228,
  IDS_UPDATE_FAILED = 233,
  IDS_PROJECT_STOPPED = 237,
  IDS_PROJECT_UPDATED = 238,
  IDS_STARTUP_LIST_HEADER = 239,
  IDS_STARTUP_LIST_ITEM = 240,
  IDS_SERVICE_INIT_FAILED = 244,
  IDS_INTERFACE_INIT_FAILED = 245,
  IDS_MANAGER_INIT_FAILED = 246,
  IDS_TIMER_INIT_FAILED = 247,
  IDS_ADMIN_PORT_FAILED = 248,
  IDS_PROJECT_BEING_UPDATED = 252,
  IDS_INVALID_QUERY_TYPE = 253,
  IDS_PARAMETER_MISSING = 254,
  IDS_NO_PARSER_TRACE = 255,
  IDS_NO_PARSER = 256,
  IDS_RESULT_LIST_NOT_SAVED = 257,
  IDS_BAD_REQUEST_FIELD = 259,
  IDS_QUERY_FINISHED = 261,
  IDS_SPIDERING_STARTED = 266,
  IDS_CANNOT_LOAD_SPIDER = 267,
  IDS_CANNOT_LOAD_SPD = 268,
  IDS_SPIDERING_FAILED = 269,
  IDS_SPIDERING_FINISHED = 270,
  IDS_CANNOT_LOAD_INDEXER = 272,
  IDS_ACTIVE_PROJECT_UPDATED = 273,
  IDS_STOPPING_FOR_UPDATE = 274,
  IDS_UPDATE_IN_PROGRESS = 276,
  IDS_SERVER_BUSY = 277,

  // The project manager's last-error texts, by error code (0..7).
  IDS_PM_ERROR_BASE = 300,
  IDS_PM_NOT_FOUND = IDS_PM_ERROR_BASE + 0,
  IDS_PM_CFG_FAILED = IDS_PM_ERROR_BASE + 1,
  IDS_PM_EXISTS = IDS_PM_ERROR_BASE + 2,
  IDS_PM_ACTIVE_QUERIES = IDS_PM_ERROR_BASE + 3,
  IDS_PM_NOT_INDEXED = IDS_PM_ERROR_BASE + 4,
  IDS_PM_CORRUPT = IDS_PM_ERROR_BASE + 5,
  IDS_PM_UPDATE_RUNNING = IDS_PM_ERROR_BASE + 6,
  IDS_PM_BEING_UPDATED = IDS_PM_ERROR_BASE + 7,
  IDS_PM_NOT_ACTIVE = IDS_PM_ERROR_BASE + 8,

  // Start-up and update texts of this platform.
  IDS_QUERY_PORT_FAILED = 320,
  IDS_STALE_UPDATE_MARK = 321,
  IDS_PROJECT_TO_LOAD_AFTER_UPDATE = 322,
  IDS_DOWNLOAD_OUTSIDE_TEMP = 323,
  IDS_INDEXING_TASK = 324,
  IDS_UPDATE_NOT_WRITABLE = 325,
  IDS_READ_ONLY_PROJECT = 326,
  IDS_STOPPING_UPDATE = 327,
  IDS_NEW_QUERY_PORT = 328,
  IDS_SEARCH_EXPIRED = 360,

  // The project wizard.
  IDS_WIZ_INVALID_DEFINITION = 330,
  IDS_WIZ_INVALID_NAME = 331,
  IDS_WIZ_NO_DB_ROOT = 332,
  IDS_WIZ_NO_TEMP_ROOT = 333,
  IDS_WIZ_CANNOT_CREATE = 334,
  IDS_WIZ_WRITE_FAILED = 335,
  IDS_WIZ_NO_WZD_DATE = 336,
  IDS_WIZ_MODIFIED = 337,
  IDS_WIZ_READ_FAILED = 338,
  IDS_WIZ_NO_SEARCH_FORM = 339,
  IDS_WIZ_SFM_NOT_WRITTEN = 340,
  IDS_WIZ_WEB_FOLDER_TAKEN = 343,
  IDS_WIZ_INVALID_START_URL = 344,
  IDS_PROJECT_FIRST_UPDATE_QUEUED = 341,

  // How an update ended.
  IDS_SPIDERING_FAILED_BECAUSE = 350,
  IDS_SITE_SHRANK = 351,
  IDS_UPDATE_INTERRUPTED = 352,
  IDS_UPDATE_AT_LIMIT = 353,
  IDS_STARTUP_LIST_NOT_WRITTEN = 354,
  IDS_CRASH_LEFTOVER_REMOVED = 355,
  IDS_UPDATE_LOST_PAGES = 356,
  IDS_SPIDERING_STOPPED = 357,
  IDS_SHRINK_ACCEPTED = 358,
  IDS_CRAWL_NOT_INSTALLED = 359,
  IDS_OUTCOME_NOT_KEPT = 361,
  IDS_CRAWL_AT_LIMIT = 362,
  IDS_LIMIT_ACCEPTED = 363,
  IDS_UPDATE_REMOVED_PAGES = 364,

  // Searches refused by their work budget (work_refusal.h).
  IDS_SEARCH_TOO_MANY_WORDS = 370,
  IDS_SEARCH_TOO_MANY_PLACES = 371,
  IDS_SEARCH_TOO_MANY_PLACES_OF_TERM = 372,
  IDS_SEARCH_TOO_LONG = 373,
  IDS_SEARCH_TOO_LONG_AT_TERM = 374,
  // Its hits did not fit in memory nor in the temporary folder.
  IDS_SEARCH_NO_ROOM = 375,

  // A search whose word the full word store left out (pages/left_out_answer.h).
  IDS_SEARCH_WORD_LEFT_OUT = 380,
};

// The text of a number; "" for a number the table lacks.
const char* ServerString(int id);

// One argument of FormatText: a number or a text.
class TextArg {
 public:
  template <typename T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
  TextArg(T number) : m_isNumber(true), m_number(static_cast<int64_t>(number)) {}  // NOLINT
  TextArg(const char* text) : m_text(text != nullptr ? text : "") {}              // NOLINT
  TextArg(const std::string& text) : m_text(text) {}                              // NOLINT
  TextArg(std::string_view text) : m_text(text) {}                                // NOLINT

  // The argument as %s or as a number conversion would show it.
  std::string AsText() const;
  std::string AsNumber() const;

 private:
  bool m_isNumber = false;
  int64_t m_number = 0;
  std::string_view m_text;
};

// Fills the placeholders of `text` in order: %s takes an argument as text,
// %d, %i, %u (with an optional l) as a number (a text argument gives its
// leading decimal number), %% is a percent sign. The flags '-' and '0' and a
// width may come before the conversion; any other conversion is written as
// it stands and takes no argument.
std::string FormatText(std::string_view text, std::initializer_list<TextArg> args);

// The table text `id` filled with the arguments.
inline std::string LoadText(int id, std::initializer_list<TextArg> args = {}) {
  return FormatText(ServerString(id), args);
}

}  // namespace vorn::tarvind
