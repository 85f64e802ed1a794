#pragma once
// Helpers of the window flows: the table of QTest classes, screenshots
// under the build folder, the recorded message boxes and opened URLs, a
// per-test settings file and servers file, and a scripted stand-in for the
// server's administration port.
#include <QAbstractButton>
#include <QDir>
#include <QPixmap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWidget>
#include <QWizard>
#include <QtTest>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "admin/logic/client_settings.h"
#include "admin/logic/servers_file.h"
#include "admin/logic/url_launch.h"
#include "admin/windows/prompts.h"
#include "common/temp_folder.h"
#include "common/qt_app.h"
#include "message/db_definition.h"
#include "message/db_list.h"
#include "message/message_stream.h"
#include "message/transaction.h"
#include "message/update_outcomes.h"

namespace window_test {

// The bound of every wait of the flows for what will happen (a window, an
// answer, a status): it only ends a hang, a loaded machine just takes
// longer. QTRY_VERIFY and QTRY_COMPARE would give up after five seconds.
inline constexpr int kWaitMs = vorn_test::kWindowWaitMs;
#define WAIT_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, window_test::kWaitMs)
#define WAIT_VERIFY2(expr, message) QTRY_VERIFY2_WITH_TIMEOUT(expr, message, window_test::kWaitMs)
#define WAIT_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, window_test::kWaitMs)

using FlowMaker = std::function<QObject*()>;
inline std::vector<std::pair<const char*, FlowMaker>>& Flows() {
  static std::vector<std::pair<const char*, FlowMaker>> flows;
  return flows;
}
struct RegisterFlows {
  RegisterFlows(const char* name, FlowMaker make) { Flows().emplace_back(name, std::move(make)); }
};

// Saves a picture of the widget as <build>/screenshots/brennick/<name>.png.
inline void Shoot(QWidget* widget, const QString& name) {
  QDir().mkpath(BRENNICK_SCREENSHOTS);
  QVERIFY(widget->grab().save(QString(BRENNICK_SCREENSHOTS) + "/" + name + ".png"));
}

// Presses a shown, enabled button with the mouse, as a user does; false
// (and a note saying which) when a user could not press it.
inline bool Press(QAbstractButton* button) {
  if (button == nullptr || !button->isVisible() || !button->isEnabled()) {
    qWarning("the button \"%s\" cannot be pressed", button != nullptr ? qPrintable(button->text()) : "(none)");
    return false;
  }
  QTest::mouseClick(button, Qt::LeftButton);
  return true;
}

// Presses a wizard's Next until the page shows; false when Next cannot be
// pressed or a page keeps the wizard.
inline bool NextTo(QWizard* wizard, QWizardPage* page) {
  while (wizard->currentPage() != page) {
    QWizardPage* shown = wizard->currentPage();
    if (!Press(wizard->button(QWizard::NextButton)) || wizard->currentPage() == shown) return false;
  }
  return true;
}

// Message boxes and URLs, recorded instead of shown and opened.
struct Recorder {
  QStringList told;
  QStringList asked;
  bool answer = true;
  std::vector<std::string> opened;
  Recorder() {
    vorn::brennick::SetPromptHandler({[this](const QString& text) { told << text; },
                                      [this](const QString& text) {
                                        asked << text;
                                        return answer;
                                      }});
    vorn::brennick::SetUrlLauncher([this](const std::string& url) {
      opened.push_back(url);
      return true;
    });
  }
  ~Recorder() {
    vorn::brennick::SetPromptHandler({});
    vorn::brennick::SetUrlLauncher({});
  }
};

// A settings file and a servers file naming one server.
struct ClientFiles {
  vorn_test::TempFolder folder{"brennick-flow"};
  bool m_rateSet = false;
  vorn::brennick::ClientSettings Settings(const std::string& host, int port) {
    vorn::brennick::ClientSettings settings(folder.Path() + "/brennick.reg");
    vorn::brennick::SaveServersFile(settings.ServersDirectory(), {{host, port}});
    // No timer refresh unless a test asks: a command sent while a refresh
    // is out would be skipped.
    if (!m_rateSet) settings.SaveRefreshRate(0);
    m_rateSet = true;
    return settings;
  }
};

// The administration port as a script: every whole request is recorded,
// and `respond` gives the bytes to answer it with (empty: answer later
// with Send).
inline std::string Bytes(const vorn::message::CVornAbstractTypeTransaction& message);

class StandInServer : public QObject {
 public:
  using Message = vorn::message::CVornAbstractTypeTransaction;
  std::function<std::string(const Message&)> respond;
  std::vector<std::unique_ptr<Message>> received;
  int connections = 0;
  vorn::message::CVornOutcomeList outcomes;
  int outcomeRequests = 0;

  StandInServer() {
    QVERIFY(m_server.listen(QHostAddress::LocalHost, 0));
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        ++connections;
        m_socket = socket;
        m_stream = vorn::message::MessageStream();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnRead(socket); });
      }
    });
  }
  int Port() const { return m_server.serverPort(); }
  const Message* Last() const { return received.empty() ? nullptr : received.back().get(); }
  int32_t LastType() const { return received.empty() ? -1 : received.back()->GetType(); }

  // Writes bytes to the client as they are.
  void Send(const std::string& bytes) {
    if (m_socket == nullptr) return;
    m_socket->write(bytes.data(), static_cast<qint64>(bytes.size()));
    m_socket->flush();
  }
  // Writes bytes in `pieces` parts, letting the client read between them.
  void SendInPieces(const std::string& bytes, int pieces) {
    const size_t size = (bytes.size() + pieces - 1) / pieces;
    for (size_t at = 0; at < bytes.size(); at += size) {
      Send(bytes.substr(at, size));
      QTest::qWait(30);
    }
  }
  void Disconnect() {
    if (m_socket != nullptr) m_socket->disconnectFromHost();
  }
  // The server goes away (its connection and its port), and comes back on
  // the same port.
  void GoAway() {
    Disconnect();
    m_server.close();
  }
  bool ComeBack(quint16 port) { return m_server.listen(QHostAddress::LocalHost, port); }

 private:
  void OnRead(QTcpSocket* socket) {
    const QByteArray bytes = socket->readAll();
    m_stream.Append(std::string_view(bytes.constData(), bytes.size()));
    for (;;) {
      vorn::message::DecodedMessage next = m_stream.Next();
      if (next.status != vorn::message::DecodeStatus::kComplete) break;
      if (!next.message) continue;
      // The outcome list the window asks for after each project list is
      // answered here (`outcomes`, none by default), apart from the
      // requests a test scripts and counts.
      if (next.message->GetType() == vorn::message::MSG_OUTC) {
        ++outcomeRequests;
        Send(Bytes(outcomes));
        continue;
      }
      received.push_back(std::move(next.message));
      const std::string answer = respond ? respond(*received.back()) : std::string();
      if (!answer.empty()) Send(answer);
    }
  }

  QTcpServer m_server;
  QTcpSocket* m_socket = nullptr;
  vorn::message::MessageStream m_stream;
};

inline std::string Bytes(const vorn::message::CVornAbstractTypeTransaction& message) {
  return vorn::message::EncodeMessage(message);
}

// The bytes of a definition as the client sends it (ADDB), whatever its
// type: a definition read back (INFR) compares with one sent.
inline std::string AsSent(vorn::message::CDBDefinitionType definition) {
  definition.SetType(vorn::message::MSG_ADDB);
  return vorn::message::EncodeMessage(definition);
}

// The bytes of a project list (DBLS) of these rows.
inline std::string ProjectList(std::vector<vorn::message::DBList> rows) {
  vorn::message::CVornDBList list;
  for (vorn::message::DBList& row : rows) list.AddRow(std::move(row));
  return Bytes(list);
}

}  // namespace window_test
