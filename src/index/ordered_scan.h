#pragma once
// The documents of one document type in walk order, indexed in that order
// by the run's thread (the writer) while parse threads work ahead of it.
//
// Each document's turn comes in the order it was added: its step runs
// (its "File" line, say), then it is indexed, either by replaying what a
// parse thread recorded (document_recording.h) or, when there is no such
// recording, by parsing it in the writer. The textbase and the project log
// are therefore the same whatever the number of threads.
//
// Parse threads get a document only when it is small enough
// (kParseAheadBytes) and only a few turns ahead (two per thread), so
// memory stays bounded; a larger one is parsed by the writer in its turn,
// and so is one whose turn comes before any parse thread has started it.
// Each job is told how many text numbers come before it, guessed as one
// per document (none for an empty one); when a document takes another
// count, the jobs after it are given again with the numbers put right.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/text/language_pack.h"

class VornParseFile;

namespace vorn::index {

class IndexingSession;

class IndexingSink;
class ParsePool;
struct ParseJob;

class OrderedScan {
 public:
  // Documents larger than this are parsed by the writer.
  static constexpr uint64_t kParseAheadBytes = 1u << 20;

  // `parser` is the writer's own, attached to the sink; `helpers` are the
  // parse threads' parsers (none: every document is parsed by the writer
  // in its turn, as it is added). All stay the caller's.
  OrderedScan(IndexingSession& session, IndexingSink& sink, VornParseFile* parser, VornLangPackPtr pack,
              const std::vector<VornParseFile*>& helpers);
  ~OrderedScan();
  OrderedScan(const OrderedScan&) = delete;
  OrderedScan& operator=(const OrderedScan&) = delete;

  // A turn with no document: `step` only.
  void AddStep(std::function<void()> step);
  // A document of `bytes` bytes; `step` runs in its turn before it is indexed.
  void AddDocument(const std::string& path, uint64_t bytes, std::function<void()> step);
  // Takes every turn still waiting.
  void Finish();

 private:
  struct Turn;
  void TakeTurnsWhileFull();
  void TakeTurn(Turn& turn);
  // Indexes the document; its parse result.
  int IndexDocument(Turn& turn);
  void Predict(Turn& turn);
  void GiveAgain();

  IndexingSession& m_session;
  IndexingSink& m_sink;
  VornParseFile* m_parser;
  VornLangPackPtr m_pack;
  std::unique_ptr<ParsePool> m_pool;
  size_t m_window = 1;
  std::deque<Turn> m_turns;
  // The text number expected after the last document added.
  uint32_t m_predicted = 0;
};

}  // namespace vorn::index
