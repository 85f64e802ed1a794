#pragma once
// The real tarvind for the window flows: a world with the administrator
// "admin" (password "s3cret") that makes the projects it is sent a
// definition for, and a relay in front of its administration port that
// passes every byte on and keeps the client's requests, decoded, for the
// test to look at.
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

#include "message/message_stream.h"
#include "message/transaction.h"
#include "server_process.h"
#include "support/util/signature.h"
#include "window_test_util.h"

namespace window_test {

inline constexpr char kAdminUser[] = "admin";
inline constexpr char kAdminPassword[] = "s3cret";

// The administrator, and where the server writes a project made from a
// definition (its files, its search page and the page's templates).
inline void ConfigureAdminWorld(server_test::ServerWorld& world, const std::string& dir) {
  world.SetNumber("Orvex Server\\Users", kAdminUser, signature32(kAdminPassword).GetValue());
  world.SetText("Orvex Server", "HTMLRoot", "http://search.example");
  world.SetText("Orvex Server", "DBRoot", dir + "/db");
  world.SetText("Orvex Server", "HTMLDir", dir + "/html");
  world.SetText("Orvex Server", "CGIRoot", "/cgi-bin");
  world.SetText("Orvex Server", "Data", std::string(VORN_SOURCE_DIR) + "/data/web");
  world.SetText("Orvex Server", "WebThemes", std::string(VORN_SOURCE_DIR) + "/data/web/WebThemes");
}

class RecordingRelay : public QObject {
 public:
  using Message = vorn::message::CVornAbstractTypeTransaction;
  // The client's requests in the order they came, over every connection.
  std::vector<std::unique_ptr<Message>> sent;

  explicit RecordingRelay(quint16 target) : m_target(target) {
    QVERIFY(m_server.listen(QHostAddress::LocalHost, 0));
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* client = m_server.nextPendingConnection()) Relay(client);
    });
  }
  int Port() const { return m_server.serverPort(); }

  // The last request of that type (null when none came).
  const Message* Last(int32_t type) const {
    for (auto it = sent.rbegin(); it != sent.rend(); ++it)
      if ((*it)->GetType() == type) return it->get();
    return nullptr;
  }

 private:
  void Relay(QTcpSocket* client) {
    auto* server = new QTcpSocket(client);
    server->connectToHost(QHostAddress::LocalHost, m_target);
    if (!server->waitForConnected(kWaitMs)) return client->disconnectFromHost();
    m_stream = vorn::message::MessageStream();
    connect(client, &QTcpSocket::readyRead, this, [this, client, server] {
      const QByteArray bytes = client->readAll();
      Record(bytes);
      server->write(bytes);
    });
    connect(server, &QTcpSocket::readyRead, client, [client, server] { client->write(server->readAll()); });
    connect(client, &QTcpSocket::disconnected, server, &QTcpSocket::disconnectFromHost);
    connect(server, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
  }
  void Record(const QByteArray& bytes) {
    m_stream.Append(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    for (;;) {
      vorn::message::DecodedMessage next = m_stream.Next();
      if (next.status != vorn::message::DecodeStatus::kComplete) break;
      if (next.message) sent.push_back(std::move(next.message));
    }
  }

  quint16 m_target;
  QTcpServer m_server;
  vorn::message::MessageStream m_stream;
};

}  // namespace window_test
