#pragma once
// The peer of query_load_bench: SQLite's FTS5 in process (no socket), over
// the text of the same manual pages, built by the benchmark into a
// database file in its scratch folder. It answers the same kinds of
// searches: a word's ten best titles; the same with snippet() of the body;
// prefix terms (FTS5 has no other wildcards: a pattern is cut before its
// first wildcard); NEAR groups for the proximity terms. Only built when
// CMake finds SQLite (Debian's libsqlite3-dev).
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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

// Our query text as an FTS5 MATCH expression.
inline std::string MatchOf(std::string text) {
  const std::size_t mark = text.find("_&A&");
  if (mark != std::string::npos) text.resize(mark);
  const std::size_t wild = text.find_first_of("*?");
  if (wild != std::string::npos) {
    // FTS5 knows prefixes only.
    text.resize(wild);
    return text.empty() ? std::string("a*") : text + "*";
  }
  std::istringstream words(text);
  std::string first, op, second;
  words >> first >> op >> second;
  if (second.empty()) return first;
  int distance = 10;
  if (op.rfind("/w", 0) == 0) distance = std::max(1, std::atoi(op.c_str() + 2));
  return "NEAR(" + first + " " + second + ", " + std::to_string(distance) + ")";
}

// `count` searches of texts(i) from `clients` threads, each with its own
// read-only connection; with passages the body's snippet comes with each
// title. Searches per second, 0 on failure.
template <class Texts>
double Run(const std::string& path, const Texts& texts, bool passages, std::size_t count, int clients) {
  const char* sql = passages ? "SELECT title, snippet(pages, 1, '<b>', '</b>', '...', 24) FROM pages "
                               "WHERE pages MATCH ? ORDER BY rank LIMIT 10"
                             : "SELECT title FROM pages WHERE pages MATCH ? ORDER BY rank LIMIT 10";
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&] {
      sqlite3* db = nullptr;
      sqlite3_stmt* query = nullptr;
      if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK ||
          sqlite3_prepare_v2(db, sql, -1, &query, nullptr) != SQLITE_OK) {
        failed = true;
      }
      std::size_t bytes = 0;
      for (std::size_t i; !failed && (i = next.fetch_add(1)) < count;) {
        const std::string match = MatchOf(texts(i));
        sqlite3_bind_text(query, 1, match.c_str(), static_cast<int>(match.size()), SQLITE_TRANSIENT);
        int step;
        while ((step = sqlite3_step(query)) == SQLITE_ROW) {
          bytes += static_cast<std::size_t>(sqlite3_column_bytes(query, 0));
          if (passages) bytes += static_cast<std::size_t>(sqlite3_column_bytes(query, 1));
        }
        if (step != SQLITE_DONE) failed = true;
        sqlite3_reset(query);
      }
      sqlite3_finalize(query);
      sqlite3_close(db);
      if (bytes == 0 && !failed && count >= static_cast<std::size_t>(clients) * 4) {
        std::fprintf(stderr, "fts5: a client found nothing\n");
      }
    });
  }
  for (std::thread& t : threads) t.join();
  if (failed) return 0;
  return static_cast<double>(count) / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace fts5_peer
