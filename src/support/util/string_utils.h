#pragma once
// Small string helpers shared by every deliverable.
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// The byte that joins the words of a dictionary expression.
inline constexpr char DICTIONARY_NOBREAKSPACE = '\xA0';

// The text between double quotes when it holds any of `characters`, else
// the text itself.
std::string QuoteString(const std::string& text, std::string_view characters);
// The text with `c` on both sides.
std::string QuoteString(const std::string& text, char c);
// The text with `open` before and `close` after.
std::string QuoteString(const std::string& text, char open, char close);

// The text between its first and last character when it has at least two
// characters and begins and ends with `q`; else the text.
std::string StripQuotes(const std::string& text, char q = '"');

// Reads one name from a comma-separated list and moves `cursor` past it.
// A name in double quotes runs to the next double quote (without one: empty
// result, cursor unchanged); any other name runs to the next comma or the
// end. One comma right after the name is skipped. A null cursor gives "".
std::string ReadFileName(const char*& cursor);

// Position of the last occurrence of `part` in `text`; -1 when there is
// none or `part` is empty.
int ReverseFind(std::string_view text, std::string_view part);

// Cuts the text to `n` characters when it is longer. Returns the text.
std::string& TruncateString(std::string& text, size_t n);

// Replace every `from` (every character of `set`) by `to`. Return the text.
std::string& ReplaceChar(std::string& text, char from, char to);
std::string& ReplaceOneOfChars(std::string& text, std::string_view set, char to);

// out = at most `n` characters made from `text`, every run of white space
// (blank, tab, CR, LF, FF, VT) turned into one blank.
void SmartStrncopy(std::string& out, std::string_view text, size_t n);

// The number in decimal.
std::string NumToCString(int64_t n);

// The system's text for an error number (errno value); never empty.
std::string GetErrorMessage(int code);

// Local date "MM/DD/YYYY" and date-time "MM/DD/YYYY  hh:mm" of a time.
// An unrepresentable time gives an empty text.
void GetDateString(std::time_t time, std::string& out);
void GetDateTimeString(std::time_t time, std::string& out);

// Formats into at most 99 characters and writes them to standard error:
// a trace aid for developers, not for users.
void DebugString(const char* format, ...) __attribute__((format(printf, 1, 2)));
