#pragma once
// A document parsed ahead of the writer: every call its parser made on the
// indexing sink, in order, kept in one buffer and replayed into the
// IndexingSink when the document's turn comes, so the textbase and the log
// are what parsing in the writer itself would have made.
//
// What the parser gets back from the sink is made up while recording and
// put right on replay:
//   text numbers  the ones after the number the recording starts from; the
//                 writer replays only when that is the sink's last number
//                 (else it parses the document itself);
//   entry numbers stand-ins (kEntryStandIn + i), mapped to the numbers the
//                 sink gives on replay;
//   dictionary    records accepted (the path fits: the scan has checked
//                 it) and put on replay, in order, with the refusal message
//                 the parser would have sent when the put fails.
//
// Recording never throws into the parser: when the buffer cannot grow, the
// recording is marked failed, the parser is asked to stop, and the writer
// parses the document itself.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "index/sink_callbacks.h"

class CVornFileDict;
class VornParseFile;

namespace vorn::index {

class IndexingSink;

class DocumentRecording {
 public:
  static constexpr uint32_t kEntryStandIn = 0x80000000u;

  DocumentRecording() = default;
  DocumentRecording(const DocumentRecording&) = delete;
  DocumentRecording& operator=(const DocumentRecording&) = delete;

  // Points the parser's sink and dictionary at this recording for one
  // document: text numbers handed out follow `lastTextNumber`; once
  // `cancel` is set, the parser is asked to stop at its next call.
  void Start(VornIndexingWrapper& wrapper, CVornFileDict& dictionary, VornParseFile* parser, uint32_t lastTextNumber,
             const std::atomic<bool>* cancel);

  uint32_t LastTextNumber() const { return m_firstText; }
  bool Failed() const { return m_failed; }
  size_t Bytes() const { return m_events.size(); }

  // Makes the recorded calls on the sink, which must have handed out
  // exactly LastTextNumber() text numbers so far; stops after the first
  // failure the sink keeps.
  void Replay(IndexingSink& sink) const;

  // ---- The recording callbacks (index/sink_callbacks.h), and the
  // dictionary record a parser puts itself
  VORN_SINK_CALLBACK_METHODS
  int DocumentPath(char fileType, short numInText, const char* path);

 private:
  enum class Op : uint8_t;
  // Appends an event; false (and the recording failed) when it cannot.
  template <typename... Parts>
  bool Put(Op op, const Parts&... parts);
  void PutPart(uint32_t value);
  void PutPart(std::string_view bytes);
  void Fail();
  bool Cancelled();

  std::string m_events;
  uint32_t m_firstText = 0;
  uint32_t m_lastText = 0;
  uint32_t m_entries = 0;
  bool m_failed = false;
  VornParseFile* m_parser = nullptr;
  const std::atomic<bool>* m_cancel = nullptr;
};

}  // namespace vorn::index
