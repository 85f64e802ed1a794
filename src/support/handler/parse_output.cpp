/*
 * Gathers strings and sections in the order they are written and sends them to memory or to a
 * file. A section that is still locked cannot be printed, so it goes into a queue, and whatever is
 * written after it queues up behind it to keep the order. When a section is released, ResumeOutput
 * calls SectionFreed, which tries the queues again through TryPrintAll. VornOutput adds numbered
 * field buffers, each with its own text and queue, which WriteField pours into the main output.
 */
#include "support/handler/parse_output.h"

#include <utility>

#include "support/text/sections.h"

namespace {

// Installed for sections: their last UnLock lands here.
void ResumeOutput(VornOutput* output) {
  if (output != nullptr) output->SectionFreed();
}

}  // namespace

// ---- VornBufferedOutput ---------------------------------------------------

VornBufferedOutput::VornBufferedOutput() { m_buffer.reserve(100); }

VornBufferedOutput::~VornBufferedOutput() { DropQueue(); }

void VornBufferedOutput::DropItem(InternalItem& item) {
  // Borrowed sections are left alone; only owned ones are let go here.
  if (item.kind != kSection || item.section == nullptr || !item.own) return;
  if (item.section->IsLocked()) {
    // Its holder's last UnLock deletes a section without an output.
    item.section->SetOutput(nullptr);
  } else {
    delete item.section;
  }
  item.section = nullptr;
}

void VornBufferedOutput::DropQueue() {
  // Taken out first: dropping a section must not find it queued again.
  std::deque<InternalItem> queue;
  queue.swap(m_queue);
  for (InternalItem& item : queue) DropItem(item);
}

void VornBufferedOutput::ResetOutput() {
  m_buffer.clear();
  DropQueue();
  m_highlightCount = 0;
}

int VornBufferedOutput::PrintString(const std::string& text) {
  WriteToBuff(text.data(), text.size());
  return 1;
}

int VornBufferedOutput::PrintSection(VornSection* section) {
  if (section == nullptr || section->IsContentsEmpty()) return 1;
  if (section->IsLocked()) return 0;
  // The running count goes into the section before marking and is read back after it, so each
  // section carries on from the one before. Sections therefore have to be marked in output order.
  section->SetInitialHighlightCount(m_highlightCount);
  section->MarkContents();
  m_highlightCount = section->GetCurrentHighlightCount();
  return PrintString(section->GetContents());
}

int VornBufferedOutput::TryPrintThing(InternalItem& item) {
  switch (item.kind) {
    case kString:
      return PrintString(item.text);
    case kSection:
      return PrintSection(item.section);
    // An item of another kind, such as a delayed anchor, reports 0 here and so holds back
    // everything queued behind it.
    default:
      return 0;
  }
}

int VornBufferedOutput::WriteString(const std::string& text) {
  if (text.empty()) return 1;
  // Text may go out directly only when nothing waits, or it would overtake a queued section. The
  // result 1 means accepted, not yet printed.
  if (m_queue.empty() && PrintString(text)) return 1;
  InternalItem item;
  item.kind = kString;
  item.text = text;
  m_queue.push_back(std::move(item));
  return 1;
}

int VornBufferedOutput::WriteSection(VornSection* section, int own) {
  if (section == nullptr) return 1;
  // While m_hold is set even an unlocked section is queued. An owned section is deleted as soon as
  // it is printed; a queued one is let go by DropItem later.
  if (!m_hold && m_queue.empty() && PrintSection(section)) {
    if (own) delete section;
    return 1;
  }
  InternalItem item;
  item.kind = kSection;
  item.section = section;
  item.own = own;
  m_queue.push_back(std::move(item));
  return 1;
}

int VornBufferedOutput::TryPrintAll() {
  // A section printed or deleted here never calls back; a guard keeps a
  // resume from a section's UnLock during a handler's MarkContents from
  // printing ahead of the item in hand.
  if (m_printing) return m_queue.empty() ? 1 : 0;
  m_printing = true;
  while (!m_queue.empty()) {
    // The item stays at the front while it prints, so anything written meanwhile finds the queue
    // occupied and lines up behind it. Adding at the back of a deque leaves the reference to the
    // front valid.
    if (!TryPrintThing(m_queue.front())) {
      m_printing = false;
      return 0;
    }
    // Taken off the queue before it is dropped, so that a deleted section is never still listed.
    InternalItem item = std::move(m_queue.front());
    m_queue.pop_front();
    DropItem(item);
  }
  m_printing = false;
  return 1;
}

int VornBufferedOutput::InsertDelayedAnchor() {
  // With nothing held or waiting no anchor is stored, and 0 tells the caller so.
  if (!m_hold && m_queue.empty()) return 0;
  InternalItem item;
  item.kind = kDelayedAnchor;
  m_queue.push_back(std::move(item));
  return 1;
}

void VornBufferedOutput::InsertTo(VornBufferedOutput* other, int move) {
  if (other == nullptr || other == this) return;
  // The buffer holds what was printed before the queued items, so it has to go over first.
  if (!m_buffer.empty()) other->WriteString(m_buffer);
  if (move) {
    std::string().swap(m_buffer);
    for (InternalItem& item : m_queue) other->m_queue.push_back(std::move(item));
    m_queue.clear();
  } else {
    for (const InternalItem& item : m_queue) {
      InternalItem copy = item;
      // This buffer keeps the ownership; a second owner would delete the section twice. The
      // section must outlive its use in the other queue.
      copy.own = 0;
      other->m_queue.push_back(std::move(copy));
    }
  }
  other->m_highlightCount += m_highlightCount;
  other->TryPrintAll();
}

const char* VornBufferedOutput::GetOutputBuffer() {
  // Items behind a locked section are still missing from the text returned. The pointer holds only
  // until the buffer changes.
  TryPrintAll();
  return m_buffer.c_str();
}

// ---- VornOutput -----------------------------------------------------------

VornOutput::VornOutput() : m_current(this) {
  m_hold = 0;
  // Sections sit below outputs in the library; this tells them how to
  // resume an output. Installed here, since a section only ever names an
  // output that exists.
  VornSection::SetOutputResume(&ResumeOutput);
}

VornOutput::~VornOutput() {
  // Whatever is still queued is dropped, not written, so Close has to succeed first if it matters.
  CloseCurrentFile();
  // Field buffers go first: their sections name this output.
  m_fields.clear();
  DropQueue();
}

int VornOutput::Close() {
  const int empty = TryPrintAll();
  // While a section is still locked the file stays open, so that its release can write the rest.
  // On a result of 0, Close must be called again later.
  if (empty) CloseCurrentFile();
  return empty;
}

void VornOutput::ResetOutput() {
  VornBufferedOutput::ResetOutput();
  for (auto& buffer : m_fields) {
    if (buffer) buffer->ResetOutput();
  }
  // The field buffers are emptied but kept, and an open file stays open.
  m_current = this;
}

int VornOutput::PrintString(const std::string& text) {
  // The writer comes first, then the plain file, then memory. Both SetOutputToFile forms close the
  // old target first, so no more than one file is in use.
  if (m_writer.IsOpen()) return text.empty() || m_writer.Write(text) ? 1 : 0;
  if (m_file == nullptr) return VornBufferedOutput::PrintString(text);
  if (text.empty()) return 1;
  return std::fwrite(text.data(), 1, text.size(), m_file) == text.size() ? 1 : 0;
}

VornBufferedOutput* VornOutput::CreateBuffer() { return new VornBufferedOutput(); }

int VornOutput::SetOutputToFile(const std::string& path, int create) {
  // The old file is closed even if the new one is then refused; output goes to memory after that.
  CloseCurrentFile();
  // Without create a missing file is refused; the old contents are cut away.
  if (!create && !vorn::platform::IsRegularFile(path)) return 0;
  if (!m_writer.Open(path)) return 0;
  m_fileName = path;
  return 1;
}

int VornOutput::SetOutputToFile(std::FILE* file, int own) {
  CloseCurrentFile();
  if (file == nullptr) return 0;
  m_file = file;
  m_ownFile = own;
  return 1;
}

void VornOutput::CloseCurrentFile() {
  // A file handed over without own is only forgotten here; closing it remains the caller's job.
  if (m_file != nullptr && m_ownFile) std::fclose(m_file);
  m_writer.Close();
  m_file = nullptr;
  m_ownFile = 0;
  m_fileName.clear();
}

int VornOutput::SetCurrentField(int n) {
  if (n == -1) {
    m_current = this;
    return 1;
  }
  if (n < 0 || n > kMaxFieldBuffer) return 0;
  // Selecting field 5 with two slots present grows the list to six; slots 2 to 4 stay null, which
  // is why the loops over m_fields test each buffer.
  if (static_cast<std::size_t>(n) >= m_fields.size()) m_fields.resize(static_cast<std::size_t>(n) + 1);
  if (!m_fields[n]) m_fields[n].reset(CreateBuffer());
  m_current = m_fields[n].get();
  return 1;
}

int VornOutput::WriteField(int n, int move) {
  VornBufferedOutput* buffer = GetBuffer(n);
  if (buffer == nullptr || buffer == this) return 0;
  // The text goes to the main output, whichever field is current.
  buffer->InsertTo(this, move);
  return 1;
}

VornBufferedOutput* VornOutput::GetBuffer(int n) const {
  if (n < 0 || static_cast<std::size_t>(n) >= m_fields.size()) return nullptr;
  return m_fields[n].get();
}

const char* VornOutput::GetFieldContents(int n) {
  VornBufferedOutput* buffer = GetBuffer(n);
  // Null means the field was never selected; a selected field without text gives an empty string.
  return buffer != nullptr ? buffer->GetOutputBuffer() : nullptr;
}

bool VornOutput::IsFieldEmpty(int n) const {
  const VornBufferedOutput* buffer = GetBuffer(n);
  return buffer == nullptr || (buffer->GetTextLength() == 0 && buffer->IsEmpty());
}

void VornOutput::SectionFreed() {
  // The section may wait in any of the queues, so all are tried; those still blocked stay as they
  // are.
  for (auto& buffer : m_fields) {
    if (buffer) buffer->TryPrintAll();
  }
  TryPrintAll();
}
