// The stream decoder: messages split at every byte, joined, and damaged.
#include <gtest/gtest.h>

#include <random>

#include "message/field_codec.h"
#include "message/message_stream.h"
#include "message/transaction.h"
#include "message_samples.h"

namespace {

using namespace vorn::message;

using namespace message_test;
using vorn::message::DecodeMessage;
using vorn::message::DecodeStatus;
using vorn::message::EncodeMessage;
using vorn::message::MessageStream;

std::vector<std::string> SampleBytes() {
  std::vector<std::string> all;
  for (const auto& message : SampleMessages()) all.push_back(EncodeMessage(*message));
  return all;
}

TEST(MessageStreamTest, EveryMessageSplitAtEveryByteDecodesOnceWhole) {
  for (const std::string& bytes : SampleBytes()) {
    const std::string code = bytes.substr(0, 4);
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
      ASSERT_EQ(DecodeMessage(std::string_view(bytes).substr(0, cut)).status, DecodeStatus::kNeedMore)
          << code << " cut at " << cut;
      const auto measured = vorn::message::MeasureMessage(std::string_view(bytes).substr(0, cut));
      ASSERT_EQ(measured.status, DecodeStatus::kNeedMore);
      EXPECT_GT(measured.needed, cut);
      EXPECT_LE(measured.needed, bytes.size());
      MessageStream stream;
      stream.Append(bytes.substr(0, cut));
      EXPECT_EQ(stream.Next().status, DecodeStatus::kNeedMore);
      stream.Append(bytes.substr(cut));
      auto decoded = stream.Next();
      ASSERT_EQ(decoded.status, DecodeStatus::kComplete) << code << " cut at " << cut;
      ASSERT_NE(decoded.message, nullptr);
      EXPECT_EQ(EncodeMessage(*decoded.message), bytes);
      EXPECT_EQ(stream.Buffered(), 0u);
    }
  }
}

TEST(MessageStreamTest, ALongListArrivingByteByByteDecodesOnceItIsWhole) {
  // Rows whose fields are all missing, 8 bytes each (the most rows per byte),
  // but the last, whose fields show where the message ends.
  std::string bytes = Header("NCFG", 7, 6) + NumberField("lFLD", 2000);
  for (int i = 0; i < 1999; ++i) bytes += NumberField("lDBF", 3);
  bytes += NumberField("lDBF", 3) + TextField("NAME", "last") + TextField("ACTV", "") + TextField("TIME", "9");
  MessageStream stream;
  std::vector<vorn::message::DecodedMessage> complete;
  for (size_t i = 0; i < bytes.size(); ++i) {
    stream.Append(bytes.substr(i, 1));
    for (auto decoded = stream.Next(); decoded.status == DecodeStatus::kComplete; decoded = stream.Next()) {
      complete.push_back(std::move(decoded));
    }
    ASSERT_EQ(complete.size(), i + 1 < bytes.size() ? 0u : 1u) << i;
  }
  auto* config = dynamic_cast<CVornOrvexConfig*>(complete[0].message.get());
  ASSERT_NE(config, nullptr);
  ASSERT_EQ(config->GetTaskCount(), 2000);
  EXPECT_EQ(config->Tasks().back().name, "last");
  EXPECT_EQ(config->Tasks().back().time, 9);
}

TEST(MessageStreamTest, JoinedMessagesComeOutOneByOneInOrder) {
  const std::vector<std::string> samples = SampleBytes();
  std::string all;
  for (const std::string& bytes : samples) all += bytes;
  // Everything in one read, then the same bytes in reads of 7.
  for (size_t piece : {all.size(), size_t{7}}) {
    MessageStream stream;
    std::vector<std::string> out;
    for (size_t at = 0; at < all.size(); at += piece) {
      stream.Append(all.substr(at, piece));
      for (auto decoded = stream.Next(); decoded.status == DecodeStatus::kComplete; decoded = stream.Next()) {
        ASSERT_NE(decoded.message, nullptr);
        out.push_back(EncodeMessage(*decoded.message));
      }
    }
    EXPECT_EQ(out, samples) << "pieces of " << piece;
    EXPECT_EQ(stream.Buffered(), 0u);
  }
}

TEST(MessageStreamTest, AfterInvalidBytesTheStreamStaysInvalid) {
  MessageStream stream;
  stream.Append(EncodeMessage(CVornOKReply()) + Header("ZZZZ", 0, 1) + EncodeMessage(CVornOKReply()));
  EXPECT_EQ(stream.Next().status, DecodeStatus::kComplete);
  EXPECT_EQ(stream.Next().status, DecodeStatus::kInvalid);
  EXPECT_TRUE(stream.Broken());
  stream.Append(EncodeMessage(CVornOKReply()));
  EXPECT_EQ(stream.Next().status, DecodeStatus::kInvalid);
  EXPECT_EQ(stream.Buffered(), 0u);
}

TEST(MessageStreamTest, AClaimedLengthPastTheLimitIsInvalidBeforeItsBytesArrive) {
  MessageStream stream;
  stream.Append(Header("URLR", 1, 2) + "DURL" + Le32(static_cast<int32_t>(vorn::message::kMaxMessageSize)));
  EXPECT_EQ(stream.Next().status, DecodeStatus::kInvalid);
  // Just below the limit: a long URL is waited for, and decodes once it is all there.
  const size_t length = vorn::message::kMaxMessageSize - 20;
  const std::string head = Header("URLR", 1, 2) + "DURL" + Le32(static_cast<int32_t>(length));
  MessageStream big;
  big.Append(head);
  EXPECT_EQ(big.Next().status, DecodeStatus::kNeedMore);
  big.Append(std::string(length, 'u'));
  auto decoded = big.Next();
  ASSERT_EQ(decoded.status, DecodeStatus::kComplete);
  EXPECT_EQ(decoded.size, vorn::message::kMaxMessageSize);
}

// A field whose tag is not the expected one is left empty and reading goes
// on at the same place, so the message ends before that field's bytes: the
// stream must hand the message out (and not wait for bytes past its end),
// then go on with what follows.
TEST(MessageStreamTest, AFieldWithAWrongTagIsLeftEmptyAndTheMessageIsNotHeldBack) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> messages;  // as re-encoded, in order
    DecodeStatus after;                 // what the rest of the bytes decode to
  };
  const std::string emptyInfo = EncodeMessage(CVornINFOTransaction(""));
  const std::vector<Case> cases = {
      {"INFO, then a field tagged XXXX (not a message)", Header("INFO", 1, 3) + TextField("XXXX", "Manual"),
       {emptyInfo}, DecodeStatus::kInvalid},
      {"INFO without its field, then EXST", Header("INFO", 1, 3) + EncodeMessage(CVornEXSTTransaction()),
       {emptyInfo, EncodeMessage(CVornEXSTTransaction())}, DecodeStatus::kNeedMore},
      // NAME and PSWD are both tried at the wrong tag: both stay empty.
      {"LGIN whose first tag is wrong", Header("LGIN", 2, 5) + TextField("XXXX", "admin") + TextField("PSWD", "pw"),
       {EncodeMessage(CVornLGINTransaction("", ""))}, DecodeStatus::kInvalid},
      {"CHNG missing OPER, then GCFG", Header("CHNG", 2, 5) + TextField("DBNM", "News") +
       EncodeMessage(CVornGCFGTransaction()),
       {EncodeMessage(CVornCHNGTransaction("News", 0)), EncodeMessage(CVornGCFGTransaction())},
       DecodeStatus::kNeedMore},
  };
  for (const Case& c : cases) {
    // Whole, and in reads of one byte.
    for (size_t piece : {c.bytes.size(), size_t{1}}) {
      MessageStream stream;
      std::vector<std::string> out;
      DecodeStatus last = DecodeStatus::kNeedMore;
      for (size_t at = 0; at < c.bytes.size(); at += piece) {
        stream.Append(c.bytes.substr(at, piece));
        for (auto decoded = stream.Next();; decoded = stream.Next()) {
          last = decoded.status;
          if (decoded.status != DecodeStatus::kComplete) break;
          ASSERT_NE(decoded.message, nullptr) << c.name;
          out.push_back(EncodeMessage(*decoded.message));
        }
      }
      EXPECT_EQ(out, c.messages) << c.name << ", pieces of " << piece;
      EXPECT_EQ(last, c.after) << c.name << ", pieces of " << piece;
    }
  }
}

// Random damage to a stream of good messages: the messages before the damage
// decode as they were sent; the damaged one and what follows decode to
// something, wait, or are invalid, and nothing crashes or reads past the
// bytes (the sanitizer build checks that).
TEST(MessageStreamTest, RandomDamageNeverCrashesAndKeepsTheGoodMessagesBeforeIt) {
  const std::vector<std::string> samples = SampleBytes();
  std::mt19937 random(20240611);
  int complete = 0, invalid = 0, waiting = 0;
  for (int round = 0; round < 3000; ++round) {
    const size_t good = random() % samples.size();
    std::string prefix;
    for (size_t i = 0; i < good; ++i) prefix += samples[i];
    std::string damaged = samples[random() % samples.size()];
    switch (random() % 4) {
      case 0:  // flip bytes
        for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n) damaged[random() % damaged.size()] ^= static_cast<char>(1 + random() % 255);
        break;
      case 1:  // cut short
        damaged.resize(random() % damaged.size());
        break;
      case 2:  // junk inserted
        damaged.insert(random() % damaged.size(), std::string(1 + random() % 8, static_cast<char>(random())));
        break;
      default:  // a length or count made huge or negative
        if (damaged.size() >= 20) {
          const size_t at = 12 + 4 + (random() % ((damaged.size() - 16) / 4)) * 4;
          if (at + 4 <= damaged.size()) damaged.replace(at, 4, Le32(random() % 2 ? -1 - static_cast<int32_t>(random() % 1000) : 0x7FFFFFF0));
        }
    }
    MessageStream stream;
    stream.Append(prefix + damaged + samples[random() % samples.size()]);
    for (size_t i = 0; i < good; ++i) {
      auto decoded = stream.Next();
      ASSERT_EQ(decoded.status, DecodeStatus::kComplete);
      EXPECT_EQ(EncodeMessage(*decoded.message), samples[i]);
    }
    for (int guard = 0; guard < 100; ++guard) {
      auto decoded = stream.Next();
      if (decoded.status == DecodeStatus::kInvalid) {
        ++invalid;
        break;
      }
      if (decoded.status == DecodeStatus::kNeedMore) {
        ++waiting;
        break;
      }
      ++complete;
      ASSERT_GT(decoded.size, 0u);
      // Whatever decodes encodes again to bytes that decode alike.
      if (decoded.message != nullptr) {
        const std::string again = EncodeMessage(*decoded.message);
        auto redecoded = DecodeMessage(again);
        ASSERT_EQ(redecoded.status, DecodeStatus::kComplete);
        EXPECT_EQ(EncodeMessage(*redecoded.message), again);
      }
    }
  }
  // Each outcome occurs: the damage is varied enough to reach every branch.
  EXPECT_GT(complete, 0);
  EXPECT_GT(invalid, 0);
  EXPECT_GT(waiting, 0);
}

}  // namespace
