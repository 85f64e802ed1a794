#pragma once
// Fills a parser's sink (VornIndexingWrapper) with the callbacks of an
// object that has the sink's methods under IndexingSink's names: the writer
// sink itself, or a parse thread's recording of it.
#include "interfaces/indexing_wrapper.h"

namespace vorn::index {

template <typename Target>
void BindSinkCallbacks(VornIndexingWrapper& wrapper, Target* target) {
  wrapper.m_context = target;
  wrapper.m_message = [](void* c, const char* text, uint32_t level) { static_cast<Target*>(c)->ReportMessage(text, level); };
  wrapper.m_newTextNumber = [](void* c, uint16_t mark) { return static_cast<Target*>(c)->NewTextNumber(mark); };
  wrapper.m_textStart = [](void* c, uint32_t text) { static_cast<Target*>(c)->SelectTextFile(text); };
  wrapper.m_fullListTextStart = [](void* c, uint32_t text) { static_cast<Target*>(c)->MarkTextStart(text); };
  wrapper.m_word = [](void* c, const char* word, int field, uint32_t flags, uint32_t text, int repeat) {
    static_cast<Target*>(c)->IndexFieldValue(word, field, flags, text, repeat);
  };
  wrapper.m_title = [](void* c, const char* title, int length, uint32_t text) {
    static_cast<Target*>(c)->AddTextHeader(title, length, text);
  };
  wrapper.m_textBytes = [](void* c, const char* bytes, uint32_t length) {
    static_cast<Target*>(c)->WriteTextBytes(bytes, length);
  };
  wrapper.m_entry = [](void* c, const char* entry) { return static_cast<Target*>(c)->AddRecordKey(entry); };
  wrapper.m_paragraphBreak = [](void* c) { static_cast<Target*>(c)->MarkParagraphBreak(); };
  wrapper.m_sentenceBreak = [](void* c) { static_cast<Target*>(c)->MarkSentenceBreak(); };
  wrapper.m_sortKey = [](void* c, uint32_t text, const char* keys) { static_cast<Target*>(c)->AddSortKey(text, keys); };
  wrapper.m_virtualField = VornIndexingWrapper::kVirtualField;
}

}  // namespace vorn::index
