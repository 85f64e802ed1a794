/*
 * Runs one thread per parser, each taking jobs from a shared queue and parsing them into the job's
 * own recording. One lock guards the queue and the started and done flags, while the parse itself
 * runs outside it. A submitted job ends either taken back by the writer before a thread starts it,
 * or marked done by a thread, even when cancelled.
 */
#include "index/parse_pool.h"

#include "interfaces/indexing_wrapper.h"
#include "support/handler/parse_file.h"
#include "support/project/doc_dictionary.h"

namespace vorn::index {

ParsePool::ParsePool(const std::vector<VornParseFile*>& parsers) {
  m_threads.reserve(parsers.size());
  try {
    for (VornParseFile* parser : parsers) m_threads.emplace_back([this, parser] { Run(parser); });
  } catch (...) {
    // The destructor does not run when a constructor throws, and destroying a joinable thread
    // would end the process.
    Stop();
    throw;
  }
}

ParsePool::~ParsePool() { Stop(); }

void ParsePool::Stop() {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_ending = true;
    // Cancelled jobs stay queued: the threads still pop them and mark them done without parsing.
    for (const auto& job : m_queue) job->cancelled = true;
  }
  m_work.notify_all();
  for (std::thread& thread : m_threads) {
    if (thread.joinable()) thread.join();
  }
  m_threads.clear();
}

void ParsePool::Submit(std::shared_ptr<ParseJob> job) {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_queue.push_back(std::move(job));
  }
  m_work.notify_one();
}

bool ParsePool::TakeBack(const std::shared_ptr<ParseJob>& job) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (job->started) return false;
  std::erase(m_queue, job);
  // Marked done as well, so a later Wait on this job returns at once.
  job->started = job->done = true;
  return true;
}

void ParsePool::Wait(const std::shared_ptr<ParseJob>& job) {
  std::unique_lock<std::mutex> hold(m_lock);
  m_done.wait(hold, [&] { return job->done; });
}

void ParsePool::Run(VornParseFile* parser) {
  // The thread's own sink and dictionary: both only record.
  VornIndexingWrapper wrapper;
  CVornFileDict dictionary;
  parser->SetIndexingWrapper(&wrapper);
  for (;;) {
    std::shared_ptr<ParseJob> job;
    {
      std::unique_lock<std::mutex> hold(m_lock);
      m_work.wait(hold, [&] { return m_ending || !m_queue.empty(); });
      // Reached with an empty queue just when the pool is ending; jobs still queued are taken
      // first.
      if (m_queue.empty()) break;
      job = std::move(m_queue.front());
      m_queue.pop_front();
      // Set under the same lock as the pop, so TakeBack cannot claim a job that a thread has
      // taken.
      job->started = true;
    }
    if (!job->cancelled) {
      job->recording.Start(wrapper, dictionary, parser, job->lastTextNumber, &job->cancelled);
      try {
        job->parsed = parser->ParseFile(job->path);
      } catch (...) {
        // A handler that throws fails only its document.
        job->parsed = 0;
      }
    }
    {
      std::lock_guard<std::mutex> hold(m_lock);
      // Setting this under the lock also makes the recording and result visible to the thread in
      // Wait.
      job->done = true;
    }
    m_done.notify_all();
  }
  // The wrapper is local to this function, so the parser must let go of it before returning.
  parser->SetIndexingWrapper(nullptr);
}

}  // namespace vorn::index
