// Fuzz target of the administration message decoder: the input is the bytes
// of a connection. Beyond "no crash, no read past the bytes", it checks that
// - measuring a message agrees with decoding it, and "need more" asks for
//   more bytes than there are;
// - a complete message never claims more bytes than there are;
// - whatever decodes encodes to bytes that decode to the same bytes again;
// - the stream decoder cuts the same messages whether the bytes come in one
//   read or in pieces (the piece size comes from the first byte).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "message/field_codec.h"
#include "message/message_stream.h"
#include "message/transaction.h"

using namespace vorn::message;

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// The messages of a stream, each as its encoded bytes ("" for LOOK), then
// the final status as a marker.
std::vector<std::string> Cut(std::string_view bytes, size_t piece) {
  MessageStream stream;
  std::vector<std::string> out;
  DecodedMessage decoded;
  for (size_t at = 0; at < bytes.size() || at == 0; at += piece) {
    stream.Append(bytes.substr(at, piece));
    for (decoded = stream.Next(); decoded.status == DecodeStatus::kComplete; decoded = stream.Next()) {
      out.push_back(decoded.message ? EncodeMessage(*decoded.message) : std::string());
    }
    if (decoded.status == DecodeStatus::kInvalid) break;
  }
  out.push_back(decoded.status == DecodeStatus::kInvalid ? "<invalid>" : "<more>");
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  DecodedMessage decoded = DecodeMessage(bytes);
  const DecodedMessage measured = MeasureMessage(bytes);
  Require(measured.status == decoded.status && measured.size == decoded.size);
  if (decoded.status == DecodeStatus::kNeedMore) Require(decoded.needed > bytes.size());
  if (decoded.status == DecodeStatus::kComplete) {
    Require(decoded.size >= kHeaderSize && decoded.size <= bytes.size());
    if (decoded.message != nullptr) {
      const std::string again = EncodeMessage(*decoded.message);
      if (!again.empty()) {
        DecodedMessage second = DecodeMessage(again);
        Require(second.status == DecodeStatus::kComplete && second.size == again.size());
        Require(second.message != nullptr && EncodeMessage(*second.message) == again);
      }
    }
  }

  const size_t piece = size > 0 ? 1 + data[0] % 64 : 1;
  Require(Cut(bytes, bytes.size() + 1) == Cut(bytes, piece));
  return 0;
}
