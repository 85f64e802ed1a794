/*
 * Encodes and decodes wire messages by walking each message's VisitFields with a writing or a
 * reading visitor, so both directions share one field order. Decoding reads the header, creates
 * the object for its type and lets the visitor pull the fields from a MessageReader, whose state
 * tells a short message from a damaged one. Measuring takes the same path but stores no field
 * values. CVornTransaction puts a buffer and a message object on top of this.
 */
#include "message/transaction.h"

#include "message/db_definition.h"
#include "message/db_list.h"
#include "message/field_codec.h"
#include "message/message_codes.h"
#include "message/orvex_config_message.h"
#include "message/replies.h"
#include "message/requests.h"
#include "message/update_outcomes.h"
#include "message/warning_text.h"

namespace vorn::message {
namespace {

class WritingVisitor : public FieldVisitor {
 public:
  explicit WritingVisitor(MessageWriter& writer) : m_writer(writer) {}
  bool Reading() const override { return false; }
  bool Good() const override { return true; }
  void Text(const char* tag, std::string& text) override { m_writer.WriteText(tag, text); }
  // Field values travel as text even when they are numbers; list counts and row heads use number
  // fields. ReadingVisitor makes the same split, and changing one side alone would put the two out
  // of step.
  void Number(const char* tag, int32_t& value) override { m_writer.WriteText(tag, FormatNumber(value)); }
  void ListHead(const char* tag, int32_t& count) override { m_writer.WriteNumber(tag, count); }
  void RowHead(int32_t fields) override { m_writer.WriteNumber("lDBF", fields); }

 private:
  MessageWriter& m_writer;
};

class ReadingVisitor : public FieldVisitor {
 public:
  ReadingVisitor(MessageReader& reader, bool measuring) : m_reader(reader), m_measuring(measuring) {}
  bool Reading() const override { return true; }
  bool Measuring() const override { return m_measuring; }
  bool Good() const override { return m_reader.Good(); }

  void Text(const char* tag, std::string& text) override {
    std::string_view view;
    if (Good()) m_reader.ReadTextView(tag, view);
    // Asked again because the read itself may have failed, in which case the text keeps its old
    // value.
    if (Good() && !m_measuring) text.assign(view);
  }

  void Number(const char* tag, int32_t& value) override {
    if (!Good()) return;
    std::string_view text;
    const int found = m_reader.ReadTextView(tag, text);
    // A field that is not found becomes 0, not whatever the object held before.
    if (Good() && !m_measuring) value = found ? ParseLeadingNumber(text) : 0;
  }

  void ListHead(const char*, int32_t& count) override {
    if (!Good()) return;
    const int32_t value = m_reader.ReadNumber();
    if (!Good()) return;
    // Every row takes at least its 8-byte head: a count that cannot fit in
    // the largest message is damage, not a reason to wait.
    if (value < 0 || static_cast<size_t>(value) > (kMaxMessageSize - m_reader.Position()) / kNumberFieldSize) {
      m_reader.SetInvalid();
      return;
    }
    // Set while measuring too, unlike the field values, since the walk needs the count to get past
    // the rows.
    count = value;
  }

  void RowHead(int32_t) override {
    // The number is read only to move past it; the row's layout comes from VisitFields.
    if (Good()) m_reader.ReadNumber();
  }

 private:
  MessageReader& m_reader;
  bool m_measuring;
};

// Reads one message; with `measuring` only its extent (the object it
// returns then holds nothing of the bytes).
DecodedMessage Read(std::string_view bytes, bool measuring) {
  DecodedMessage out;
  MessageReader reader(bytes);
  // Used once the reader has failed or been marked invalid. The variable is captured by reference,
  // so without std::move the return would copy it. A type already found stays in the result, also
  // on failure.
  auto failed = [&] {
    out.status = reader.State() == ReadState::kShort ? DecodeStatus::kNeedMore : DecodeStatus::kInvalid;
    out.needed = reader.Needed();
    return std::move(out);
  };
  MessageHeader header;
  if (!reader.ReadHeader(header)) return failed();
  out.type = TypeOfCode(header.code);
  if (out.type == MSG_NONE) {
    // Without its layout the message's end cannot be found.
    reader.SetInvalid();
    return failed();
  }
  // A type without an object, such as LOOK, ends with its header here: it is reported complete,
  // with a null message.
  std::unique_ptr<CVornAbstractTypeTransaction> message = CreateMessage(out.type);
  if (message != nullptr) {
    // A revision mismatch is still read by the known layout: that is the
    // only way to find where the message ends and the next one begins.
    ReadingVisitor visitor(reader, measuring);
    message->VisitFields(visitor);
    if (!reader.Good()) return failed();
    if (header.revision != RevisionOfType(out.type)) {
      // Replaced only after the fields are read, so the size still covers the message as sent. The
      // reported type also stays the one from the header, although the object is now a WRNG reply.
      message = std::make_unique<CVornWRNGReply>(WRNG_VERSIONS_CONFLICT);
    }
  }
  out.status = DecodeStatus::kComplete;
  // The bytes may go on beyond this message; the size tells the caller where the next one starts.
  out.size = reader.Position();
  if (!measuring) out.message = std::move(message);
  return out;
}

}  // namespace

// Some classes serve several codes and are told which one they stand for: the three login replies,
// and the definition as ADDB or INFR. A type not listed here yields null, which Read takes as a
// message without fields.
std::unique_ptr<CVornAbstractTypeTransaction> CreateMessage(int32_t type) {
  switch (type) {
    case MSG_LGIN: return std::make_unique<CVornLGINTransaction>();
    case MSG_LGUT: return std::make_unique<CVornLGUTTransaction>();
    case MSG_EXST: return std::make_unique<CVornEXSTTransaction>();
    case MSG_ACTV: return std::make_unique<CVornACTVTransaction>();
    case MSG_INFO: return std::make_unique<CVornINFOTransaction>();
    case MSG_ADDB: return std::make_unique<CDBDefinitionType>(MSG_ADDB);
    case MSG_CHNG: return std::make_unique<CVornCHNGTransaction>();
    case MSG_SCHD: return std::make_unique<CVornSCHEDTransaction>();
    case MSG_RSTR: return std::make_unique<CVornRSTRTransaction>();
    case MSG_CPRT: return std::make_unique<CVornCPRTTransaction>();
    case MSG_CHPW: return std::make_unique<CVornCHPWTransaction>();
    case MSG_INFS: return std::make_unique<CVornINFSTransaction>();
    case MSG_GCFG: return std::make_unique<CVornGCFGTransaction>();
    case MSG_NCFG: return std::make_unique<CVornOrvexConfig>();
    case MSG_GURL: return std::make_unique<CVornGURLTransaction>();
    case MSG_LIOK:
    case MSG_LIDN:
    case MSG_LIIU: return std::make_unique<CVornLGINReply>(type);
    case MSG_DBLS: return std::make_unique<CVornDBList>();
    case MSG_INFR: return std::make_unique<CDBDefinitionType>(MSG_INFR);
    case MSG_DBSC: return std::make_unique<CVornDBSCTransaction>();
    case MSG_OKAY: return std::make_unique<CVornOKReply>();
    case MSG_WRNG: return std::make_unique<CVornWRNGReply>();
    case MSG_URLR: return std::make_unique<CVornGURLReply>();
    case MSG_OUTC: return std::make_unique<CVornOUTCTransaction>();
    case MSG_OUTL: return std::make_unique<CVornOutcomeList>();
    default: return nullptr;  // LOOK and anything outside the table
  }
}

// An empty result means failure: LOOK, a type without a code, or a message above kMaxMessageSize.
// The size is known only after writing, so that check comes last.
std::string EncodeMessage(const CVornAbstractTypeTransaction& message) {
  const int32_t type = message.GetType();
  if (type == MSG_LOOK || CodeOfType(type).empty()) return {};
  MessageWriter writer;
  writer.WriteHeader(CodeOfType(type), HeaderFieldCount(type), RevisionOfType(type));
  WritingVisitor visitor(writer);
  // A writing visitor only reads the values it is handed.
  const_cast<CVornAbstractTypeTransaction&>(message).VisitFields(visitor);
  if (writer.Bytes().size() > kMaxMessageSize) return {};
  return writer.Take();
}

DecodedMessage DecodeMessage(std::string_view bytes) { return Read(bytes, false); }

DecodedMessage MeasureMessage(std::string_view bytes) { return Read(bytes, true); }

// Returns 0 alike for a short message, a damaged one and one without an object; DecodeMessage
// tells them apart. The type is updated in each case, but m_message is replaced only after a
// complete decode.
int CVornTransaction::Parse() {
  DecodedMessage decoded = DecodeMessage(m_buffer);
  m_type = decoded.type;
  if (decoded.status != DecodeStatus::kComplete) return 0;
  m_message = std::move(decoded.message);
  return m_message != nullptr ? 1 : 0;
}

// The old buffer is overwritten even on failure, when it ends up empty. m_message is not touched.
int CVornTransaction::Build(const CVornAbstractTypeTransaction& message) {
  m_type = message.GetType();
  m_buffer = EncodeMessage(message);
  return m_buffer.empty() ? 0 : 1;
}

}  // namespace vorn::message
