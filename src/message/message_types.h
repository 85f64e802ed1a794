#pragma once
// The administration messages as typed objects: the message types, the base
// class every request and reply derives from, and the visitor through which
// the codec (transaction.h) writes and reads each class's fields.
//
// Every class lists its fields once, in wire order, in VisitFields; the
// writer, the reader and the stream decoder all walk that one list, so the
// bytes written and the bytes expected can never drift apart.
#include <cstdint>
#include <string>
#include <vector>

namespace vorn::message {

// Message types, numbered as the code table numbers them
// (docs/formats/admin-protocol.md).
enum VornMessageType : int32_t {
  MSG_LGIN = 0,  // requests
  MSG_LGUT = 1,
  MSG_EXST = 2,
  MSG_ACTV = 3,
  MSG_INFO = 4,
  MSG_ADDB = 5,
  MSG_CHNG = 6,
  MSG_SCHD = 7,
  MSG_RSTR = 8,
  MSG_CPRT = 9,
  MSG_CHPW = 10,
  MSG_INFS = 11,
  MSG_GCFG = 12,
  MSG_NCFG = 13,  // request and reply
  MSG_GURL = 14,
  MSG_LIOK = 15,  // replies
  MSG_LIDN = 16,
  MSG_LIIU = 17,
  MSG_LOOK = 18,  // the answer to LGUT: never encoded, nothing is sent
  MSG_DBLS = 19,
  MSG_INFR = 20,
  MSG_DBSC = 21,
  MSG_OKAY = 22,
  MSG_WRNG = 23,
  MSG_URLR = 24,
  MSG_NONE = 25,  // no message (a transaction before anything was parsed)
  // This server's own pair, outside the code table above: a client of the
  // original protocol never sends OUTC, so it never meets OUTL.
  MSG_OUTC = 26,  // request: the outcome of each project's last update
  MSG_OUTL = 27,  // reply: the list of those outcomes
};

// Walks the fields of one message in wire order. A writer reads the values;
// a reader stores what it decoded into them (and once it has failed, every
// further call leaves its argument alone).
class FieldVisitor {
 public:
  virtual ~FieldVisitor() = default;
  virtual bool Reading() const = 0;
  // A reader that only finds where the message ends: it stores nothing.
  virtual bool Measuring() const { return false; }
  // False once a reader has run out of bytes or met invalid ones.
  virtual bool Good() const = 0;
  // A text field.
  virtual void Text(const char* tag, std::string& text) = 0;
  // A number carried as a text field of its decimal form.
  virtual void Number(const char* tag, int32_t& value) = 0;
  // The head of a list: the number field `tag` whose value is the row count.
  // A reader sets `count` (a sane, non-negative count, else it fails).
  virtual void ListHead(const char* tag, int32_t& count) = 0;
  // The head of one row: the number field "lDBF" holding the row's field
  // count (a reader skips it: the count is fixed by the list).
  virtual void RowHead(int32_t fields) = 0;
};

// A list of rows; Row has `static constexpr int32_t kFields` and
// `void Visit(FieldVisitor&)`. A reader builds the rows one by one as their
// bytes arrive, so a damaged count never sizes an allocation.
template <class Row>
void VisitRows(FieldVisitor& visitor, const char* tag, std::vector<Row>& rows) {
  int32_t count = static_cast<int32_t>(rows.size());
  visitor.ListHead(tag, count);
  if (!visitor.Reading()) {
    for (Row& row : rows) {
      visitor.RowHead(Row::kFields);
      row.Visit(visitor);
    }
    return;
  }
  rows.clear();
  if (visitor.Measuring()) {
    Row row;  // one scratch row for all: measuring allocates nothing per row
    for (int32_t i = 0; i < count && visitor.Good(); ++i) {
      visitor.RowHead(Row::kFields);
      row.Visit(visitor);
    }
    return;
  }
  for (int32_t i = 0; i < count && visitor.Good(); ++i) {
    Row row;
    visitor.RowHead(Row::kFields);
    row.Visit(visitor);
    if (visitor.Good()) rows.push_back(std::move(row));
  }
}

// Base of every message object: its type (0-24, 26-27) and the close-after-send
// flag (1: the server closes the connection once this reply is sent).
// Handlers recognise a request by its class.
class CVornAbstractTypeTransaction {
 public:
  explicit CVornAbstractTypeTransaction(int32_t type) : m_type(type) {}
  virtual ~CVornAbstractTypeTransaction() = default;

  int32_t GetType() const { return m_type; }
  // Where several types share a class (a definition read back is sent as
  // INFR, a login reply is LIOK, LIDN or LIIU).
  void SetType(int32_t type) { m_type = type; }
  int32_t GetCloseAfterSend() const { return m_closeAfterSend; }
  void SetCloseAfterSend(int32_t close) { m_closeAfterSend = close != 0 ? 1 : 0; }

  // The fields after the header, in wire order; none by default. The codec
  // calls it on a const message only with a writing visitor, which never
  // changes the values.
  virtual void VisitFields(FieldVisitor& visitor);

 protected:
  CVornAbstractTypeTransaction(const CVornAbstractTypeTransaction&) = default;
  CVornAbstractTypeTransaction& operator=(const CVornAbstractTypeTransaction&) = default;

 private:
  int32_t m_type;
  int32_t m_closeAfterSend = 0;
};

}  // namespace vorn::message
