#pragma once
// The parse threads of the input scan: each has an index parser of its own
// (from the document type's handler) and turns the documents it is given
// into DocumentRecordings, which the writer replays in document order.
// Threads take jobs in the order they were given, so the writer, waiting
// for the oldest, waits the least.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "index/document_recording.h"

class VornParseFile;

namespace vorn::index {

// One document to parse ahead.
struct ParseJob {
  ParseJob(std::string documentPath, uint32_t lastText) : path(std::move(documentPath)), lastTextNumber(lastText) {}

  const std::string path;
  // The text numbers the parse takes follow this one.
  const uint32_t lastTextNumber;
  // Set by the writer when it no longer wants the result.
  std::atomic<bool> cancelled{false};
  // Written by the parse thread; read once the pool says the job is done.
  DocumentRecording recording;
  int parsed = 0;
  // Guarded by the pool's lock.
  bool started = false;
  bool done = false;
};

class ParsePool {
 public:
  // One thread per parser; the parsers stay the caller's, and must outlive
  // the pool. Each is attached to a sink of its thread while the pool runs.
  explicit ParsePool(const std::vector<VornParseFile*>& parsers);
  // Cancels the jobs still queued or running and joins the threads.
  ~ParsePool();
  ParsePool(const ParsePool&) = delete;
  ParsePool& operator=(const ParsePool&) = delete;

  void Submit(std::shared_ptr<ParseJob> job);
  // Takes back a job no thread has started (true): the caller parses it
  // itself rather than wait for a thread to come to it.
  bool TakeBack(const std::shared_ptr<ParseJob>& job);
  // Blocks until the job has been parsed (or dropped as cancelled).
  void Wait(const std::shared_ptr<ParseJob>& job);

 private:
  void Run(VornParseFile* parser);
  void Stop();

  std::mutex m_lock;
  std::condition_variable m_work;  // a job was queued, or the pool ends
  std::condition_variable m_done;  // a job was finished
  std::deque<std::shared_ptr<ParseJob>> m_queue;
  bool m_ending = false;
  std::vector<std::thread> m_threads;
};

}  // namespace vorn::index
