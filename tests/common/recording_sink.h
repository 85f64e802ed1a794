#pragma once
// An indexing sink for document-handler tests that records every call an
// index parser makes, one line per call, so a test compares plain strings.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "interfaces/indexing_wrapper.h"

namespace vorn_test {

// The lines:
//   "text N" (new text number 1, 2, ...), "store N", "start N", "para",
//   "sent", "word W|field|flags(hex)|repeat" (or "word
//   W|field|flags(hex)|text|repeat" with WordText::kShown), "title T",
//   "bytes" (the bytes are kept in Bytes()), "entry E", "sort K", "msg L: M".
// In words and keys the bytes 0xA0 show as '_' and 0x13 as '^'.
// Entries are answered with 1000 each, or 1000, 1001, ... with
// Entries::kCounted.
class RecordingSink {
 public:
  enum class WordText { kHidden, kShown };
  enum class Entries { kAllSame, kCounted };

  explicit RecordingSink(WordText wordText = WordText::kHidden, Entries entries = Entries::kAllSame)
      : showWordText_(wordText == WordText::kShown), countEntries_(entries == Entries::kCounted) {
    sink_.m_context = this;
    sink_.m_message = [](void* c, const char* text, uint32_t level) {
      Self(c)->Add("msg " + std::to_string(level) + ": " + text);
    };
    sink_.m_newTextNumber = [](void* c, uint16_t) -> uint32_t {
      const uint32_t n = ++Self(c)->nextText_;
      Self(c)->Add("text " + std::to_string(n));
      return n;
    };
    sink_.m_textStart = [](void* c, uint32_t n) { Self(c)->Add("store " + std::to_string(n)); };
    sink_.m_fullListTextStart = [](void* c, uint32_t n) { Self(c)->Add("start " + std::to_string(n)); };
    sink_.m_word = [](void* c, const char* word, int field, uint32_t flags, uint32_t text, int repeat) {
      std::ostringstream line;
      line << "word " << Show(word) << '|' << field << '|' << std::hex << flags << std::dec << '|';
      if (Self(c)->showWordText_) line << text << '|';
      line << repeat;
      Self(c)->Add(line.str());
    };
    sink_.m_title = [](void* c, const char* title, int length, uint32_t) {
      Self(c)->Add("title " + std::string(title, static_cast<std::size_t>(length)));
    };
    sink_.m_textBytes = [](void* c, const char* bytes, uint32_t length) {
      Self(c)->bytes_.assign(bytes, length);
      Self(c)->Add("bytes");
    };
    sink_.m_entry = [](void* c, const char* entry) -> uint32_t {
      Self(c)->Add(std::string("entry ") + entry);
      return Self(c)->countEntries_ ? Self(c)->nextEntry_++ : 1000;
    };
    sink_.m_paragraphBreak = [](void* c) { Self(c)->Add("para"); };
    sink_.m_sentenceBreak = [](void* c) { Self(c)->Add("sent"); };
    sink_.m_sortKey = [](void* c, uint32_t, const char* keys) { Self(c)->Add("sort " + Show(keys)); };
  }
  RecordingSink(const RecordingSink&) = delete;
  RecordingSink& operator=(const RecordingSink&) = delete;

  VornIndexingWrapper* Sink() { return &sink_; }
  const std::vector<std::string>& Calls() const { return calls_; }
  // The calls of one kind ("word", "msg", ...).
  std::vector<std::string> Calls(const std::string& kind) const {
    std::vector<std::string> found;
    for (const std::string& call : calls_) {
      if (call.compare(0, kind.size() + 1, kind + " ") == 0 || call == kind) found.push_back(call);
    }
    return found;
  }
  const std::string& Bytes() const { return bytes_; }
  void Clear() { calls_.clear(); }

  static std::string Show(const char* text) {
    std::string shown;
    for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
      if (*p == '\xA0') {
        shown += '_';
      } else if (*p == '\x13') {
        shown += '^';
      } else {
        shown += *p;
      }
    }
    return shown;
  }

 private:
  static RecordingSink* Self(void* context) { return static_cast<RecordingSink*>(context); }
  void Add(std::string call) { calls_.push_back(std::move(call)); }

  VornIndexingWrapper sink_;
  std::vector<std::string> calls_;
  std::string bytes_;
  uint32_t nextText_ = 0;
  uint32_t nextEntry_ = 1000;
  bool showWordText_;
  bool countEntries_;
};

}  // namespace vorn_test
