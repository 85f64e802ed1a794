// The client connection against a stand-in server on a loopback port.
#include <gtest/gtest.h>

#include "message/admin_connection.h"
#include "message/transaction.h"
#include "message_samples.h"
#include "stand_in_server.h"

namespace {

using namespace vorn::message;

using namespace message_test;
using vorn::message::AdminConnection;
using vorn::message::DecodedMessage;
using vorn::message::EncodeMessage;
using Status = AdminConnection::ReceiveStatus;

// Message boundaries must not depend on how the bytes arrive: one reply comes in many sends, then
// two replies come in one.
TEST(AdminConnectionTest, AReplySentInPiecesAndTwoRepliesInOneSendAllArrive) {
  const std::string list = EncodeMessage(*SampleOfType(MSG_DBLS));
  std::vector<std::string> pieces;
  for (size_t at = 0; at < list.size(); at += 5) pieces.push_back(list.substr(at, 5));
  // One step answers one request: the first with the list cut into 5-byte pieces, the second with
  // two whole messages joined into a single piece.
  StandInServer server({{pieces}, {{EncodeMessage(CVornOKReply()) + EncodeMessage(CVornWRNGReply(3))}}});
  AdminConnection connection;
  std::string error;
  ASSERT_TRUE(connection.Connect("127.0.0.1", server.Port(), vorn::message::kRequestTimeout, &error)) << error;

  ASSERT_TRUE(connection.Send(CVornEXSTTransaction()));
  DecodedMessage reply;
  ASSERT_EQ(connection.Receive(reply, vorn_test::kWaitBound), Status::kMessage);
  ASSERT_NE(reply.message, nullptr);
  EXPECT_EQ(EncodeMessage(*reply.message), list);

  ASSERT_TRUE(connection.Send(CVornCHNGTransaction("Docs", CHNG_STOP)));
  ASSERT_EQ(connection.Receive(reply, vorn_test::kWaitBound), Status::kMessage);
  EXPECT_EQ(reply.type, MSG_OKAY);
  ASSERT_EQ(connection.Receive(reply, vorn_test::kWaitBound), Status::kMessage);  // already read with the OKAY
  ASSERT_EQ(reply.type, MSG_WRNG);
  // The cast needs no check of its own, because the assertion on the type just above has already
  // stopped the test for any other message.
  EXPECT_EQ(static_cast<CVornWRNGReply&>(*reply.message).GetCode(), 3);
  connection.Close();

  const auto& requests = server.Requests();
  // Three replies came back for two requests, since the second request was answered twice.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]->GetType(), MSG_EXST);
  auto* change = dynamic_cast<CVornCHNGTransaction*>(requests[1].get());
  ASSERT_NE(change, nullptr);
  EXPECT_EQ(change->GetOperation(), CHNG_STOP);
}

TEST(AdminConnectionTest, SilenceTimesOutAndTheServerClosingIsReported) {
  // The first step answers with nothing, which produces the time-out; the second sends only the
  // first 7 bytes of an OKAY.
  StandInServer server({{{}}, {{EncodeMessage(CVornOKReply()).substr(0, 7)}}});
  AdminConnection connection;
  ASSERT_TRUE(connection.Connect("localhost", server.Port()));
  ASSERT_TRUE(connection.Send(CVornGCFGTransaction()));
  DecodedMessage reply;
  // This wait is meant to run out, so it is short. The waits with kWaitBound end as soon as
  // something arrives.
  EXPECT_EQ(connection.Receive(reply, std::chrono::milliseconds(200)), Status::kTimeOut);
  // Half a reply, then the server's script ends: it closes once we close our
  // sending side.
  ASSERT_TRUE(connection.Send(CVornGCFGTransaction()));
  ::shutdown(connection.Descriptor(), SHUT_WR);
  // The half reply is not handed out as a message, and the end of the stream is told apart from
  // silence.
  EXPECT_EQ(connection.Receive(reply, vorn_test::kWaitBound), Status::kClosed);
}

TEST(AdminConnectionTest, BytesThatCannotBeAMessageAreInvalid) {
  StandInServer server({{{"HELLO WORLD, THIS IS NOT A MESSAGE"}}});
  AdminConnection connection;
  ASSERT_TRUE(connection.Connect("127.0.0.1", server.Port()));
  ASSERT_TRUE(connection.Send(CVornEXSTTransaction()));
  DecodedMessage reply;
  EXPECT_EQ(connection.Receive(reply, vorn_test::kWaitBound), Status::kInvalid);
  // The junk is not skipped: without a readable message there is no known place where the next one
  // starts, so asking again gives the same answer.
  EXPECT_EQ(connection.Receive(reply, vorn_test::kWaitBound), Status::kInvalid);
}

TEST(AdminConnectionTest, ConnectFailsWithAReasonAndNothingIsSentUnconnected) {
  // A port that was free a moment ago: bound, then closed again.
  uint16_t port = 0;
  {
    // The inner block destroys first the connection and then the server, so nothing of this test
    // listens on the port when it is tried again below.
    StandInServer server({});
    port = server.Port();
    AdminConnection wake;
    wake.Connect("127.0.0.1", port);
  }
  AdminConnection connection;
  std::string error;
  EXPECT_FALSE(connection.Connect("127.0.0.1", port, std::chrono::milliseconds(2000), &error));
  EXPECT_NE(error.find("cannot connect"), std::string::npos) << error;
  EXPECT_FALSE(connection.IsConnected());
  // Sending without a connection is reported by the return value, so a caller has to look at it.
  EXPECT_FALSE(connection.Send(CVornEXSTTransaction()));
  EXPECT_FALSE(connection.Send(CVornLGINReply(MSG_LOOK)));  // LOOK is never sent
}

}  // namespace
