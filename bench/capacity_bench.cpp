// What one project holds: indexes whole documentation collections that
// Debian ships as HTML (fetched with scripts/fetch-doc-package.sh, the
// PostgreSQL manual with scripts/fetch-pgdoc.sh as the reference), each into
// a project of its own made as scripts/demo.sh makes one (vornproject, the
// HTML handler, the UTF-8 language pack), through DoIndexing of the indexer
// plug-in in a child process, then serves it with tarvind on a free loopback
// port and asks the query port for words copied from the pages' visible
// text, checking that each word's own page is among the documents found.
//
//   capacity_bench [collection ...]
//       a collection: "pgdoc", a Debian package name, "all-in-one", or a
//       folder of pages; default: pgdoc libstdc++-12-doc python-django-doc
//       debian-handbook openjdk-17-doc all-in-one (the PostgreSQL manual
//       as the reference, a C++ API reference, a web framework's manual, a
//       handbook in 26 languages, the Java API reference, then all five in
//       one project: more than one word store holds)
//   VORN_CAPACITY_SAMPLES  words of each sample (default 1000)
//   VORN_CAPACITY_SEED     seed of the word draw (default 35)
//   VORN_CAPACITY_THREADS  "MaxIndexingThreads" of the runs (default 4)
//   VORN_BENCH_KEEP        keep the scratch folders
//
// Two samples per collection: words drawn from all words of the visible
// text (common words often, as a reader meets them) and words drawn from the
// distinct words (each once, so rare words weigh as much as common ones).
// A word is a blank-separated run of 3 to 30 letters (punctuation around it
// taken off; no digits, no tag inside it), not a query operator. Words a
// query cannot find by the stated limits are counted apart: longer than
// kLongestQueryWord bytes, or holding Chinese, Japanese or Korean characters
// (a run without blanks is one word under the UTF-8 pack).
//
// Prints per collection: input MB, pages, indexing seconds and peak memory
// (of the child that ran DoIndexing), the textbase report's texts and unique
// values (words and section expressions), what the project log says was left
// out, and the share of each sample found on its page; the load average with
// every row, since the machine may be shared. A failed update is printed as
// such with the log line that says why.
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/child_process.h"
#include "common/loopback_http.h"
#include "format/left_out_list.h"
#include "support/text/html_entities.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using DoIndexingFn = int (*)(const char*, uint32_t*);

// The argument that makes this program run DoIndexing over one ".cfg".
constexpr char kIndexingMode[] = "--do-indexing";

// The indexing mode: 0 when the textbase was installed, 1 when the run
// failed, 2 when the plug-in could not be loaded.
int RunDoIndexing(const char* cfg) {
  void* plugin = ::dlopen((std::string(VORN_BIN_DIR) + "/libindex.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  auto doIndexing = plugin != nullptr ? reinterpret_cast<DoIndexingFn>(::dlsym(plugin, "DoIndexing")) : nullptr;
  if (doIndexing == nullptr) return 2;
  uint32_t lastUpdate = 0;
  return doIndexing(cfg, &lastUpdate) != 0 ? 0 : 1;
}

// The longest word the word table holds, and so the longest a query can
// name (docs/formats/textbase.md, "Word table").
constexpr size_t kLongestQueryWord = 61;
// Result items asked for per page of a result list.
constexpr int kPageItems = 5000;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Env(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0' ? value : fallback;
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// The last line a command prints (the fetch scripts print their folder).
std::string LastLineOf(const std::string& command) {
  std::string last;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr) last = line;
    ::pclose(pipe);
  }
  while (!last.empty() && (last.back() == '\n' || last.back() == '\r')) last.pop_back();
  return last;
}

// ---- collections ----------------------------------------------------------------------

struct Collection {
  std::string name;
  std::string folder;  // the HTML pages
};

// Where each package keeps its pages below the unpacked tree.
std::string PagesBelow(const std::string& package) {
  if (package == "libstdc++-12-doc") return "usr/share/doc/gcc-12-base/libstdc++";
  if (package == "python-django-doc") return "usr/share/doc/python-django-doc/html";
  if (package == "debian-handbook") return "usr/share/doc/debian-handbook/html";
  if (package == "openjdk-17-doc") return "usr/share/doc/openjdk-17-jre-headless/api";
  return "usr/share/doc";
}

const std::vector<std::string> kCollections = {"pgdoc", "libstdc++-12-doc", "python-django-doc", "debian-handbook",
                                                "openjdk-17-doc"};
// The collections named before "all-in-one" on the command line (all of
// kCollections when none is) in one project.
constexpr char kAllInOne[] = "all-in-one";
std::vector<std::string> g_allInOneParts;

bool FindCollection(const std::string& what, Collection& out, std::string& problem);

// A folder holding every collection's pages in a folder of its own, as hard
// links (the indexer does not follow linked folders), made once.
bool MakeAllInOne(Collection& out, std::string& problem) {
  const std::vector<std::string>& parts = g_allInOneParts.empty() ? kCollections : g_allInOneParts;
  std::string joined;
  for (const std::string& name : parts) joined += (joined.empty() ? "" : "+") + name;
  const std::string folder = std::string(VORN_SOURCE_DIR) + "/build/docpkg/" + kAllInOne + "-" +
                             std::to_string(std::hash<std::string>{}(joined) % 1000000);
  out = {std::string(kAllInOne) + " (" + joined + ")", folder};
  if (fs::exists(folder + "/.complete")) return true;
  const std::string scratch = folder + ".partial";
  std::error_code error;
  fs::remove_all(scratch, error);
  fs::create_directories(scratch, error);
  for (const std::string& name : parts) {
    Collection one;
    if (!FindCollection(name, one, problem)) return false;
    // Links as links: some packages link to scripts of other packages.
    const auto how =
        fs::copy_options::recursive | fs::copy_options::create_hard_links | fs::copy_options::copy_symlinks;
    fs::copy(one.folder, scratch + "/" + name, how, error);
    if (error) {
      problem = "cannot link " + one.folder + " into " + scratch + ": " + error.message();
      return false;
    }
  }
  std::ofstream(scratch + "/.complete") << "";
  fs::remove_all(folder, error);
  fs::rename(scratch, folder, error);
  if (error) problem = error.message();
  return !error;
}

bool FindCollection(const std::string& what, Collection& out, std::string& problem) {
  const std::string source = VORN_SOURCE_DIR;
  if (what == kAllInOne) {
    if (!MakeAllInOne(out, problem)) return false;
  } else if (what == "pgdoc") {
    out = {"PostgreSQL 15 manual", LastLineOf("bash '" + source + "/scripts/fetch-pgdoc.sh'")};
  } else if (what.find('/') != std::string::npos) {
    out = {fs::path(what).filename().string(), what};
  } else {
    const std::string tree = LastLineOf("bash '" + source + "/scripts/fetch-doc-package.sh' '" + what + "'");
    out = {what, tree.empty() ? std::string() : tree + "/" + PagesBelow(what)};
  }
  if (out.folder.empty() || !fs::is_directory(out.folder)) {
    if (problem.empty()) problem = "no pages for " + what + " (fetch failed?)";
    return false;
  }
  return true;
}

bool IsPage(const fs::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".html" || ext == ".htm";
}

// Every page below the folder, in path order (the draw depends on it).
std::vector<std::string> ListPages(const std::string& folder, uint64_t& bytes) {
  std::vector<std::string> pages;
  bytes = 0;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (!it->is_regular_file(error) || !IsPage(it->path())) continue;
    pages.push_back(fs::relative(it->path(), folder).string());
    bytes += it->file_size(error);
  }
  std::sort(pages.begin(), pages.end());
  return pages;
}

// ---- visible text ---------------------------------------------------------------------

// Stand-ins in the visible text: a tag's place, and an entity this reader
// does not know. Neither is part of a word a user would type.
constexpr char kTagMark = '\x02';
constexpr char kUnknownMark = '\x01';


const std::map<std::string, uint32_t>& NamedEntities() {
  static const std::map<std::string, uint32_t> table = {
      {"amp", '&'},      {"lt", '<'},       {"gt", '>'},       {"quot", '"'},     {"apos", '\''},
      {"nbsp", 0xA0},    {"copy", 0xA9},    {"reg", 0xAE},     {"trade", 0x2122}, {"hellip", 0x2026},
      {"mdash", 0x2014}, {"ndash", 0x2013}, {"lsquo", 0x2018}, {"rsquo", 0x2019}, {"ldquo", 0x201C},
      {"rdquo", 0x201D}, {"laquo", 0xAB},   {"raquo", 0xBB},   {"middot", 0xB7},  {"bull", 0x2022},
      {"para", 0xB6},    {"sect", 0xA7},    {"times", 0xD7},   {"larr", 0x2190},  {"rarr", 0x2192},
      {"uarr", 0x2191},  {"darr", 0x2193},  {"eacute", 0xE9},  {"egrave", 0xE8},  {"aacute", 0xE1},
      {"agrave", 0xE0},  {"ouml", 0xF6},    {"uuml", 0xFC},    {"auml", 0xE4},    {"szlig", 0xDF},
      {"ccedil", 0xE7},  {"ntilde", 0xF1},  {"iacute", 0xED},  {"oacute", 0xF3},  {"uacute", 0xFA},
      {"zwj", 0x200D},   {"zwnj", 0x200C},  {"shy", 0xAD},     {"deg", 0xB0},     {"micro", 0xB5}};
  return table;
}

// Decodes the entity at text[at] ('&'); `at` moves past it. False when it
// is not an entity (a lone '&').
bool DecodeEntity(std::string_view text, size_t& at, std::string& out) {
  const size_t semi = text.find(';', at + 1);
  if (semi == std::string_view::npos || semi - at > 12) return false;
  const std::string_view name = text.substr(at + 1, semi - at - 1);
  if (name.empty()) return false;
  uint32_t cp = 0;
  if (name[0] == '#') {
    const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
    const std::string digits(name.substr(hex ? 2 : 1));
    if (digits.empty() || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos)
      return false;
    cp = static_cast<uint32_t>(std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10));
  } else {
    const auto found = NamedEntities().find(std::string(name));
    if (found == NamedEntities().end()) {
      if (name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") !=
          std::string_view::npos)
        return false;
      out += kUnknownMark;
      at = semi + 1;
      return true;
    }
    cp = found->second;
  }
  if (cp == 0xA0) cp = ' ';
  if (cp == 0 || cp > 0x10FFFF) {
    out += kUnknownMark;
  } else {
    if (cp < 0x110000) out += vorn::support::Utf8Bytes(cp);
  }
  at = semi + 1;
  return true;
}

size_t FindNoCase(std::string_view text, std::string_view what, size_t from = 0) {
  if (what.size() > text.size()) return std::string_view::npos;
  for (size_t i = from; i + what.size() <= text.size(); ++i) {
    size_t j = 0;
    while (j < what.size() && std::tolower(static_cast<unsigned char>(text[i + j])) == what[j]) ++j;
    if (j == what.size()) return i;
  }
  return std::string_view::npos;
}

// Entities decoded, blanks squeezed, the text of a piece between tags.
std::string DecodeText(std::string_view text) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    if (text[at] == '&' && DecodeEntity(text, at, out)) continue;
    out += text[at++];
  }
  return out;
}

// The page's title, and the visible text of its body: tags, comments,
// scripts and styles taken out (a tag leaves kTagMark), entities decoded.
void VisibleText(std::string_view html, std::string& title, std::string& text) {
  title.clear();
  text.clear();
  if (const size_t open = FindNoCase(html, "<title"); open != std::string_view::npos) {
    const size_t start = html.find('>', open);
    const size_t end = start == std::string_view::npos ? start : FindNoCase(html, "</title", start);
    if (end != std::string_view::npos) title = DecodeText(html.substr(start + 1, end - start - 1));
  }
  size_t at = FindNoCase(html, "<body");
  if (at == std::string_view::npos) {
    const size_t head = FindNoCase(html, "</head");
    at = head == std::string_view::npos ? 0 : head;
  }
  text.reserve(html.size() / 2);
  while (at < html.size()) {
    const char c = html[at];
    if (c == '<') {
      if (html.compare(at, 4, "<!--") == 0) {
        const size_t end = html.find("-->", at + 4);
        at = end == std::string_view::npos ? html.size() : end + 3;
        text += kTagMark;
        continue;
      }
      for (const char* skipped : {"script", "style"}) {
        const size_t n = std::strlen(skipped);
        if (at + 1 + n < html.size() && FindNoCase(html.substr(at + 1, n), skipped) == 0 &&
            !std::isalnum(static_cast<unsigned char>(html[at + 1 + n]))) {
          const size_t close = FindNoCase(html, std::string("</") + skipped, at + 1);
          at = close == std::string_view::npos ? html.size() : close;
          break;
        }
      }
      const size_t end = html.find('>', at);
      at = end == std::string_view::npos ? html.size() : end + 1;
      text += kTagMark;
      continue;
    }
    if (c == '&' && DecodeEntity(html, at, text)) continue;
    text += c;
    ++at;
  }
}

// ---- words ----------------------------------------------------------------------------

// The next code point of valid UTF-8 at text[at]; `at` moves past it.
// False for a byte that starts no valid sequence.
bool NextCodePoint(std::string_view text, size_t& at, uint32_t& cp) {
  const auto b = static_cast<unsigned char>(text[at]);
  int more = 0;
  if (b < 0x80) {
    cp = b;
  } else if ((b & 0xE0) == 0xC0) {
    cp = b & 0x1F, more = 1;
  } else if ((b & 0xF0) == 0xE0) {
    cp = b & 0x0F, more = 2;
  } else if ((b & 0xF8) == 0xF0) {
    cp = b & 0x07, more = 3;
  } else {
    return false;
  }
  if (more > 0 && at + static_cast<size_t>(more) >= text.size()) return false;
  for (int i = 1; i <= more; ++i) {
    const auto next = static_cast<unsigned char>(text[at + static_cast<size_t>(i)]);
    if ((next & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (next & 0x3F);
  }
  at += static_cast<size_t>(more) + 1;
  return true;
}

bool IsCjk(uint32_t cp) {
  return (cp >= 0x3040 && cp <= 0x30FF) || (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) ||
         (cp >= 0xAC00 && cp <= 0xD7AF) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFF66 && cp <= 0xFF9F);
}

// A letter as a reader sees one: ASCII letters, and the non-ASCII
// characters outside the punctuation, symbol and space blocks.
bool IsLetter(uint32_t cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
  if (cp < 0xC0 || cp == 0xD7 || cp == 0xF7) return false;
  if (cp >= 0x2000 && cp <= 0x2BFF) return false;  // punctuation, symbols, arrows, shapes
  if (cp >= 0x3000 && cp <= 0x303F) return false;  // CJK punctuation
  if (cp >= 0xE000 && cp <= 0xF8FF) return false;  // private use
  if (cp >= 0xFE00 && cp <= 0xFE4F) return false;  // variation selectors, CJK compatibility forms
  if (cp >= 0xFF00 && cp <= 0xFF20) return false;  // full-width punctuation
  if (cp == 0xFEFF || cp >= 0x1F000) return false;  // byte-order mark, emoji
  return true;
}

bool IsOperatorWord(std::string_view word) {
  std::string lower(word);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower == "and" || lower == "or" || lower == "not" || lower == "near";
}

// Characters of the query language: a run holding one is not typed as it
// stands (grouping, quoting, wildcards, nearness).
bool HasQuerySyntax(std::string_view word) { return word.find_first_of("()\"*?^") != std::string_view::npos; }

// Calls take(word) for each word of the visible text a user would copy: a
// blank-separated run, punctuation around it taken off, glued runs
// (std::set::erase, ISO/IEC, syslogd.conf, a path) whole, with at least one
// letter and 3 to 30 characters; not a query operator and without the query
// language's own characters (those are counted by the rules the README
// states, not here).
template <class Take>
void ForEachWord(std::string_view text, Take take) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  const auto edge = [](char c) { return c == kTagMark || (std::ispunct(static_cast<unsigned char>(c)) != 0); };
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && blank(text[at])) ++at;
    size_t end = at;
    while (end < text.size() && !blank(text[end])) ++end;
    size_t first = at, last = end;
    at = end;
    while (first < last && edge(text[first])) ++first;
    while (last > first && edge(text[last - 1])) --last;
    const std::string_view word = text.substr(first, last - first);
    if (word.size() < 3 || word.find(kTagMark) != std::string_view::npos ||
        word.find(kUnknownMark) != std::string_view::npos || HasQuerySyntax(word)) {
      continue;
    }
    size_t p = 0, characters = 0, letters = 0;
    bool ok = true;
    while (ok && p < word.size()) {
      uint32_t cp = 0;
      ok = NextCodePoint(word, p, cp) && cp >= 0x21 && cp != 0xA0;
      letters += ok && IsLetter(cp) ? 1 : 0;
      ++characters;
    }
    if (ok && letters >= 1 && characters >= 3 && characters <= 30 && !IsOperatorWord(word)) take(word);
  }
}

// Why a query cannot find a word, by the stated limits; 0 when none applies.
enum Limit { kNoLimit, kTooLong, kCjkRun };
Limit LimitOf(std::string_view word) {
  if (word.size() > kLongestQueryWord) return kTooLong;
  for (size_t p = 0; p < word.size();) {
    uint32_t cp = 0;
    if (!NextCodePoint(word, p, cp)) break;
    if (IsCjk(cp)) return kCjkRun;
  }
  return kNoLimit;
}

std::string FoldAscii(std::string_view word) {
  std::string folded(word);
  std::transform(folded.begin(), folded.end(), folded.begin(), [](unsigned char c) { return std::tolower(c); });
  return folded;
}

struct Sample {
  std::string word;
  size_t page;  // index into the page list
};

struct PageScan {
  std::vector<std::string> titles;       // per page
  std::vector<uint64_t> wordCounts;      // eligible words per page
  std::vector<Sample> everyWord;         // drawn from all words
  std::vector<Sample> distinctWords;     // drawn from the distinct words
  size_t distinct = 0;
  uint64_t words = 0;
};

// Reads every page twice: counts and the distinct words (each keeping one of
// its pages, drawn fairly), then the drawn occurrences.
PageScan ScanPages(const std::string& folder, const std::vector<std::string>& pages, size_t samples, uint64_t seed) {
  PageScan scan;
  std::mt19937_64 draw(seed);
  struct Seen {
    uint32_t count = 0;
    uint32_t page = 0;
    std::string form;
  };
  std::unordered_map<std::string, Seen> distinct;
  std::string title, text;
  for (size_t i = 0; i < pages.size(); ++i) {
    VisibleText(ReadText(folder + "/" + pages[i]), title, text);
    scan.titles.push_back(title);
    uint64_t count = 0;
    ForEachWord(text, [&](std::string_view word) {
      ++count;
      Seen& seen = distinct[FoldAscii(word)];
      if (++seen.count == 1 || draw() % seen.count == 0) {
        seen.page = static_cast<uint32_t>(i);
        seen.form.assign(word);
      }
    });
    scan.wordCounts.push_back(count);
    scan.words += count;
  }
  scan.distinct = distinct.size();

  // Distinct words: a fair draw without repeats, in a fixed order.
  std::vector<std::string> keys;
  keys.reserve(distinct.size());
  for (const auto& entry : distinct) keys.push_back(entry.first);
  std::sort(keys.begin(), keys.end());
  std::shuffle(keys.begin(), keys.end(), draw);
  for (size_t k = 0; k < keys.size() && k < samples; ++k) {
    const Seen& seen = distinct[keys[k]];
    scan.distinctWords.push_back({seen.form, seen.page});
  }

  // Occurrences: positions in the whole text, drawn with repeats.
  if (scan.words == 0) return scan;
  std::vector<uint64_t> positions;
  for (size_t k = 0; k < samples; ++k) positions.push_back(draw() % scan.words);
  std::sort(positions.begin(), positions.end());
  uint64_t before = 0;
  size_t next = 0;
  for (size_t i = 0; i < pages.size() && next < positions.size(); ++i) {
    const uint64_t end = before + scan.wordCounts[i];
    if (positions[next] < end) {
      VisibleText(ReadText(folder + "/" + pages[i]), title, text);
      uint64_t n = before;
      ForEachWord(text, [&](std::string_view word) {
        while (next < positions.size() && positions[next] == n) {
          scan.everyWord.push_back({std::string(word), i});
          ++next;
        }
        ++n;
      });
    }
    before = end;
  }
  return scan;
}

// ---- the query port -------------------------------------------------------------------

struct ResultItem {
  int position = 0;
  std::string title;
};

struct ResultPage {
  bool answered = false;  // a result page (or "No matches found")
  int count = 0;
  int resNo = 0;
  std::vector<ResultItem> items;
};

int NumberAfter(const std::string& text, const std::string& key, size_t from) {
  const size_t at = text.find(key, from);
  return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + key.size());
}

ResultPage ReadResultPage(const std::string& answer) {
  ResultPage page;
  if (answer.find("No matches found") != std::string::npos) {
    page.answered = true;
    return page;
  }
  const size_t caption = answer.find(" Matching item");
  if (caption == std::string::npos) return page;
  size_t digits = caption;
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(answer[digits - 1]))) --digits;
  page.count = std::atoi(answer.c_str() + digits);
  page.answered = true;
  for (size_t at = answer.find("qtype=3&"); at != std::string::npos; at = answer.find("qtype=3&", at + 1)) {
    const size_t linkEnd = answer.find("\">", at);
    if (linkEnd == std::string::npos) break;
    const std::string link = answer.substr(at, linkEnd - at);
    ResultItem item;
    item.position = NumberAfter(link, "&docNo=", 0);
    page.resNo = NumberAfter(link, "&resNo=", 0);
    const size_t close = answer.find("</A>", linkEnd);
    if (close == std::string::npos) break;
    item.title = answer.substr(linkEnd + 2, close - linkEnd - 2);
    page.items.push_back(item);
  }
  return page;
}

// Letters and digits of a title, ASCII folded, entities decoded: titles of
// the list and of the page compare alike however blanks (a no-break space
// or a blank) and entities were written.
std::string TitleKey(const std::string& title) {
  const std::string text = DecodeText(title);
  std::string key;
  for (size_t at = 0; at < text.size();) {
    const size_t begin = at;
    uint32_t cp = 0;
    if (!NextCodePoint(text, at, cp)) {
      ++at;
      continue;
    }
    if (cp < 0x80 ? std::isalnum(static_cast<int>(cp)) != 0 : IsLetter(cp)) {
      for (size_t b = begin; b < at; ++b) key += static_cast<char>(std::tolower(static_cast<unsigned char>(text[b])));
    }
  }
  return key;
}

std::string PercentDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

struct Searcher {
  uint16_t port = 0;
  std::string project;
  std::string lastProblem;
  std::unordered_map<std::string, int> walk;  // page -> number in walk order

  std::string Ask(const std::string& request) { return vorn_test::Exchange(port, request); }

  // The address the document at `position` of stored list `resNo` is shown
  // from (the BASE the highlighted document starts with).
  std::string AddressOf(int resNo, int position) {
    const std::string answer = Ask("3\n" + project + "\n" + std::to_string(resNo) + "\n0\n1\n" +
                                   std::to_string(kPageItems) + "\n" + std::to_string(position) + "\n");
    const size_t base = answer.find("<BASE HREF=\"");
    if (base == std::string::npos) return {};
    const size_t end = answer.find('"', base + 12);
    return PercentDecode(DecodeText(answer.substr(base + 12, end - base - 12)));
  }

  // The document's number in the indexer's walk order (the order of the
  // "File" lines of the project log, which is the order of text numbers and
  // so of every result list); -1 when it is not known.
  int WalkNumberOf(const std::string& address) const {
    const std::string prefix = "/docs/";
    if (address.compare(0, prefix.size(), prefix) != 0) return -1;
    const auto found = walk.find(address.substr(prefix.size()));
    return found == walk.end() ? -1 : found->second;
  }

  // Whether a search for `word` lists the document of `page` (its path
  // below the documents folder, its title as the page writes it). The list
  // is in walk order: the documents whose titles are the page's title are
  // searched by halves (all documents when no title is the page's), each
  // step opening one document for the address it is shown from.
  bool FoundOnPage(const std::string& word, const std::string& page, const std::string& title) {
    const auto target = walk.find(page);
    if (target == walk.end()) return false;  // the indexer never took the page
    std::string answer = Ask("1\n" + project + "\n0\n0\n1\n" + std::to_string(kPageItems) + "\n0\n" + word + "\n");
    ResultPage first = ReadResultPage(answer);
    if (!first.answered) {
      lastProblem = answer.substr(0, 200);
      return false;
    }
    if (first.count == 0) return false;
    std::vector<ResultItem> items = first.items;
    const int pages = (first.count + kPageItems - 1) / kPageItems;
    for (int p = 1; p < pages; ++p) {
      const ResultPage more = ReadResultPage(Ask("4\n" + project + "\n" + std::to_string(first.resNo) + "\n" +
                                                 std::to_string(p) + "\n1\n" + std::to_string(kPageItems) + "\n"));
      items.insert(items.end(), more.items.begin(), more.items.end());
    }
    const std::string key = TitleKey(title.empty() ? "(No title)" : title);
    std::vector<int> positions;
    for (const ResultItem& item : items) {
      if (TitleKey(item.title) == key) positions.push_back(item.position);
    }
    if (positions.empty()) {
      for (int p = 0; p < first.count; ++p) positions.push_back(p);
    }
    std::sort(positions.begin(), positions.end());
    size_t low = 0, high = positions.size();
    int opened = 0;
    while (low < high) {
      const size_t middle = low + (high - low) / 2;
      const int number = WalkNumberOf(AddressOf(first.resNo, positions[middle]));
      ++opened;
      if (number < 0) break;
      if (number == target->second) return true;
      if (number < target->second) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    if (std::getenv("VORN_CAPACITY_TRACE") != nullptr)
      std::printf("      %s: %d found, %zu with the title '%s', %d opened: not %s\n", word.c_str(), first.count,
                  positions.size(), title.c_str(), opened, page.c_str());
    return false;
  }
};

// The walk order of the run: "<n>: File <path>" lines of the project log.
std::unordered_map<std::string, int> ReadWalkOrder(const std::string& log, const std::string& folder) {
  std::unordered_map<std::string, int> walk;
  std::istringstream lines(log);
  const std::string prefix = folder + "/";
  int order = 0;
  for (std::string line; std::getline(lines, line);) {
    const size_t file = line.find(": File ");
    if (file == std::string::npos || line.find_first_not_of(" 0123456789") != file) continue;
    std::string path = line.substr(file + 7);
    if (path.compare(0, prefix.size(), prefix) == 0) path = path.substr(prefix.size());
    walk.emplace(path, order++);
  }
  return walk;
}

struct SampleResult {
  size_t asked = 0;
  size_t found = 0;
  size_t tooLong = 0, tooLongFound = 0;
  size_t cjk = 0, cjkFound = 0;
  std::vector<std::string> missed;  // the first few words not found
};

SampleResult AskSample(Searcher& searcher, const std::vector<Sample>& sample, const std::vector<std::string>& pages,
                       const std::vector<std::string>& titles) {
  SampleResult result;
  for (const Sample& s : sample) {
    const bool found = searcher.FoundOnPage(s.word, pages[s.page], titles[s.page]);
    switch (LimitOf(s.word)) {
      case kTooLong:
        ++result.tooLong;
        result.tooLongFound += found ? 1 : 0;
        break;
      case kCjkRun:
        ++result.cjk;
        result.cjkFound += found ? 1 : 0;
        break;
      case kNoLimit:
        ++result.asked;
        if (found) {
          ++result.found;
        } else if (result.missed.size() < 12) {
          result.missed.push_back(s.word + " (" + pages[s.page] + ")");
        }
        break;
    }
  }
  return result;
}

// ---- one collection -------------------------------------------------------------------

struct Row {
  std::string name;
  double megabytes = 0;
  size_t pages = 0;
  bool indexed = false;
  std::string failure;
  std::string shortFailure;  // for the table
  double seconds = 0;
  double peakMB = 0;
  std::string texts, unique;  // the textbase report's figures
  std::string wordsLeftOut = "0", expressionsLeftOut = "0";
  std::string summary;        // the log's line on what was left out
  std::string leftOutByPages;  // the list of left-out words, by page count
  size_t distinctOnPages = 0;
  SampleResult every, distinct;
  std::string load;
};

// The figure after `label` on its line of the log, as written.
std::string FigureAfter(const std::string& log, const std::string& label) {
  const size_t at = log.find(label);
  if (at == std::string::npos) return "?";
  size_t p = at + label.size();
  while (p < log.size() && log[p] == ' ') ++p;
  size_t end = p;
  while (end < log.size() && (std::isdigit(static_cast<unsigned char>(log[end])) || log[end] == ',')) ++end;
  return log.substr(p, end - p);
}

std::string LineWith(const std::string& log, const std::string& what) {
  const size_t at = log.find(what);
  if (at == std::string::npos) return {};
  const size_t begin = log.rfind('\n', at);
  const size_t end = log.find('\n', at);
  return log.substr(begin == std::string::npos ? 0 : begin + 1, end == std::string::npos ? std::string::npos
                                                                                      : end - (begin + 1));
}

// "<n> words and <m> section expressions were left out" of the summary.
void ReadLeftOut(const std::string& line, Row& row) {
  const size_t words = line.find(" words and ");
  const size_t expressions = line.find(" section expressions were left out");
  if (words == std::string::npos || expressions == std::string::npos) return;
  size_t p = words;
  while (p > 0 && std::isdigit(static_cast<unsigned char>(line[p - 1]))) --p;
  row.wordsLeftOut = line.substr(p, words - p);
  const size_t m = words + std::strlen(" words and ");
  row.expressionsLeftOut = line.substr(m, expressions - m);
}

// The textbase's list of left-out words below `folder`, counted by the
// number of pages each was met on; "" without a list.
std::string LeftOutByPages(const std::string& folder) {
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    const std::string path = it->path().string();
    if (path.size() < std::strlen(vorn::format::kLeftOutListPath) ||
        path.compare(path.size() - std::strlen(vorn::format::kLeftOutListPath), std::string::npos,
                     vorn::format::kLeftOutListPath) != 0) {
      continue;
    }
    const std::optional<vorn::format::LeftOutList> list = vorn::format::DecodeLeftOutList(ReadText(path));
    if (!list) return "(unreadable list)";
    std::map<uint32_t, size_t> byPages;
    for (const auto& entry : list->entries) ++byPages[std::min<uint32_t>(entry.pages, 3)];
    std::string text = std::to_string(list->total) + " words (listed " + std::to_string(list->entries.size()) + "):";
    for (const auto& [pages, count] : byPages) {
      text += " " + std::to_string(count) + (pages >= 3 ? " on 3 or more pages" : pages == 1 ? " on 1 page" : " on 2 pages") + ";";
    }
    if (!list->entries.empty()) {
      text += " most: \"" + list->entries.front().word + "\" (" + std::to_string(list->entries.front().pages) + " pages)";
    }
    return text;
  }
  return {};
}

class Bench {
 public:
  Bench(std::string dir, size_t samples, uint64_t seed, uint32_t threads)
      : m_dir(std::move(dir)), m_samples(samples), m_seed(seed), m_threads(threads) {}

  Row Run(const Collection& collection, const std::string& project) {
    Row row;
    row.name = collection.name;
    uint64_t bytes = 0;
    const std::vector<std::string> pages = ListPages(collection.folder, bytes);
    row.megabytes = bytes / 1e6;
    row.pages = pages.size();
    std::printf("== %s: %zu pages, %.1f MB in %s\n", row.name.c_str(), row.pages, row.megabytes,
                collection.folder.c_str());
    std::fflush(stdout);

    const std::string where = m_dir + "/" + project;
    fs::create_directories(where + "/db");
    fs::create_directories(where + "/tmp");
    fs::create_directories(where + "/html");
    fs::create_directories(where + "/log");
    const std::string registry = where + "/registry.reg";
    m_env = {"VORN_REGISTRY=" + registry};
    const uint16_t queryPort = vorn_test::FreeLoopbackPort();
    const uint16_t adminPort = vorn_test::FreeLoopbackPort();
    const std::string cfg = MakeProject(where, project, collection.folder, queryPort, adminPort, row);
    if (cfg.empty()) return row;

    const std::string log = where + "/db/" + project + "/" + project + ".log";
    Index(cfg, log, row);
    row.load = LoadAverage();
    std::printf("   indexing: %s in %.1f s, peak %.0f MB; texts %s, unique values %s; left out: %s words, %s "
                "expressions   (load %s)\n",
                row.indexed ? "installed" : "FAILED", row.seconds, row.peakMB, row.texts.c_str(), row.unique.c_str(),
                row.wordsLeftOut.c_str(), row.expressionsLeftOut.c_str(), row.load.c_str());
    if (!row.summary.empty()) std::printf("   log: %s\n", row.summary.c_str());
    row.leftOutByPages = LeftOutByPages(where + "/db");
    if (!row.leftOutByPages.empty()) std::printf("   left out, by pages: %s\n", row.leftOutByPages.c_str());
    if (!row.indexed) {
      std::printf("   log: %s\n", row.failure.c_str());
      return row;
    }
    std::fflush(stdout);

    const PageScan scan = ScanPages(collection.folder, pages, m_samples, m_seed);
    row.distinctOnPages = scan.distinct;
    std::printf("   visible text: %llu words a user would type, %zu distinct\n",
                static_cast<unsigned long long>(scan.words), scan.distinct);
    std::fflush(stdout);

    vorn_test::Child tarvind;
    const std::string bin = VORN_BIN_DIR;
    if (!tarvind.Start({bin + "/tarvind"}, {m_env[0], "VORN_TICK_SECONDS=1"}, where + "/log/tarvind.out")) {
      row.failure = "tarvind did not start";
      return row;
    }
    const std::string loaded = "Project '" + project + "' was successfully loaded";
    if (!vorn_test::WaitFor([&] { return ReadText(where + "/log/tarvind.txt").find(loaded) != std::string::npos ||
                                         !tarvind.Running(); },
                            std::chrono::minutes(10)) ||
        !tarvind.Running()) {
      row.failure = "tarvind did not load the project (see " + where + "/log)";
      std::printf("   %s\n", row.failure.c_str());
      return row;
    }
    Searcher searcher{queryPort, project, {}, ReadWalkOrder(ReadText(log), collection.folder)};
    const auto start = Clock::now();
    row.every = AskSample(searcher, scan.everyWord, pages, scan.titles);
    row.distinct = AskSample(searcher, scan.distinctWords, pages, scan.titles);
    const double asked = std::chrono::duration<double>(Clock::now() - start).count();
    for (const auto* result : {&row.every, &row.distinct}) {
      std::printf("   %s: %zu of %zu found on their page; over the limits: %zu longer than %zu bytes (%zu found), "
                  "%zu with CJK characters (%zu found)\n",
                  result == &row.every ? "all words     " : "distinct words", result->found, result->asked,
                  result->tooLong, kLongestQueryWord, result->tooLongFound, result->cjk, result->cjkFound);
      for (const std::string& missed : result->missed) std::printf("      not found: %s\n", missed.c_str());
    }
    if (!searcher.lastProblem.empty()) std::printf("   last answer that was no result page: %s\n",
                                                   searcher.lastProblem.c_str());
    std::printf("   %.1f s of searches   (load %s)\n", asked, LoadAverage().c_str());
    std::fflush(stdout);
    return row;
  }

 private:
  bool Tool(const std::vector<std::string>& args, std::string* output = nullptr) {
    std::vector<std::string> argv = {std::string(VORN_BIN_DIR) + "/vornproject"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string text;
    const int status = vorn_test::RunTool(argv, m_env, &text);
    if (output != nullptr) *output = text;
    if (status != 0) std::fprintf(stderr, "capacity_bench: vornproject %s: %s\n", args.front().c_str(), text.c_str());
    return status == 0;
  }

  // The settings store and the project, as scripts/demo.sh makes them; the
  // project's ".cfg", or "" when a step failed.
  std::string MakeProject(const std::string& where, const std::string& project, const std::string& docs,
                          uint16_t queryPort, uint16_t adminPort, Row& row) {
    const std::string source = VORN_SOURCE_DIR;
    const std::string bin = VORN_BIN_DIR;
    const std::vector<std::vector<std::string>> settings = {
        {"set", "Orvex Server", "hostname", "127.0.0.1"},
        {"set", "Orvex Server", "ListenAddress", "127.0.0.1"},
        {"set-number", "Orvex Server", "QueryPort", std::to_string(queryPort)},
        {"set-number", "Orvex Server", "AdminPort", std::to_string(adminPort)},
        {"set-number", "Orvex Server", "ShowDebugMessages", "0"},
        {"set-number", "Orvex Server", "MaxIndexingThreads", std::to_string(m_threads)},
        {"set", "Orvex Server", "DBRoot", where + "/db"},
        {"set", "Orvex Server", "TmpRoot", where + "/tmp"},
        {"set", "Orvex Server", "HTMLDir", where + "/html"},
        {"set", "Orvex Server", "HTMLRoot", ""},
        {"set", "Orvex Server", "CGIRoot", "/cgi-bin"},
        {"set", "Orvex Server", "Data", source + "/data/web"},
        {"set", "Orvex Server", "WebThemes", source + "/data/web/WebThemes"},
        {"set", "Orvex Server", "DefLang", "UTF-8"},
        {"set", "Orvex Info\\Log", "LogFilePath", where + "/log"},
        {"set-number", "Orvex Info\\Log", "Level", "1"},
        {"set", "Divezov Uzoro\\HTML", "Path", bin + "/libSorvel.so"},
        {"set", "Divezov Uzoro\\HTML", "Filters", "*.html;*.htm"},
        {"set", "Languages\\Default", "Path", source + "/data/languages/default.lng"},
        {"set", "Languages\\English", "Path", source + "/data/languages/default.lng"},
        {"set", "Languages\\UTF-8", "Path", source + "/data/languages/utf8.lng"},
    };
    for (const auto& setting : settings) {
      if (!Tool(setting)) {
        row.failure = "settings";
        return {};
      }
    }
    std::string cfg;
    if (!Tool({"create", where + "/db/" + project, project, docs, "--url", "/docs", "--language", "UTF-8"}, &cfg)) {
      row.failure = "vornproject create";
      return {};
    }
    while (!cfg.empty() && (cfg.back() == '\n' || cfg.back() == '\r')) cfg.pop_back();
    cfg = cfg.substr(cfg.rfind('\n') == std::string::npos ? 0 : cfg.rfind('\n') + 1);
    std::string written;
    if (!Tool({"form", cfg}, &written) || !Tool({"startup", "*" + cfg})) {
      row.failure = "vornproject form/startup";
      return {};
    }
    return cfg;
  }

  // DoIndexing in a child process: its wall time and peak memory.
  void Index(const std::string& cfg, const std::string& log, Row& row) {
    ::setenv("VORN_REGISTRY", m_env[0].substr(std::strlen("VORN_REGISTRY=")).c_str(), 1);
    std::fflush(stdout);
    const auto start = Clock::now();
    // A fresh process (this program again, its indexing mode), so that its
    // peak memory is the indexer's alone, not what this one has read.
    pid_t child = -1;
    std::vector<std::string> args = {"/proc/self/exe", kIndexingMode, cfg};
    std::vector<char*> argp;
    for (std::string& arg : args) argp.push_back(arg.data());
    argp.push_back(nullptr);
    if (::posix_spawn(&child, argp[0], nullptr, nullptr, argp.data(), environ) != 0) child = -1;
    int status = 0;
    rusage usage{};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child) {
      row.failure = "could not run the indexer";
      return;
    }
    row.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    row.peakMB = usage.ru_maxrss / 1024.0;
    row.indexed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const std::string text = ReadText(log);
    row.texts = FigureAfter(text, "Texts in textbase:");
    row.unique = FigureAfter(text, "Unique words:");
    row.summary = LineWith(text, "Overflow: addword_newword bucket is full.");
    ReadLeftOut(row.summary, row);
    if (!row.indexed) {
      const std::string stopped = LineWith(text, "The update stopped");
      if (!WIFEXITED(status)) {
        row.failure = "the indexer died (signal " + std::to_string(WTERMSIG(status)) + ")";
      } else if (WEXITSTATUS(status) == 2) {
        row.failure = "libindex.so not loaded";
      } else {
        row.failure = !stopped.empty() ? stopped : !row.summary.empty() ? row.summary : "DoIndexing failed; see " + log;
      }
    }
    // A run that stopped at the first full bucket counts nothing.
    if (!row.indexed && row.summary.find(" were left out") == std::string::npos)
      row.wordsLeftOut = row.expressionsLeftOut = "-";
    if (!row.indexed) {
      row.shortFailure = row.summary.empty() ? row.failure : "word tree bucket full";
      const std::string file = " indexing file ";
      if (const size_t at = row.failure.find(file); at != std::string::npos) {
        const size_t end = row.failure.find_first_of(";\n", at);
        const std::string path = row.failure.substr(at + file.size(), end - at - file.size());
        row.shortFailure += " at " + fs::path(path).filename().string();
      }
    }
  }

  std::string m_dir;
  size_t m_samples;
  uint64_t m_seed;
  uint32_t m_threads;
  std::vector<std::string> m_env;
};

std::string Percent(size_t found, size_t asked) {
  if (asked == 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %%", 100.0 * static_cast<double>(found) / static_cast<double>(asked));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], kIndexingMode) == 0) return RunDoIndexing(argv[2]);
  std::vector<std::string> wanted;
  for (int a = 1; a < argc; ++a) wanted.push_back(argv[a]);
  for (const std::string& what : wanted) {
    if (what == kAllInOne) break;
    g_allInOneParts.push_back(what);
  }
  if (wanted.empty()) {
    wanted = kCollections;
    wanted.push_back(kAllInOne);
  }
  const size_t samples = static_cast<size_t>(std::max(1L, std::atol(Env("VORN_CAPACITY_SAMPLES", "1000").c_str())));
  const uint64_t seed = std::strtoull(Env("VORN_CAPACITY_SEED", "35").c_str(), nullptr, 10);
  const auto threads = static_cast<uint32_t>(std::atol(Env("VORN_CAPACITY_THREADS", "4").c_str()));
  ::signal(SIGPIPE, SIG_IGN);

  std::string dir = Env("TMPDIR", "/tmp") + "/capacity-bench-XXXXXX";
  if (::mkdtemp(dir.data()) == nullptr) return 1;
  std::printf("capacity_bench: %zu words per sample, seed %llu, %u indexing threads, scratch %s\n\n", samples,
              static_cast<unsigned long long>(seed), threads, dir.c_str());
  Bench bench(dir, samples, seed, threads);
  std::vector<Row> rows;
  int number = 0;
  for (const std::string& what : wanted) {
    Collection collection;
    std::string problem;
    if (!FindCollection(what, collection, problem)) {
      std::fprintf(stderr, "capacity_bench: %s\n", problem.c_str());
      continue;
    }
    rows.push_back(bench.Run(collection, "c" + std::to_string(++number)));
    std::printf("\n");
  }

  std::printf("| collection | MB | pages | texts | index s | peak MB | unique values stored | words left out | "
              "expressions left out | all words found on their page | distinct words found on their page | "
              "over the limits (both samples) | load |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  bool ok = true;
  for (const Row& row : rows) {
    if (!row.indexed) {
      ok = false;
      std::printf("| %s | %.1f | %zu | - | %.1f | %.0f | - | %s | %s | update FAILED: %s | | | %s |\n",
                  row.name.c_str(), row.megabytes, row.pages, row.seconds, row.peakMB, row.wordsLeftOut.c_str(),
                  row.expressionsLeftOut.c_str(), row.shortFailure.c_str(), row.load.c_str());
      continue;
    }
    const size_t tooLong = row.every.tooLong + row.distinct.tooLong;
    const size_t cjk = row.every.cjk + row.distinct.cjk;
    const size_t limitedFound = row.every.tooLongFound + row.every.cjkFound + row.distinct.tooLongFound +
                                row.distinct.cjkFound;
    std::printf("| %s | %.1f | %zu | %s | %.1f | %.0f | %s | %s | %s | %s (%zu/%zu) | %s (%zu/%zu) | %zu long, %zu CJK "
                "(%zu found) | %s |\n%s",
                row.name.c_str(), row.megabytes, row.pages, row.texts.c_str(), row.seconds, row.peakMB,
                row.unique.c_str(), row.wordsLeftOut.c_str(), row.expressionsLeftOut.c_str(),
                Percent(row.every.found, row.every.asked).c_str(), row.every.found, row.every.asked,
                Percent(row.distinct.found, row.distinct.asked).c_str(), row.distinct.found, row.distinct.asked,
                tooLong, cjk, limitedFound, row.load.c_str(),
                row.leftOutByPages.empty() ? "" : ("|   left out, by pages: " + row.leftOutByPages + " |\n").c_str());
  }
  if (std::getenv("VORN_BENCH_KEEP") != nullptr) {
    std::printf("\nkept %s\n", dir.c_str());
  } else {
    std::error_code error;
    fs::remove_all(dir, error);
  }
  return ok ? 0 : 1;
}
