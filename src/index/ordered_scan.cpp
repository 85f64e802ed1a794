#include "index/ordered_scan.h"

#include <utility>

#include "index/indexing_session.h"
#include "index/indexing_sink.h"
#include "index/parse_pool.h"
#include "index/textbase/messages.h"
#include "support/handler/parse_file.h"

namespace vorn::index {

using textbase::Format;
using textbase::kLevelError;
using textbase::kLevelFatal;

struct OrderedScan::Turn {
  std::function<void()> step;
  bool document = false;
  std::string path;
  uint64_t bytes = 0;
  // The text numbers expected before and after the document.
  uint32_t lastBefore = 0;
  uint32_t lastAfter = 0;
  // Null: the writer parses the document.
  std::shared_ptr<ParseJob> job;
};

OrderedScan::OrderedScan(IndexingSession& session, IndexingSink& sink, VornParseFile* parser, VornLangPackPtr pack,
                         const std::vector<VornParseFile*>& helpers)
    : m_session(session), m_sink(sink), m_parser(parser), m_pack(std::move(pack)) {
  m_predicted = m_sink.LastTextNumber();
  if (!helpers.empty()) {
    m_pool = std::make_unique<ParsePool>(helpers);
    m_window = 2 * helpers.size();
  }
}

OrderedScan::~OrderedScan() {
  // A scan that ends early (a stop, a limit of the textbase) leaves the
  // documents parsed ahead unwanted: their parsers stop at their next call.
  for (Turn& turn : m_turns) {
    if (turn.job) turn.job->cancelled = true;
  }
}

void OrderedScan::AddStep(std::function<void()> step) {
  Turn turn;
  turn.step = std::move(step);
  m_turns.push_back(std::move(turn));
  TakeTurnsWhileFull();
}

void OrderedScan::AddDocument(const std::string& path, uint64_t bytes, std::function<void()> step) {
  Turn turn;
  turn.step = std::move(step);
  turn.document = true;
  turn.path = path;
  turn.bytes = bytes;
  Predict(turn);
  m_turns.push_back(std::move(turn));
  TakeTurnsWhileFull();
}

void OrderedScan::Finish() {
  while (!m_turns.empty()) {
    TakeTurn(m_turns.front());
    m_turns.pop_front();
  }
}

void OrderedScan::TakeTurnsWhileFull() {
  while (m_turns.size() >= m_window) {
    TakeTurn(m_turns.front());
    m_turns.pop_front();
  }
}

void OrderedScan::Predict(Turn& turn) {
  turn.lastBefore = m_predicted;
  // An empty file is read without a document start.
  if (turn.bytes > 0) ++m_predicted;
  turn.lastAfter = m_predicted;
  if (turn.job) turn.job->cancelled = true;
  turn.job = nullptr;
  if (m_pool && turn.bytes <= kParseAheadBytes) {
    turn.job = std::make_shared<ParseJob>(turn.path, turn.lastBefore);
    m_pool->Submit(turn.job);
  }
}

void OrderedScan::GiveAgain() {
  m_predicted = m_sink.LastTextNumber();
  for (Turn& turn : m_turns) {
    if (turn.document) Predict(turn);
  }
}

void OrderedScan::TakeTurn(Turn& turn) {
  if (turn.step) turn.step();
  if (!turn.document) return;
  const int parsed = IndexDocument(turn);
  if (!parsed) m_session.WriteMessage(kLevelError, Format("Error parsing file: %s\n", turn.path.c_str()));
  // The jobs after this one were told the wrong numbers.
  if (m_sink.LastTextNumber() != turn.lastAfter) GiveAgain();
}

int OrderedScan::IndexDocument(Turn& turn) {
  int parsed = 0;
  if (turn.job) {
    // On a busy machine a thread may not have come to it yet: parsing it
    // here is sooner than waiting.
    if (m_pool->TakeBack(turn.job)) {
      turn.job = nullptr;
    } else {
      m_pool->Wait(turn.job);
    }
  }
  const bool replay = turn.job && !turn.job->recording.Failed() &&
                      turn.job->recording.LastTextNumber() == m_sink.LastTextNumber();
  if (replay) {
    m_sink.BeginDocumentFile(nullptr, m_pack);
    turn.job->recording.Replay(m_sink);
    parsed = turn.job->parsed;
  } else {
    m_sink.BeginDocumentFile(m_parser, m_pack);
    try {
      parsed = m_parser->ParseFile(turn.path);
    } catch (...) {
      // A handler that throws fails only its document.
      parsed = 0;
    }
  }
  turn.job = nullptr;
  try {
    m_sink.EndDocumentFile();
  } catch (const vorn::textbase::DiskWriteFailed&) {
    throw;  // its message names the disk; the document is not at fault
  } catch (const vorn::textbase::TextbaseFatal&) {
    // A fatal condition (a write that failed, a hard limit of the format)
    // stops the whole update; the message before this one says which.
    m_session.WriteMessage(kLevelFatal, Format("The update stopped while indexing file %s.\n", turn.path.c_str()),
                           true);
    throw;
  }
  return parsed;
}

}  // namespace vorn::index
