#pragma once
// Output of a handler's parser: an ordered queue of strings, sections and
// anchor markers that is printed, in order, as soon as nothing ahead of it is
// still held.
//
// A section can be held by someone else for a while (its lock count, see
// sections.h: the query tree keeps sections of a possible hit). A held
// section cannot print, so everything written after it waits in the queue;
// the section's last UnLock makes its output print what it can. Printing
// turns a section into its marked contents (VornSection::MarkContents).
//
// VornBufferedOutput prints into a text buffer (always NUL-terminated).
// VornOutput prints into a file or, without one, into its own buffer, and
// keeps one extra buffer per field, so that a handler can collect a field's
// text and place it later (SetCurrentField / WriteField).
//
// Ownership: a string is always copied into the queue. A section is queued
// with an own flag; an owned section is deleted once printed or dropped.
// An owned section that is dropped while still held is handed to its holder
// instead: it forgets its output, and its last UnLock deletes it.
//
// Threads: an output belongs to one parser, used by one thread at a time.
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>
#include "platform/file_system.h"

class VornSection;

class VornBufferedOutput {
 public:
  enum ItemKind : int {
    kString = 0,
    kSection = 1,
    kDelayedAnchor = 2,  // printed by a handler's output (TryPrintThing)
  };
  struct InternalItem {
    int kind = kString;
    std::string text;               // kString
    VornSection* section = nullptr;  // kSection
    int own = 0;                    // kSection: delete the section when done
  };

  VornBufferedOutput();
  VornBufferedOutput(const VornBufferedOutput&) = delete;
  VornBufferedOutput& operator=(const VornBufferedOutput&) = delete;
  virtual ~VornBufferedOutput();

  // Nothing is queued.
  virtual bool IsEmpty() const { return m_queue.empty(); }
  // Prints what can be printed (TryPrintAll).
  virtual int Close() { return TryPrintAll(); }
  // Empties the buffer, drops every queued item and zeroes the highlight
  // count.
  virtual void ResetOutput();
  // Appends printed text; 1, or 0 when it cannot be written.
  virtual int PrintString(const std::string& text);
  // An empty section prints as success (1) with nothing; a held one cannot
  // print (0). Otherwise the section takes the running highlight count,
  // builds its marked contents, hands the new count back, and its contents
  // are printed.
  virtual int PrintSection(VornSection* section);
  // Strings and sections go to PrintString / PrintSection; other kinds give
  // 0 (the item cannot print yet) unless a handler's output prints them.
  virtual int TryPrintThing(InternalItem& item);

  // An empty string is dropped. With nothing queued the string is printed
  // at once; it is queued (as a copy) only behind other items or when
  // printing failed. Returns 1.
  int WriteString(const std::string& text);
  // Printed at once when this output does not hold sections and nothing is
  // queued (and deleted then when owned); otherwise queued with own as its
  // own flag. Returns 1.
  int WriteSection(VornSection* section, int own);
  // Prints queued items from the head; stops at the first that cannot print.
  // 1 when the queue is empty afterwards.
  int TryPrintAll();
  // With nothing pending (this output does not hold and nothing is queued)
  // returns 0: the caller writes its anchor itself. Otherwise queues an
  // anchor marker and returns 1.
  int InsertDelayedAnchor();
  // Hands this output's text and queue to other: the buffer's text as a
  // string, then the queued items in order; other's highlight count grows
  // by this one's, then other prints what it can. With move this buffer and
  // queue are emptied; without, other gets copies (strings copied, sections
  // not owned by other).
  void InsertTo(VornBufferedOutput* other, int move);
  // Prints what it can first, then the printed text.
  const char* GetOutputBuffer();
  // The printed text without printing anything.
  const std::string& GetText() const { return m_buffer; }
  std::size_t GetTextLength() const { return m_buffer.size(); }

  int GetHighlightCount() const { return m_highlightCount; }
  void SetHighlightCount(int count) { m_highlightCount = count; }

 protected:
  void WriteToBuff(const char* bytes, std::size_t n) { m_buffer.append(bytes, n); }
  // Deletes an owned section, or leaves a held one to its holder.
  static void DropItem(InternalItem& item);
  void DropQueue();

  // 1: sections are always queued (a collecting buffer); 0: printed at once
  // when possible.
  int m_hold = 1;
  int m_highlightCount = 0;

 private:
  std::deque<InternalItem> m_queue;
  std::string m_buffer;
  bool m_printing = false;  // TryPrintAll is running (a section's UnLock may call back)
};

class VornOutput : public VornBufferedOutput {
 public:
  VornOutput();
  ~VornOutput() override;

  // TryPrintAll; once the queue is empty the current file is closed.
  int Close() override;
  // Also resets every field buffer; the main output becomes current again.
  void ResetOutput() override;
  // To the file when there is one (0 when the write fails), else to the
  // buffer.
  int PrintString(const std::string& text) override;
  // A new field buffer.
  virtual VornBufferedOutput* CreateBuffer();

  // Closes the current file; output goes to memory.
  void SetOutputToBuffer() { CloseCurrentFile(); }
  // Closes the current file and opens path for writing: created (or
  // truncated) with create set, else an existing file whose contents are
  // replaced. 1; 0 when it cannot be opened (output then goes to memory).
  int SetOutputToFile(const std::string& path, int create);
  // Writes to an open file; with own set it is closed with the output.
  int SetOutputToFile(std::FILE* file, int own);
  // Closes (when owned) and forgets the current file and its name.
  void CloseCurrentFile();
  const std::string& GetFileName() const { return m_fileName; }

  // Write to the current buffer (the main output or a field's).
  int Write(const std::string& text) { return m_current->WriteString(text); }
  int Write(VornSection* section, int own) { return m_current->WriteSection(section, own); }

  // -1: the main output becomes current. 0-127: the buffer of field n
  // (created when missing). Any other number is refused (0) and the current
  // buffer stays. 1 on success.
  int SetCurrentField(int n);
  VornBufferedOutput* GetCurrentBuffer() const { return m_current; }
  // Appends field n's buffer to the main output (InsertTo); 0 when field n
  // has no buffer.
  int WriteField(int n, int move);
  // Null when field n has no buffer.
  VornBufferedOutput* GetBuffer(int n) const;
  // Field n's printed text; null when it has no buffer.
  const char* GetFieldContents(int n);
  bool IsFieldEmpty(int n) const;
  // A section of this output was let go: print what can be printed.
  void SectionFreed();

  static constexpr int kMaxFieldBuffer = 127;

 private:
  std::string m_fileName;
  std::FILE* m_file = nullptr;  // the caller's stream
  int m_ownFile = 0;
  vorn::platform::FileWriter m_writer;  // a file opened by path
  VornBufferedOutput* m_current;
  std::vector<std::unique_ptr<VornBufferedOutput>> m_fields;
};
