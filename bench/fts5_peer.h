#pragma once
// The peer of query_load_bench: SQLite's FTS5 in process (no socket), over
// the text of the same manual pages, built by the benchmark into a
// database file in its scratch folder. It answers the same kinds of
// searches that FTS5 answers the same way as ours (MatchOf): the ten best
// titles of a query, or the same with snippet() of the body, ten a page as
// the benchmark asks ours. Only built when CMake finds SQLite (Debian's
// libsqlite3-dev).
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fts5_peer {

// A page's text: tags left out, the title apart; entities stay as written
// (both sides see the same words, which is all the comparison needs).
inline void SplitPage(const std::string& html, std::string& title, std::string& body) {
  title.clear();
  body.clear();
  body.reserve(html.size() / 2);
  bool inTag = false;
  for (char c : html) {
    if (c == '<') {
      inTag = true;
      body += ' ';
    } else if (c == '>') {
      inTag = false;
    } else if (!inTag) {
      body += c;
    }
  }
  const std::size_t open = html.find("<title>");
  const std::size_t close = html.find("</title>");
  if (open != std::string::npos && close != std::string::npos && close > open) title = html.substr(open + 7, close - open - 7);
}

// Builds the FTS5 database of the manual's pages at path; false on failure.
inline bool Build(const std::string& manual, const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
  bool ok = sqlite3_exec(db, "CREATE VIRTUAL TABLE pages USING fts5(title, body); BEGIN;", nullptr, nullptr, nullptr) ==
            SQLITE_OK;
  sqlite3_stmt* insert = nullptr;
  ok = ok && sqlite3_prepare_v2(db, "INSERT INTO pages(title, body) VALUES(?, ?)", -1, &insert, nullptr) == SQLITE_OK;
  std::string title, body;
  for (const auto& entry : std::filesystem::directory_iterator(manual)) {
    if (!ok || entry.path().extension() != ".html") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    SplitPage(text.str(), title, body);
    sqlite3_bind_text(insert, 1, title.c_str(), static_cast<int>(title.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, body.c_str(), static_cast<int>(body.size()), SQLITE_TRANSIENT);
    ok = sqlite3_step(insert) == SQLITE_DONE;
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  ok = ok && sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

// Our query text as the FTS5 MATCH expression that asks the same: a word;
// words side by side (both ask for all of them); a phrase `a ^ b` as
// "a b"; `a /wN b` (both within a span of N words) as NEAR(a b, N-1), at
// most N-1 words between; a wildcard with a literal start and one trailing
// `*` as an FTS5 prefix. Empty for what FTS5 does not answer the same way
// (other wildcards, the ordered `near`, sentences and paragraphs), so that
// a benchmark compares only like with like. FTS5's NEAR does not keep
// to one sentence as ours does.
inline std::string MatchOf(std::string text) {
  const std::size_t mark = text.find("_&A&");
  if (mark != std::string::npos) text.resize(mark);
  std::istringstream in(text);
  std::vector<std::string> tokens;
  for (std::string token; in >> token;) tokens.push_back(token);
  const auto plain = [](const std::string& word) {
    return !word.empty() && std::all_of(word.begin(), word.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
  };
  if (tokens.size() == 1 && tokens[0].size() > 1 && tokens[0].back() == '*' &&
      plain(tokens[0].substr(0, tokens[0].size() - 1))) {
    return tokens[0];
  }
  if (tokens.size() == 3 && plain(tokens[0]) && plain(tokens[2])) {
    if (tokens[1] == "^") return "\"" + tokens[0] + " " + tokens[2] + "\"";
    const int span = tokens[1].rfind("/w", 0) == 0 && tokens[1].size() > 2 && plain(tokens[1].substr(2))
                         ? std::atoi(tokens[1].c_str() + 2)
                         : 0;
    if (span >= 1) return "NEAR(" + tokens[0] + " " + tokens[2] + ", " + std::to_string(span - 1) + ")";
  }
  if (tokens.empty() || !std::all_of(tokens.begin(), tokens.end(), plain)) return "";
  std::string words = tokens[0];
  for (std::size_t t = 1; t < tokens.size(); ++t) words += " " + tokens[t];
  return words;
}

// The number of pages FTS5 finds for our query text, -1 on failure.
inline long Matches(const std::string& path, const std::string& text) {
  sqlite3* db = nullptr;
  sqlite3_stmt* query = nullptr;
  long found = -1;
  const std::string match = MatchOf(text);
  if (!match.empty() && sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "SELECT count(*) FROM pages WHERE pages MATCH ?", -1, &query, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(query, 1, match.c_str(), static_cast<int>(match.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(query) == SQLITE_ROW) found = sqlite3_column_int(query, 0);
  }
  sqlite3_finalize(query);
  sqlite3_close(db);
  return found;
}

// One read-only connection a client, opened once and kept, with both
// statements prepared, as our server keeps its textbase open and its
// caches warm from one search to the next.
class Clients {
 public:
  Clients(const std::string& path, int clients) : m_clients(static_cast<std::size_t>(clients)) {
    for (Client& c : m_clients) {
      m_ok = m_ok && sqlite3_open_v2(path.c_str(), &c.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) ==
                         SQLITE_OK &&
             sqlite3_prepare_v2(c.db, "SELECT title FROM pages WHERE pages MATCH ? ORDER BY rank LIMIT 10", -1,
                                &c.titles, nullptr) == SQLITE_OK &&
             sqlite3_prepare_v2(c.db,
                                "SELECT title, snippet(pages, 1, '<b>', '</b>', '...', 24) FROM pages "
                                "WHERE pages MATCH ? ORDER BY rank LIMIT 10",
                                -1, &c.passages, nullptr) == SQLITE_OK;
    }
  }
  ~Clients() {
    for (Client& c : m_clients) {
      sqlite3_finalize(c.titles);
      sqlite3_finalize(c.passages);
      sqlite3_close(c.db);
    }
  }
  Clients(const Clients&) = delete;
  Clients& operator=(const Clients&) = delete;

  bool Ok() const { return m_ok; }

  // `count` searches of texts(i), a thread a client; with passages the
  // body's snippet comes with each title. Searches per second, 0 on
  // failure.
  template <class Texts>
  double Run(const Texts& texts, bool passages, std::size_t count) {
    if (!m_ok) return 0;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (Client& c : m_clients) {
      threads.emplace_back([&, query = passages ? c.passages : c.titles] {
        std::size_t bytes = 0;
        for (std::size_t i; !failed && (i = next.fetch_add(1)) < count;) {
          const std::string match = MatchOf(texts(i));
          if (match.empty()) {
            std::fprintf(stderr, "fts5: no MATCH expression asks the same as \"%s\"\n", texts(i).c_str());
            failed = true;
            break;
          }
          sqlite3_bind_text(query, 1, match.c_str(), static_cast<int>(match.size()), SQLITE_TRANSIENT);
          int step;
          while ((step = sqlite3_step(query)) == SQLITE_ROW) {
            bytes += static_cast<std::size_t>(sqlite3_column_bytes(query, 0));
            if (passages) bytes += static_cast<std::size_t>(sqlite3_column_bytes(query, 1));
          }
          if (step != SQLITE_DONE) failed = true;
          sqlite3_reset(query);
        }
        if (bytes == 0 && !failed && count >= m_clients.size() * 4) std::fprintf(stderr, "fts5: a client found nothing\n");
      });
    }
    for (std::thread& t : threads) t.join();
    if (failed) return 0;
    return static_cast<double>(count) /
           std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

 private:
  struct Client {
    sqlite3* db = nullptr;
    sqlite3_stmt* titles = nullptr;
    sqlite3_stmt* passages = nullptr;
  };
  std::vector<Client> m_clients;
  bool m_ok = true;
};

}  // namespace fts5_peer
