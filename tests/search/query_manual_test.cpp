// Queries on a real documentation set, the PostgreSQL manual, indexed by the
// indexer plug-in through the HTML handler: every query finds the documents
// that a plain scan of the pages finds, and a page shown with highlighting
// marks exactly the hits.
//
// The reference scanner below reads the pages by the rules the handler and
// the indexer follow, not through any search code:
//   - markup: the text between tags is cut into runs; every start tag, and
//     every end tag but those of elements that close at once (br, hr, img,
//     meta, li, area, input), starts a new paragraph and sentence; comments
//     do not;
//   - <title> text is the Title field, text inside <body> the Body field;
//     both are also searched as the general field;
//   - entities stand for their character (&nbsp; is a blank);
//   - words: runs between white space (blank, tab, CR, LF, VT, FF, and the
//     no-break space C2 A0 of UTF-8 text); the word
//     is the run less the bytes before its first and after its last ASCII
//     letter or digit, with capitals made small; a run without a letter or
//     digit is no word; a run whose tail after its last letter or digit
//     holds '.', '!' or '?' ends a sentence (an end before the first word
//     of a text run counts as well, after the break that starts the run,
//     unless the run before ended with one);
//   - every word up to 256 bytes takes the next position (1 up, at most
//     65516 in a text, at most 10240 of one word);
//   - a run of punctuation inside a word that holds a bracket, '=', ',' or
//     ';' cuts it into pieces, each also a word, at the position the word
//     took (or the last one taken, for a word too long to take one);
//   - where a run ends without a blank at tags of inline elements and
//     comments and the text after them begins without one, the word the
//     page shows across them (and its pieces) is a word as well, when its
//     runs do not hold it as it stands: at the position of the last word
//     taken, in that word's sentence.
//
// The manual comes from VORN_PGDOC_DIR, else from the cache that
// scripts/fetch-pgdoc.sh fills (fetching it when missing); without it the
// tests are skipped with the reason.
#include "common/pgdoc.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "search/query/query_budget.h"
#include "search/query/query_hits.h"
#include "search/query/query_pattern.h"
#include "search/query/query_proximity.h"
#include "search/query_textbase_util.h"
#include "support/project/field_layout.h"
#include "support/handler/highlight_wrapper.h"
#include "support/text/html_entities.h"
#include "support/handler/parse_file.h"
#include "support/handler/parse_output.h"

namespace vorn::search::test::query_manual {
namespace {

using namespace vorn::query_test;
namespace fs = std::filesystem;

constexpr int kAll = 0, kTitle = 1, kBody = 2;
constexpr const char* kHitStart = "<EM class=\"hit\">";
constexpr const char* kHitEnd = "</EM>";

// ------------------------------------------------------ reference scanner

struct RefWord {
  std::string word;
  int field;          // kTitle, kBody, or -1 elsewhere
  uint32_t position;  // 0: none
  uint32_t sentence;
};

struct RefDoc {
  std::vector<RefWord> words;
  std::map<int, std::set<std::string>> byField;  // kTitle and kBody
  // The text runs of the Body field with words, as a quoted search matches
  // them: white space made one blank, capitals small, at most 16 blank-cut
  // pieces (longer runs are left out: no quoted search of this test is as
  // long).
  std::set<std::string> sections;
};

bool IsAsciiAlnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The pieces of a word that runs of punctuation holding a bracket, '=',
// ',' or ';' cut, each without punctuation at its edges; none when no such
// run stands inside the word.
std::vector<std::string> PiecesOf(const std::string& word) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < word.size()) {
    if (IsAsciiAlnum(static_cast<unsigned char>(word[i]))) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < word.size() && !IsAsciiAlnum(static_cast<unsigned char>(word[end]))) ++end;
    if (word.find_first_of("()[]{}=,;", i) < end) {
      pieces.push_back(word.substr(start, i - start));
      start = end;
    }
    i = end;
  }
  if (pieces.empty()) return pieces;
  pieces.push_back(word.substr(start));
  return pieces;
}

RefDoc ScanPage(const std::string& html) {
  static const std::set<std::string> closeAtOnce = {"?", "!doctype", "br", "hr", "img", "meta", "li", "area", "input"};
  const CVornEntity entities;
  RefDoc doc;
  int titleDepth = 0;
  int bodyDepth = 0;
  // Sentence numbers follow the text runs: a run that follows a break
  // starts a new sentence unless the run before ended one; inside a run
  // every sentence end counts for the words after it, also an end before
  // the run's first word. A run without words changes nothing.
  bool pendingBreak = false;
  bool lastEnded = false;
  uint32_t sentence = 0;
  uint32_t position = 0;
  std::map<std::string, int> perWord;
  uint32_t lastWordSentence = 0;  // the sentence of the last word taken
  auto text = [&](std::string run) {
    entities.DecodeAllEntities(run);
    // The no-break space of UTF-8 text is white space.
    for (std::size_t at = run.find("\xC2\xA0"); at != std::string::npos; at = run.find("\xC2\xA0", at)) run.replace(at, 2, " ");
    struct Token {
      std::string word;  // empty: no word
      bool endsSentence;
    };
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < run.size()) {
      while (i < run.size() && IsBlank(static_cast<unsigned char>(run[i]))) ++i;
      std::size_t end = i;
      while (end < run.size() && !IsBlank(static_cast<unsigned char>(run[end]))) ++end;
      if (end == i) break;
      const std::string token = run.substr(i, end - i);
      i = end;
      std::size_t first = 0;
      while (first < token.size() && !IsAsciiAlnum(static_cast<unsigned char>(token[first]))) ++first;
      std::size_t last = token.size();
      while (last > first && !IsAsciiAlnum(static_cast<unsigned char>(token[last - 1]))) --last;
      std::string word = token.substr(first, last - first);
      for (char& c : word) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
      // The tail after the last letter or digit; a run without one is all
      // tail.
      const std::size_t tail = first < last ? last : 0;
      tokens.push_back(Token{word, token.find_first_of(".!?", tail) != std::string::npos});
    }
    if (std::none_of(tokens.begin(), tokens.end(), [](const Token& t) { return !t.word.empty(); })) return;
    if (titleDepth == 0 && bodyDepth > 0) {
      std::string section;
      int pieces = 0;
      for (std::size_t at = 0; at < run.size();) {
        while (at < run.size() && IsBlank(static_cast<unsigned char>(run[at]))) ++at;
        std::size_t end = at;
        while (end < run.size() && !IsBlank(static_cast<unsigned char>(run[end]))) ++end;
        if (end == at) break;
        if (!section.empty()) section += ' ';
        section += run.substr(at, end - at);
        ++pieces;
        at = end;
      }
      for (char& c : section) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (pieces <= 16 && section.size() < 255) doc.sections.insert(section);
    }
    if (pendingBreak && !lastEnded) ++sentence;
    pendingBreak = false;
    lastEnded = false;
    const int field = titleDepth > 0 ? kTitle : bodyDepth > 0 ? kBody : -1;
    for (const Token& t : tokens) {
      if (!t.word.empty()) {
        uint32_t at = 0;
        if (t.word.size() <= 256) {
          ++position;
          if (position <= 65516 && ++perWord[t.word] <= 10240) at = position;
        }
        if (field > 0) doc.byField[field].insert(t.word);
        doc.words.push_back(RefWord{t.word, field, at, sentence});
        lastWordSentence = sentence;
        // Its pieces take the position of the last word that took one.
        for (const std::string& piece : PiecesOf(t.word)) {
          if (piece.size() > 256) continue;
          const uint32_t pieceAt = position <= 65516 && ++perWord[piece] <= 10240 ? position : 0;
          if (field > 0) doc.byField[field].insert(piece);
          doc.words.push_back(RefWord{piece, field, pieceAt, sentence});
        }
        lastEnded = false;
      }
      if (t.endsSentence) {
        ++sentence;
        lastEnded = true;
      }
    }
  };
  // A word the page shows as one across tags of inline elements and
  // comments: text runs that meet there without a blank.
  static const std::set<std::string> inlineNames = {
      "a",   "abbr", "acronym", "b",    "bdi",   "bdo",    "big",  "cite", "code", "data", "del",
      "dfn", "em",   "font",    "i",    "ins",   "kbd",    "mark", "nobr", "s",    "samp", "small",
      "span", "strike", "strong", "sub", "sup", "time", "tt",  "u",    "var",  "wbr"};
  // Where the inline tags and comments at `at` end; npos when other markup
  // comes first.
  const auto inlineEnd = [&](std::size_t at) {
    while (at < html.size() && html[at] == '<') {
      if (html.compare(at, 4, "<!--") == 0) {
        const std::size_t end = html.find("-->", at + 4);
        if (end == std::string::npos) return std::string::npos;
        at = end + 3;
        continue;
      }
      std::size_t nameEnd = at + 1 + (at + 1 < html.size() && html[at + 1] == '/' ? 1 : 0);
      const std::size_t nameStart = nameEnd;
      while (nameEnd < html.size() && IsAsciiAlnum(static_cast<unsigned char>(html[nameEnd]))) ++nameEnd;
      std::string name = html.substr(nameStart, nameEnd - nameStart);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const std::size_t end = html.find('>', at);
      if (!inlineNames.count(name) || end == std::string::npos) return std::string::npos;
      at = end + 1;
    }
    return at;
  };
  // The joined word found at the end of the last run, its runs apart.
  std::vector<std::string> joinedRuns;
  bool joinAhead = false;
  // The words of a text (and their pieces), as text() cuts them.
  const auto wordsOf = [&](std::string run, std::vector<std::string>& out) {
    entities.DecodeAllEntities(run);
    for (std::size_t at = run.find("\xC2\xA0"); at != std::string::npos; at = run.find("\xC2\xA0", at)) run.replace(at, 2, " ");
    std::size_t i = 0;
    while (i < run.size()) {
      while (i < run.size() && IsBlank(static_cast<unsigned char>(run[i]))) ++i;
      std::size_t end = i;
      while (end < run.size() && !IsBlank(static_cast<unsigned char>(run[end]))) ++end;
      std::size_t first = i;
      while (first < end && !IsAsciiAlnum(static_cast<unsigned char>(run[first]))) ++first;
      std::size_t last = end;
      while (last > first && !IsAsciiAlnum(static_cast<unsigned char>(run[last - 1]))) --last;
      i = end;
      std::string word = run.substr(first, last - first);
      for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (word.empty()) continue;
      out.push_back(word);
      for (const std::string& piece : PiecesOf(word)) out.push_back(piece);
    }
  };
  const auto joinedWords = [&]() {
    std::vector<std::string> known;
    std::string whole;
    for (const std::string& run : joinedRuns) {
      wordsOf(run, known);
      whole += run;
    }
    std::vector<std::string> all;
    wordsOf(whole, all);
    const int field = titleDepth > 0 ? kTitle : bodyDepth > 0 ? kBody : -1;
    std::set<std::string> sent;
    for (const std::string& word : all) {
      if (std::find(known.begin(), known.end(), word) != known.end() || !sent.insert(word).second) continue;
      if (word.size() > 256) continue;
      const uint32_t at = position <= 65516 && ++perWord[word] <= 10240 ? position : 0;
      if (field > 0) doc.byField[field].insert(word);
      doc.words.push_back(RefWord{word, field, at, lastWordSentence});
    }
  };
  const auto startJoin = [&](const std::string& run, std::size_t at) {
    const bool continues = joinAhead;
    joinAhead = false;
    if (continues && !joinedRuns.empty()) joinedWords();
    joinedRuns.clear();
    if (run.empty() || IsBlank(static_cast<unsigned char>(run.back()))) return;
    const std::size_t blank = run.find_last_of(" \t\n\v\f\r");
    joinedRuns.push_back(run.substr(blank == std::string::npos ? 0 : blank + 1));
    for (;;) {
      const std::size_t end = inlineEnd(at);
      if (end == std::string::npos || end >= html.size() || IsBlank(static_cast<unsigned char>(html[end]))) break;
      std::size_t stop = end;
      while (stop < html.size() && html[stop] != '<' && !IsBlank(static_cast<unsigned char>(html[stop]))) ++stop;
      joinedRuns.push_back(html.substr(end, stop - end));
      joinAhead = true;
      if (stop >= html.size() || html[stop] != '<') break;
      at = stop;
    }
    // A run inside such a word starts none of its own.
    if (!joinAhead || (continues && blank == std::string::npos)) joinedRuns.clear();
  };
  std::size_t i = 0;
  while (i < html.size()) {
    if (html[i] != '<') {
      const std::size_t next = html.find('<', i);
      std::string run = html.substr(i, next == std::string::npos ? std::string::npos : next - i);
      i = next == std::string::npos ? html.size() : next;
      startJoin(run, i);
      text(std::move(run));
      continue;
    }
    if (html.compare(i, 4, "<!--") == 0) {
      const std::size_t end = html.find("-->", i + 4);
      i = end == std::string::npos ? html.size() : end + 3;
      continue;
    }
    const std::size_t end = html.find('>', i);
    const std::string tag = html.substr(i + 1, (end == std::string::npos ? html.size() : end) - i - 1);
    i = end == std::string::npos ? html.size() : end + 1;
    const bool closing = !tag.empty() && tag[0] == '/';
    std::size_t nameStart = closing ? 1 : 0;
    std::size_t nameEnd = nameStart;
    while (nameEnd < tag.size() && !IsBlank(static_cast<unsigned char>(tag[nameEnd])) && tag[nameEnd] != '/') ++nameEnd;
    std::string name = tag.substr(nameStart, nameEnd - nameStart);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool selfClosed = !tag.empty() && tag.back() == '/';
    if (closing) {
      if (!closeAtOnce.count(name)) pendingBreak = true;
      if (name == "title" && titleDepth > 0) --titleDepth;
      if (name == "body" && bodyDepth > 0) --bodyDepth;
    } else {
      pendingBreak = true;
      if (!selfClosed && name == "title") ++titleDepth;
      if (!selfClosed && name == "body") ++bodyDepth;
    }
  }
  return doc;
}

// ------------------------------------------------------------------ tests

class QueryManualTest : public TextbaseSuiteTest<1> {
 protected:
  static void SetUpTestSuite() {
    s_manual = vorn_test::FindPgdoc(s_skip);
    if (s_manual.empty()) return;
    UseTestRegistry();
    s_dir = MakeTempFolder("query-manual");
    const std::string cfg = vorn_test::TestProject(s_dir, "QueryManual")
                                .IndexFolder(s_dir + "/index")
                                .CountDocumentTypes()
                                .DocumentType("HTML Files", "HTML",
                                              std::string("Highlight Start=") + kHitStart + "\nHighlight End=" +
                                                  kHitEnd + "\n")
                                .FieldTemplate("html.ftd")
                                .IndexerFiles()
                                .FileName("INIFile", "html.ini")
                                .FileName("IDXFile", "html.idx")
                                .TempFolder(s_dir + "/tmp")
                                .Documents("HTML Files", "*.html", {"D," + s_manual})
                                .Write();
    // The usual layout, with positions and wildcards in the Body field.
    CVornFileINI ini;
    AddGeneralSearchField(ini);
    AddSearchField(ini, "Title", {"*<title>"}, 0, kTitle, 0);
    AddSearchField(ini, "Body", {"*<body>*"}, FIELDRULE_PROXIMITY | FIELDRULE_WILDCARD, kBody, 0);
    ini.AddTitleItem(new VornTitleItem(kTitle, 0));
    ASSERT_TRUE(ini.Save(s_dir + "/html.ini") && ini.SaveFTD(0, s_dir + "/html.ftd", 1));
    ASSERT_EQ(RunIndexer(cfg), 1) << ReadFile(s_dir + "/proj.log");
    s_db = query_test::OpenDatabase(cfg, 1).release();
    ASSERT_NE(s_db, nullptr);
    for (const auto& [text, name] : DocumentNames(*s_db)) {
      s_reference[text] = ScanPage(ReadFile(s_manual + "/" + name));
      s_paths[text] = s_manual + "/" + name;
    }
  }
  void SetUp() override {
    if (s_manual.empty()) GTEST_SKIP() << "Skipped: " << s_skip;
    TextbaseSuiteTest::SetUp();
  }

  using Texts = std::set<uint32_t>;
  using DocTest = std::function<bool(const RefDoc&)>;

  // The documents a query finds through the search library.
  Texts Search(const std::string& query, int field) {
    auto tree = m_parser.Parse(query, field, 1);
    EXPECT_NE(tree, nullptr) << query << ": error " << m_parser.GetError();
    if (!tree) return {};
    tree->PrepareTerms();
    CVornResultList list(1);
    tree->GetResultList(list, CVornSearch::kKeepCached);
    const std::vector<uint32_t> texts = vorn::query_test::Texts(list);
    return Texts(texts.begin(), texts.end());
  }
  // The pages only one side finds, by name.
  static std::string Differences(const Texts& found, const Texts& expected) {
    std::string out;
    for (uint32_t text : found) {
      if (!expected.count(text)) out += "only found: " + s_paths[text] + "\n";
    }
    for (uint32_t text : expected) {
      if (!found.count(text)) out += "only expected: " + s_paths[text] + "\n";
    }
    return out;
  }
  // The documents the reference finds.
  static Texts Where(const DocTest& test) {
    Texts texts;
    for (const auto& [text, doc] : s_reference) {
      if (test(doc)) texts.insert(text);
    }
    return texts;
  }
  static DocTest Has(const std::string& word, int field) {
    return [word, field](const RefDoc& doc) {
      if (field == kAll) {
        for (int f : {kTitle, kBody}) {
          const auto found = doc.byField.find(f);
          if (found != doc.byField.end() && found->second.count(word)) return true;
        }
        return false;
      }
      const auto found = doc.byField.find(field);
      return found != doc.byField.end() && found->second.count(word) > 0;
    };
  }
  // A word of 1 to 20 bytes of the Body field that matches.
  static DocTest Matches(const std::string& pattern, int field = kBody) {
    return [pattern, field](const RefDoc& doc) {
      const auto found = doc.byField.find(field);
      if (found == doc.byField.end()) return false;
      for (const std::string& word : found->second) {
        if (word.size() <= 20 && VornPatternMatches(pattern, word)) return true;
      }
      return false;
    };
  }
  // Positions of words of one sentence: `words` in order (ordered) or in
  // any order, the span of their positions at most `distance` (adjacent:
  // each right after the one before). The words must all stand in the Body
  // field; the positions may lie in any field (a Body search reads the
  // positions of the words that the Body field hands on to the general
  // field, which carry no field of their own).
  static DocTest Near(std::vector<std::string> words, int distance, bool ordered, bool adjacent = false,
                      bool sentences = false) {
    return [words, distance, ordered, adjacent, sentences](const RefDoc& doc) {
      for (const std::string& w : words) {
        if (!Has(w, kBody)(doc)) return false;
      }
      std::vector<std::vector<const RefWord*>> at(words.size());
      for (const RefWord& r : doc.words) {
        if (r.position == 0) continue;
        for (std::size_t k = 0; k < words.size(); ++k) {
          if (r.word == words[k]) at[k].push_back(&r);
        }
      }
      const long d = adjacent ? static_cast<long>(words.size()) - 1
                              : std::max<long>(distance, static_cast<long>(words.size()) - 1);
      std::function<bool(std::size_t, long, long, long, uint32_t)> pick = [&](std::size_t k, long lo, long hi,
                                                                               long last, uint32_t sentence) {
        if (k == words.size()) return true;
        for (const RefWord* r : at[k]) {
          const long p = r->position;
          if (k > 0 && !sentences && r->sentence != sentence) continue;
          if (k > 0 && (ordered || adjacent) && p <= last) continue;
          if (k > 0 && adjacent && p != last + 1) continue;
          // The span in words, or in sentences.
          const long v = sentences ? static_cast<long>(r->sentence) : p;
          const long nlo = k == 0 ? v : std::min(lo, v), nhi = k == 0 ? v : std::max(hi, v);
          if (nhi - nlo > (sentences ? distance : d)) continue;
          if (pick(k + 1, nlo, nhi, p, r->sentence)) return true;
        }
        return false;
      };
      return pick(0, 0, 0, 0, 0);
    };
  }

  // Proximity of terms that may be wildcard patterns, as evaluation reads
  // it: a pattern stands for the words of 1 to 20 bytes that match it and
  // stand in the Body field of any page (the word table's words); a page
  // takes part when its Body field holds a word of every term, and then
  // every position of those words counts, in any field (as for Near). The
  // rules of distance are Near's; the same position may serve two terms of
  // an unordered search. The positions of each term are searched within
  // the window the distance leaves, so common words cost little.
  static DocTest NearTerms(const std::vector<std::string>& terms, int distance, bool ordered, bool adjacent = false,
                           bool sentences = false) {
    std::set<std::string> bodyWords;
    for (const auto& [text, doc] : s_reference) {
      const auto found = doc.byField.find(kBody);
      if (found != doc.byField.end()) bodyWords.insert(found->second.begin(), found->second.end());
    }
    auto words = std::make_shared<std::vector<std::set<std::string>>>();
    for (const std::string& term : terms) {
      std::set<std::string> matching;
      if (term.find_first_of("*?!") == std::string::npos) {
        matching.insert(term);
      } else {
        for (const std::string& w : bodyWords) {
          if (w.size() <= 20 && VornPatternMatches(term, w)) matching.insert(w);
        }
      }
      words->push_back(std::move(matching));
    }
    const long n = static_cast<long>(terms.size());
    const long d = adjacent ? n - 1 : std::max<long>(distance, n - 1);
    return [words, n, d, distance, ordered, adjacent, sentences](const RefDoc& doc) {
      const auto body = doc.byField.find(kBody);
      if (body == doc.byField.end()) return false;
      for (const std::set<std::string>& term : *words) {
        const auto inTerm = [&](const std::string& w) { return term.count(w) > 0; };
        if (std::none_of(body->second.begin(), body->second.end(), inTerm)) return false;
      }
      // Each term's positions, ascending (so are their sentences).
      std::vector<std::vector<const RefWord*>> at(static_cast<std::size_t>(n));
      for (const RefWord& r : doc.words) {
        if (r.position == 0) continue;
        for (long k = 0; k < n; ++k) {
          if ((*words)[static_cast<std::size_t>(k)].count(r.word)) at[static_cast<std::size_t>(k)].push_back(&r);
        }
      }
      const long span = sentences ? distance : d;
      auto value = [sentences](const RefWord* r) {
        return sentences ? static_cast<long>(r->sentence) : static_cast<long>(r->position);
      };
      std::function<bool(long, long, long, long, uint32_t)> pick = [&](long k, long lo, long hi, long last,
                                                                       uint32_t sentence) {
        if (k == n) return true;
        const std::vector<const RefWord*>& candidates = at[static_cast<std::size_t>(k)];
        auto from = candidates.begin();
        if (k > 0) {
          from = std::lower_bound(candidates.begin(), candidates.end(), hi - span,
                                  [&](const RefWord* r, long v) { return value(r) < v; });
        }
        for (auto it = from; it != candidates.end(); ++it) {
          const RefWord* r = *it;
          const long v = value(r);
          if (k > 0 && v > lo + span) break;
          const long p = r->position;
          if (k > 0 && !sentences && r->sentence != sentence) continue;
          if (k > 0 && (ordered || adjacent) && p <= last) continue;
          if (k > 0 && adjacent && p != last + 1) continue;
          const long nlo = k == 0 ? v : std::min(lo, v), nhi = k == 0 ? v : std::max(hi, v);
          if (nhi - nlo > span) continue;
          if (pick(k + 1, nlo, nhi, p, r->sentence)) return true;
        }
        return false;
      };
      return pick(0, 0, 0, 0, 0);
    };
  }

  static std::string s_manual, s_skip;
  static std::map<uint32_t, RefDoc> s_reference;
  static std::map<uint32_t, std::string> s_paths;
  FixtureHost m_host;
  CVornParseSearch m_parser;
};

std::string QueryManualTest::s_manual, QueryManualTest::s_skip;
std::map<uint32_t, RefDoc> QueryManualTest::s_reference;
std::map<uint32_t, std::string> QueryManualTest::s_paths;

std::set<uint32_t> Both(const std::set<uint32_t>& a, const std::set<uint32_t>& b) {
  std::set<uint32_t> out;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
  return out;
}
std::set<uint32_t> Either(const std::set<uint32_t>& a, const std::set<uint32_t>& b) {
  std::set<uint32_t> out = a;
  out.insert(b.begin(), b.end());
  return out;
}
std::set<uint32_t> Without(const std::set<uint32_t>& a, const std::set<uint32_t>& b) {
  std::set<uint32_t> out;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
  return out;
}

// A quoted search matches a section whose text is the quoted text: a run
// of text between two tags. "<code>SELECT</code>," is the section
// "SELECT", the comma one of its own.
TEST_F(QueryManualTest, QuotedSectionsMatchWhatTheScanCuts) {
  for (const char* quoted : {"select", "create table", "vacuum full", "primary key", "pg_hba.conf", "insert",
                             "postgresql.conf", "null", "pg_dump", "foreign key"}) {
    SCOPED_TRACE(quoted);
    const std::string section = quoted;
    const Texts expected = Where([&](const RefDoc& doc) { return doc.sections.count(section) > 0; });
    EXPECT_FALSE(expected.empty());
    const Texts found = Search(std::string("\"") + quoted + "\"", kBody);
    EXPECT_EQ(found, expected) << Differences(found, expected);
  }
}

TEST_F(QueryManualTest, WordsAndOperatorsFindWhatTheScanFinds) {
  for (const char* word : {"vacuum", "autovacuum", "tablespace", "savepoint", "jsonb", "lateral", "trigger"}) {
    SCOPED_TRACE(word);
    const std::set<uint32_t> body = Where(Has(word, kBody));
    EXPECT_FALSE(body.empty());
    EXPECT_EQ(Search(word, kBody), body);
    EXPECT_EQ(Search(word, kTitle), Where(Has(word, kTitle)));
    EXPECT_EQ(Search(word, kAll), Where(Has(word, kAll)));
  }
  const auto body = [](const char* w) { return Where(Has(w, kBody)); };
  EXPECT_EQ(Search("vacuum analyze", kBody), Both(body("vacuum"), body("analyze")));
  EXPECT_EQ(Search("trigger OR rule", kBody), Either(body("trigger"), body("rule")));
  EXPECT_EQ(Search("index NOT btree", kBody), Without(body("index"), body("btree")));
  EXPECT_EQ(Search("vacuum OR analyze NOT full", kBody), Either(body("vacuum"), Without(body("analyze"), body("full"))));
  EXPECT_EQ(Search("(json OR jsonb) NOT xml", kBody), Without(Either(body("json"), body("jsonb")), body("xml")));
  EXPECT_EQ(Search("postgresql", kTitle), Where(Has("postgresql", kTitle)));
  EXPECT_TRUE(Search("zzyzzxqq", kBody).empty());
}

TEST_F(QueryManualTest, WildcardsFindWhatTheScanFinds) {
  // Patterns with a literal start are ranges of the sorted table words; the
  // others scan the word table: both must find the same words.
  struct Case {
    const char* pattern;
    int field;
  };
  const Case cases[] = {{"autovac*", kBody},  {"json*", kBody},       {"replicat*", kBody}, {"?sql", kBody},
                        {"savepoin!t", kBody}, {"tablespac?", kBody}, {"vacuu*", kBody},    {"*vacuum", kBody},
                        {"p*", kBody},         {"postgre*", kBody},   {"t?ble*", kBody},   {"wal!", kBody},
                        {"*ication", kBody},   {"*a", kBody},         {"?*tion", kBody}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    const std::set<uint32_t> expected = Where(Matches(c.pattern, c.field));
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(Search(c.pattern, c.field), expected);
  }
  // No word of the table is as long as the pattern needs.
  EXPECT_TRUE(Search("*abcdefghijklmnopqrstuvwxyz", kBody).empty());
}

TEST_F(QueryManualTest, ProximityFindsWhatTheScanFinds) {
  struct Case {
    const char* query;
    DocTest reference;
  };
  // Words next to each other, in order.
  const auto nextTo = [](std::vector<std::string> words) {
    return Near(words, static_cast<int>(words.size()) - 1, true, true);
  };
  const Case cases[] = {
      {"primary ^ key", nextTo({"primary", "key"})},
      {"foreign ^ key", nextTo({"foreign", "key"})},
      {"streaming ^ replication", nextTo({"streaming", "replication"})},
      {"create ^ unique ^ index", nextTo({"create", "unique", "index"})},
      {"vacuum /w3 full", Near({"vacuum", "full"}, 3, false)},
      {"primary /w+2 key", Near({"primary", "key"}, 2, true)},
      {"key /w-2 primary", Near({"primary", "key"}, 2, true)},
      {"|w4(create index concurrently)", Near({"create", "index", "concurrently"}, 4, false)},
      {"autovacuum near worker", Near({"autovacuum", "worker"}, 3, true)},
      {"vacuum /s1 analyze", Near({"vacuum", "analyze"}, 1, false, false, true)},
      {"checkpoint /s+2 wal", Near({"checkpoint", "wal"}, 2, true, false, true)},
      // Common words: many hits in most pages.
      {"the /s2 with", Near({"the", "with"}, 2, false, false, true)},
      {"the /w9 of /w9 a", Near({"the", "of", "a"}, 9, false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const std::set<uint32_t> expected = Where(c.reference);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(Search(c.query, kBody), expected);
  }
  // "pg" and "dump" are never next to each other in one sentence: pg_dump
  // is one word.
  EXPECT_TRUE(Where(nextTo({"pg", "dump"})).empty());
  EXPECT_TRUE(Search("pg ^ dump", kBody).empty());
}

// Searches of one-letter wildcard terms near each other, as readers of the
// manual type them: answered in full under the server's work budget, and
// finding what the scan finds.
TEST_F(QueryManualTest, BroadSearchesAreAnsweredWithinTheWorkBudget) {
  struct Case {
    const char* query;
    DocTest reference;
  };
  const Case cases[] = {
      {"t* /w1 t*", NearTerms({"t*", "t*"}, 1, false)},
      {"a* /w3 t*", NearTerms({"a*", "t*"}, 3, false)},
      {"t* ^ t*", NearTerms({"t*", "t*"}, 1, true, true)},
      {"t* /w2 s*", NearTerms({"t*", "s*"}, 2, false)},
      {"a* /w1 t*", NearTerms({"a*", "t*"}, 1, false)},
      {"s* /w5 s*", NearTerms({"s*", "s*"}, 5, false)},
      {"c* /w1 t*", NearTerms({"c*", "t*"}, 1, false)},
      {"t* /w+2 s*", NearTerms({"t*", "s*"}, 2, true)},
      {"p* /s1 t*", NearTerms({"p*", "t*"}, 1, false, false, true)},
      {"the /w2 of*", NearTerms({"the", "of*"}, 2, false)},
      {"*ion /w2 *ing", NearTerms({"*ion", "*ing"}, 2, false)},
      {"s* ^ t* ^ a*", NearTerms({"s*", "t*", "a*"}, 2, true, true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    auto tree = m_parser.Parse(c.query, kBody, 1);
    ASSERT_NE(tree, nullptr) << m_parser.GetError();
    // The default counts; time is not what this test is about (a sanitizer
    // build under load may take longer than the server's limit of it).
    QueryWorkBudget budget(QueryWorkBudget::kDefaultExpansions, QueryWorkBudget::kDefaultPositions,
                           std::chrono::minutes(10));
    CVornResultList list(1);
    {
      QueryWorkScope scope(budget);
      tree->PrepareTerms();
      tree->GetResultList(list, CVornSearch::kKeep);
    }
    EXPECT_FALSE(budget.Exceeded()) << budget.GetPositions() << " positions";
    const std::vector<uint32_t> found = vorn::query_test::Texts(list);
    const std::set<uint32_t> expected = Where(c.reference);
    EXPECT_GT(expected.size(), 100u);
    EXPECT_EQ(Texts(found.begin(), found.end()), expected) << Differences(Texts(found.begin(), found.end()), expected);
  }
}

// Searches that are truly too large are refused before they read a single
// position, naming what ran out and the term that asked for it: more
// expansions than a search may take, or more positions than it may read
// and compare.
TEST_F(QueryManualTest, TooLargeSearchesAreRefusedBeforeTheyRead) {
  using Limit = QueryWorkBudget::Limit;
  std::string tChain = "t*";
  for (int i = 1; i < 16; ++i) tChain += " /w1 t*";
  struct Case {
    std::string query;
    Limit limit;
    const char* term;
  };
  const Case cases[] = {
      {"* /s2 * /s2 * /s2 *", Limit::kExpansions, "*"},
      {"?* /p1 ?* /p1 ?*", Limit::kExpansions, "?*"},
      {tChain, Limit::kPositions, "t*"},
      // Nested: the outer search asks for all of its terms at once.
      {"(t* /w1 t* /w1 t* /w1 t*) /s1 (t* /w1 t* /w1 t* /w1 t*) /s1 (t* /w1 t* /w1 t* /w1 t*) /s1 "
       "(t* /w1 t* /w1 t* /w1 t*)",
       Limit::kPositions, "t*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    auto tree = m_parser.Parse(c.query, kBody, 1);
    ASSERT_NE(tree, nullptr) << m_parser.GetError();
    QueryWorkBudget budget;
    {
      QueryWorkScope scope(budget);
      tree->PrepareTerms();
      CVornResultList list(1);
      tree->GetResultList(list, CVornSearch::kKeep);
    }
    EXPECT_TRUE(budget.Exceeded());
    EXPECT_EQ(budget.GetLimit(), c.limit);
    EXPECT_EQ(budget.GetTerm(), c.term);
    EXPECT_EQ(budget.GetPositions(), 0u);
    if (c.limit == Limit::kPositions) {
      EXPECT_GT(budget.GetWanted(), budget.GetPositionLimit());
    }
  }
}

TEST_F(QueryManualTest, AShownPageMarksExactlyTheHits) {
  uint32_t text = 0;
  for (const auto& [t, path] : s_paths) {
    if (fs::path(path).filename() == "sql-vacuum.html") text = t;
  }
  ASSERT_NE(text, 0u);
  const RefDoc& doc = s_reference[text];
  auto tree = m_parser.Parse("vacuum /w3 full OR autovac* OR \"analyze\"", kBody, 1);
  ASSERT_NE(tree, nullptr);
  tree->PrepareTerms();
  CVornResultList found(1);
  tree->GetResultList(found, CVornSearch::kKeep);
  ASSERT_TRUE(found.Test(text));

  // The reference's hits in the Body field: vacuum and full of one sentence
  // within 3 words, every word of autovac*, and the phrase "analyze" (a
  // section that holds only that word) once.
  std::set<uint32_t> expected;
  std::vector<const RefWord*> body;
  for (const RefWord& r : doc.words) {
    if (r.field == kBody && r.position != 0) body.push_back(&r);
  }
  for (const RefWord* a : body) {
    if (a->word.rfind("autovac", 0) == 0) expected.insert(a->position);
    if (a->word != "vacuum") continue;
    for (const RefWord* b : body) {
      if (b->word == "full" && b->sentence == a->sentence &&
          std::labs(static_cast<long>(b->position) - static_cast<long>(a->position)) <= 3) {
        expected.insert(a->position);
        expected.insert(b->position);
      }
    }
  }

  const int type = s_db->GetDocumentFileType(text);
  VornParseFile* parser = s_db->GetParser(type);
  ASSERT_NE(parser, nullptr);
  MarkRecorder recorder(*tree);
  VornHighlightWrapper request;
  request.SetSearch(&recorder);
  request.SetURL("http://localhost/docs/");
  parser->SetHighlightWrapper(&request);
  ASSERT_EQ(parser->ParseFile(s_paths[text]), 1);
  const std::string out = parser->GetOutput()->GetOutputBuffer();
  parser->SetHighlightWrapper(nullptr);
  s_db->ReleaseParser(type, parser);

  // The phrase is marked where a Body section is that one word.
  std::set<uint32_t> marked(recorder.Marked().begin(), recorder.Marked().end());
  std::set<uint32_t> phrase = Without(marked, expected);
  EXPECT_LE(phrase.size(), 1u);
  for (uint32_t p : phrase) {
    const auto it = std::find_if(doc.words.begin(), doc.words.end(), [p](const RefWord& r) { return r.position == p; });
    ASSERT_NE(it, doc.words.end());
    EXPECT_EQ(it->word, "analyze");
  }
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(Without(marked, phrase), expected);

  // The page marks the same words, in order.
  std::vector<std::string> shown;
  for (std::size_t at = out.find(kHitStart); at != std::string::npos; at = out.find(kHitStart, at)) {
    at += std::string(kHitStart).size();
    const std::size_t end = out.find(kHitEnd, at);
    ASSERT_NE(end, std::string::npos);
    const RefDoc run = ScanPage("<body>" + out.substr(at, end - at));
    for (const RefWord& r : run.words) shown.push_back(r.word);
  }
  std::vector<std::string> hits;
  for (const RefWord& r : doc.words) {
    if (marked.count(r.position)) hits.push_back(r.word);
  }
  EXPECT_EQ(shown, hits);
  EXPECT_EQ(request.GetHighlightNumber() > 0, true);
}

// A hit list past its window of hits in memory spills to files: broad
// proximity searches read the same hits, and find the same pages, as with a
// window that holds every hit, and as with a small one that moves all the
// time.
TEST_F(QueryManualTest, HitListsPastTheirWindowGiveTheSameAnswer) {
  struct Answer {
    std::vector<VornHit> hits;
    std::size_t termHits = 0;
    Texts texts;
  };
  auto answer = [this](const std::string& query, uint32_t span) {
    CVornLocationList::SetWindowSpan(span);
    Answer out;
    auto tree = m_parser.Parse(query, kBody, 1);
    auto* node = dynamic_cast<CVornSearchProximity*>(tree.get());
    EXPECT_NE(node, nullptr) << query;
    if (node == nullptr) return out;
    tree->PrepareTerms();
    CVornResultList documents(1);
    node->GetDocuments(documents, CVornSearch::kKeep);
    // The positions of the first term, and the spans of the search.
    CVornLocationList hits;
    static_cast<CVornSearchProxPossible*>(node->GetTerm(0))->ReadHits(hits, node->GetRule().unit, documents);
    out.termHits = hits.GetCount();
    CVornLocationList spans;
    node->ReadHits(spans, node->GetRule().unit, documents);
    for (const CVornLocationList* list : {&hits, &spans}) {
      EXPECT_EQ(list->IsSpilled(), list->GetCount() > span - 1) << query;
      for (std::size_t i = 0; i < list->GetCount(); ++i) out.hits.push_back(*list->GetAt(i));
    }
    out.texts = Search(query, kBody);
    return out;
  };
  struct RestoreSpan {
    ~RestoreSpan() { CVornLocationList::SetWindowSpan(CVornLocationList::kWindowSpan); }
  } restore;
  std::size_t largest = 0;
  for (const char* query : {"the /w9 of", "t* /w1 t*", "*e* /w2 t*"}) {
    SCOPED_TRACE(query);
    const Answer whole = answer(query, 1u << 30);
    largest = std::max(largest, whole.termHits);
    for (uint32_t span : {CVornLocationList::kWindowSpan, 5000u}) {
      const Answer spilled = answer(query, span);
      EXPECT_EQ(spilled.texts, whole.texts) << span;
      ASSERT_EQ(spilled.hits.size(), whole.hits.size()) << span;
      EXPECT_TRUE(std::equal(spilled.hits.begin(), spilled.hits.end(), whole.hits.begin(),
                             [](const VornHit& a, const VornHit& b) {
                               return a.SameHit(b) && a.sentenceStart == b.sentenceStart &&
                                      a.sentenceEnd == b.sentenceEnd;
                             }))
          << span;
    }
  }
  EXPECT_GT(largest, std::size_t{CVornLocationList::kWindowSpan}) << "a search passes the window";
}

}  // namespace
}  // namespace vorn::search::test::query_manual
