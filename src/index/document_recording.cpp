#include "index/document_recording.h"

#include <cstring>
#include <new>

#include "index/indexing_sink.h"
#include "index/sink_callbacks.h"
#include "interfaces/indexing_wrapper.h"
#include "support/handler/parse_file.h"
#include "support/project/doc_dictionary.h"

namespace vorn::index {

// Events carry no total length, so the parts listed here must be put and read in exactly this
// order and type; one mismatch shifts everything after it.
enum class DocumentRecording::Op : uint8_t {
  kMessage,            // level, text
  kNewTextNumber,      // mark
  kTextStart,          // text
  kFullListTextStart,  // number
  kWord,               // field, flags, text, repeat, word
  kTitle,              // text, bytes
  kTextBytes,          // bytes
  kEntry,              // entry
  kParagraphBreak,
  kSentenceBreak,
  kSortKey,     // text, keys
  kDocumentPath,  // file type, number in its file, path
};

namespace {

// Reads the events back in the order they were put.
class EventReader {
 public:
  // The reads check no bounds: they rely on the string holding only whole events, as Put leaves
  // it.
  explicit EventReader(std::string_view events) : m_events(events) {}
  bool AtEnd() const { return m_at >= m_events.size(); }
  uint8_t Byte() { return static_cast<uint8_t>(m_events[m_at++]); }
  uint32_t U32() {
    uint32_t value = 0;
    // Events are packed without padding, so a number may lie at an unaligned address; memcpy copes
    // with that.
    std::memcpy(&value, m_events.data() + m_at, sizeof value);
    m_at += sizeof value;
    return value;
  }
  // A piece as put: its length, its bytes and a NUL (so data() is a C string).
  std::string_view Bytes() {
    const uint32_t length = U32();
    const std::string_view bytes = m_events.substr(m_at, length);
    m_at += length + 1;
    return bytes;
  }

 private:
  std::string_view m_events;
  size_t m_at = 0;
};

}  // namespace

void DocumentRecording::Start(VornIndexingWrapper& wrapper, CVornFileDict& dictionary, VornParseFile* parser,
                              uint32_t lastTextNumber, const std::atomic<bool>* cancel) {
  m_events.clear();
  m_firstText = m_lastText = lastTextNumber;
  m_entries = 0;
  m_failed = false;
  m_parser = parser;
  m_cancel = cancel;

  BindSinkCallbacks(wrapper, this);
  wrapper.m_dictionary = &dictionary;
  wrapper.m_textNo = lastTextNumber;
  // The redirection and the sink callbacks are handed this object's address, so it must stay in
  // place while the parser runs.
  dictionary.RedirectPuts(
      [](void* c, char fileType, short numInText, const char* path) {
        return static_cast<DocumentRecording*>(c)->DocumentPath(fileType, numInText, path);
      },
      this);
}

// ---- Recording ------------------------------------------------------------------

void DocumentRecording::PutPart(uint32_t value) {
  char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  m_events.append(bytes, sizeof bytes);
}

// "ab" takes 7 bytes: 4 for the length, 2 for the text, 1 for the NUL. The length lets a piece
// contain NULs itself.
void DocumentRecording::PutPart(std::string_view bytes) {
  PutPart(static_cast<uint32_t>(bytes.size()));
  m_events.append(bytes);
  m_events += '\0';
}

// The fold writes the parts from left to right. Running out of memory may leave half an event
// behind; Fail then drops the whole string.
template <typename... Parts>
bool DocumentRecording::Put(Op op, const Parts&... parts) {
  if (m_failed || Cancelled()) return false;
  try {
    m_events += static_cast<char>(op);
    (PutPart(parts), ...);
    return true;
  } catch (const std::bad_alloc&) {
    Fail();
    return false;
  }
}

void DocumentRecording::Fail() {
  m_failed = true;
  // Swapping with an empty string releases the memory, which clear() need not do.
  std::string().swap(m_events);
  if (m_parser) m_parser->StopParsing("the document is parsed again");
}

bool DocumentRecording::Cancelled() {
  // Relaxed order is enough: only the flag's own value matters here. Once m_failed is set, Put
  // returns before asking again, so the parser is stopped only once from here.
  if (m_cancel == nullptr || !m_cancel->load(std::memory_order_relaxed)) return false;
  // The recording is thrown away: the parser need not go on.
  m_failed = true;
  if (m_parser) m_parser->StopParsing("the document is no longer wanted");
  return true;
}

void DocumentRecording::ReportMessage(const char* text, uint32_t level) {
  Put(Op::kMessage, level, std::string_view(text ? text : ""));
}

// Answers without the sink: if Start was given 41, the first new text is 42, the next 43. The
// count rises even when Put refuses the event.
uint32_t DocumentRecording::NewTextNumber(uint16_t mark) {
  Put(Op::kNewTextNumber, uint32_t{mark});
  // The sink hands out counter + 1 (0 only for the end mark, which no
  // parser sends).
  return mark == 0xFFFF ? 0 : ++m_lastText;
}

void DocumentRecording::SelectTextFile(uint32_t text) { Put(Op::kTextStart, text); }

void DocumentRecording::MarkTextStart(uint32_t number) { Put(Op::kFullListTextStart, number); }

void DocumentRecording::IndexFieldValue(const char* word, int field, uint32_t flags, uint32_t text, int repeat) {
  if (word == nullptr) return;  // the sink ignores it
  // The signed values survive the trip through uint32_t: a repeat of -1 is stored as 0xFFFFFFFF
  // and cast back to -1 in Replay.
  Put(Op::kWord, static_cast<uint32_t>(field), flags, text, static_cast<uint32_t>(repeat), std::string_view(word));
}

void DocumentRecording::AddTextHeader(const char* bytes, int length, uint32_t text) {
  const std::string_view title = bytes != nullptr && length > 0 ? std::string_view(bytes, length) : std::string_view();
  Put(Op::kTitle, text, title);
}

void DocumentRecording::WriteTextBytes(const char* bytes, uint32_t length) {
  Put(Op::kTextBytes, bytes != nullptr ? std::string_view(bytes, length) : std::string_view());
}

uint32_t DocumentRecording::AddRecordKey(const char* entry) {
  Put(Op::kEntry, std::string_view(entry ? entry : ""));
  // The third entry of a document gets kEntryStandIn + 2; the offset is its position in the
  // entries vector of Replay.
  return kEntryStandIn + m_entries++;
}

void DocumentRecording::MarkParagraphBreak() { Put(Op::kParagraphBreak); }

void DocumentRecording::MarkSentenceBreak() { Put(Op::kSentenceBreak); }

void DocumentRecording::AddSortKey(uint32_t text, const char* keys) {
  Put(Op::kSortKey, text, std::string_view(keys ? keys : ""));
}

int DocumentRecording::DocumentPath(char fileType, short numInText, const char* path) {
  Put(Op::kDocumentPath, static_cast<uint32_t>(static_cast<uint8_t>(fileType)),
      static_cast<uint32_t>(static_cast<uint16_t>(numInText)), std::string_view(path));
  // Answers 1 even if the event was refused; the failure is kept in m_failed.
  return 1;
}

// ---- Replay ---------------------------------------------------------------------

void DocumentRecording::Replay(IndexingSink& sink) const {
  std::vector<uint32_t> entries;
  entries.reserve(m_entries);
  auto number = [&entries](uint32_t value) {
    if (value < kEntryStandIn || value - kEntryStandIn >= entries.size()) return value;
    return entries[value - kEntryStandIn];
  };
  EventReader in(m_events);
  while (!in.AtEnd()) {
    switch (static_cast<Op>(in.Byte())) {
      case Op::kMessage: {
        // Read into a local first: the evaluation order of call arguments is unspecified, so two
        // reads within one call could swap.
        const uint32_t level = in.U32();
        sink.ReportMessage(in.Bytes().data(), level);
        break;
      }
      case Op::kNewTextNumber:
        // The sink's answer is dropped: later events already hold the predicted numbers, so its
        // counter must stand where Start was told when the replay begins.
        sink.NewTextNumber(static_cast<uint16_t>(in.U32()));
        break;
      case Op::kTextStart:
        sink.SelectTextFile(number(in.U32()));
        break;
      case Op::kFullListTextStart:
        sink.MarkTextStart(number(in.U32()));
        break;
      case Op::kWord: {
        const int field = static_cast<int>(in.U32());
        const uint32_t flags = in.U32();
        const uint32_t text = number(in.U32());
        const int repeat = static_cast<int>(in.U32());
        sink.IndexFieldValue(in.Bytes().data(), field, flags, text, repeat);
        break;
      }
      case Op::kTitle: {
        const uint32_t text = number(in.U32());
        const std::string_view title = in.Bytes();
        sink.AddTextHeader(title.data(), static_cast<int>(title.size()), text);
        break;
      }
      case Op::kTextBytes: {
        const std::string_view bytes = in.Bytes();
        // The length is passed on, since these bytes may contain NULs.
        sink.WriteTextBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
        break;
      }
      case Op::kEntry:
        entries.push_back(sink.AddRecordKey(in.Bytes().data()));
        break;
      case Op::kParagraphBreak:
        sink.MarkParagraphBreak();
        break;
      case Op::kSentenceBreak:
        sink.MarkSentenceBreak();
        break;
      case Op::kSortKey: {
        const uint32_t text = number(in.U32());
        sink.AddSortKey(text, in.Bytes().data());
        break;
      }
      case Op::kDocumentPath: {
        const char fileType = static_cast<char>(in.U32());
        const short numInText = static_cast<short>(in.U32());
        sink.RecordDocumentPath(fileType, numInText, in.Bytes().data());
        break;
      }
    }
  }
}

}  // namespace vorn::index
