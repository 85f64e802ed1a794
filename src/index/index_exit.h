#pragma once
// How an indexing run ends: the run codes that the run control reports
// ("Indexing failed (error code %d): %s") and the exceptions that carry them up
// to it.
#include "index/textbase/messages.h"

namespace vorn::index {

// Thrown inside the indexer after a fatal message has been written; the run
// control turns it into its run code.
class CIndexExitException {
 public:
  explicit CIndexExitException(int code) : m_code(code) {}
  int GetCode() const { return m_code; }

 private:
  int m_code;
};

// Run codes.
inline constexpr int kRunCompleted = 0;       // all passes ran
inline constexpr int kRunFatal = 1;           // a fatal message was written
inline constexpr int kRunOutOfMemory = 2;     // an allocation failed
inline constexpr int kRunInternalError = 3;   // any other exception
inline constexpr int kRunHalted = 17;         // a pass returned failure ("Indexing halted.")
inline constexpr int kRunSorterPut = textbase::kRunCodeSorterPut;            // 43981
inline constexpr int kRunSorterDrain = textbase::kRunCodeSorterDrain;        // 56506
inline constexpr int kRunSorterCreate = textbase::kRunCodeSorterCreate;      // 65332
inline constexpr int kRunNoSorterMemory = textbase::kRunCodeNoSorterMemory;  // 65535
inline constexpr int kRunStopped = 100;       // the stop event was signalled

// What a run code means, for a failure report that has no message of its own.
inline const char* RunCodeText(int code) {
  switch (code) {
    case kRunFatal: return "a fatal error ended it";
    case kRunOutOfMemory: return "not enough memory";
    case kRunInternalError: return "an internal error";
    case kRunHalted: return "a pass failed";
    case kRunSorterPut: return "a sort file could not be written (the disk may be full)";
    case kRunSorterDrain: return "a sort file could not be read back";
    case kRunSorterCreate: return "a sort file could not be created";
    case kRunNoSorterMemory: return "not enough memory for sorting";
    default: return "an unknown failure";
  }
}

// Thrown by the stop check once "Indexing cancelled by user" is written: it
// unwinds the run to the run control, which releases everything it holds.
// Never thrown through a document handler's frames (see IndexingSession).
struct IndexingStopped {};

}  // namespace vorn::index
