#pragma once
// The shared set-up of the tests of the administration port against the real
// tarvind on loopback: a server world in a scratch folder with one
// administrator, a project of one HTML page (which "brown" finds), and one
// request with its reply on a connection.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/wait.h"
#include "html_project.h"
#include "message/admin_connection.h"
#include "message/replies.h"
#include "message/transaction.h"
#include "server_process.h"
#include "support/util/signature.h"

namespace server_test {

inline constexpr char kAdminUser[] = "admin";
inline constexpr char kAdminPassword[] = "s3cret";

// One reply (or why none came) on an administration connection.
struct AdminExchange {
  vorn::message::AdminConnection::ReceiveStatus status = vorn::message::AdminConnection::ReceiveStatus::kError;
  vorn::message::DecodedMessage reply;
  int32_t Type() const { return reply.message ? reply.message->GetType() : vorn::message::MSG_NONE; }
  // The warning's code; -1 when the reply is no warning.
  int32_t Code() const {
    const auto* warning = dynamic_cast<const vorn::message::CVornWRNGReply*>(reply.message.get());
    return warning != nullptr ? warning->GetCode() : -1;
  }
};

// The bound only ends a wait for a reply that never comes: a loaded machine
// may take longer than a client's usual time-out.
inline AdminExchange Receive(vorn::message::AdminConnection& connection,
                             std::chrono::milliseconds limit = vorn_test::kWaitBound) {
  AdminExchange exchange;
  exchange.status = connection.Receive(exchange.reply, limit);
  return exchange;
}

// Sends one request and reads its reply.
inline AdminExchange Ask(vorn::message::AdminConnection& connection,
                         const vorn::message::CVornAbstractTypeTransaction& request) {
  if (!connection.Send(request)) return {};
  return Receive(connection);
}

// A test of the real server: its world in <dir>, the administrator
// kAdminUser, and the project `project` of one page in <dir>/project
// (m_cfg) that the test may put on the start-up list.
class AdminServerTest : public ::testing::Test {
 protected:
  AdminServerTest(std::string folderPrefix, std::string project)
      : m_folderPrefix(std::move(folderPrefix)), m_project(std::move(project)) {}

  void SetUp() override {
    m_dir = MakeTempFolder(m_folderPrefix);
    ASSERT_FALSE(m_dir.empty());
    m_world = std::make_unique<ServerWorld>(m_dir);
    m_world->SetNumber("Orvex Server\\Users", kAdminUser, signature32(kAdminPassword).GetValue());
    const std::string folder = m_dir + "/project";
    m_cfg = WriteHtmlProject(folder, m_project);
    WriteDoc(folder, "a.html", "Alpha report", "The quick brown fox.");
  }
  void TearDown() override {
    m_world.reset();
    std::filesystem::remove_all(m_dir);
  }

  // Where projects made from definitions go: <dir>/db, pages in <dir>/html.
  std::string ConfigureProjectFolders() {
    m_world->SetText("Orvex Server", "DBRoot", m_dir + "/db");
    m_world->SetText("Orvex Server", "HTMLDir", m_dir + "/html");
    m_world->SetText("Orvex Server", "CGIRoot", "/cgi-bin");
    m_world->SetText("Orvex Server", "Data", std::string(VORN_SOURCE_DIR) + "/data/web");
    m_world->SetText("Orvex Server", "WebThemes", std::string(VORN_SOURCE_DIR) + "/data/web/WebThemes");
    return m_dir + "/db";
  }
  void Start(const std::vector<std::string>& startupList = {}) {
    m_world->SetStartupList(startupList);
    ASSERT_TRUE(m_world->Start()) << ReadFile(m_dir + "/tarvind.out");
  }

  std::string m_dir;
  std::string m_cfg;
  std::unique_ptr<ServerWorld> m_world;

 private:
  std::string m_folderPrefix;
  std::string m_project;
};

}  // namespace server_test
