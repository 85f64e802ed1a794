#pragma once
// The connection to a server's administration port, shared by every window
// of the client: an asynchronous connect with a time-out, and one request
// outstanding at a time.
//
// A window sends a request with itself as the owner and two handlers: the
// reply handler gets the one whole reply to that request (joined from any
// number of reads, cut from reads that hold more), the time-out handler
// runs when no reply came within the time. A request whose owner is
// destroyed, or that timed out, is given up: the server still answers it,
// and that one answer is read and dropped (RequestChannel), never handed to
// the next request. Handlers run from the event loop, never inside a read.
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "admin/logic/request_channel.h"
#include "message/message_types.h"

class QWidget;

namespace vorn::brennick {

class AdminClient : public QObject {
  Q_OBJECT

 public:
  using Message = vorn::message::CVornAbstractTypeTransaction;
  using ReplyHandler = std::function<void(std::unique_ptr<Message>)>;
  using TimeoutHandler = std::function<void()>;

  enum ConnectResult { kConnected = 0, kConnectFailed = 1, kConnectTimedOut = 2 };

  explicit AdminClient(QObject* parent = nullptr);
  ~AdminClient() override;

  // Starts connecting; connectDone reports the result. A connection that is
  // open is closed first.
  void ConnectTo(const QString& host, quint16 port);
  bool IsConnected() const;
  void Close();

  // Sends one request; false (nothing sent) while a request is outstanding
  // or the client is connecting. `accepted` lists the reply types the owner
  // takes besides WRNG; a reply of another type (or one that decodes to no
  // object) is dropped, and the request then ends in its time-out.
  bool Send(const Message& request, QObject* owner, std::vector<int32_t> accepted, ReplyHandler onReply,
            TimeoutHandler onTimeout);
  // True while a request waits for its reply or a connect runs: the client's
  // one request-outstanding flag (the wait cursor shows meanwhile).
  bool Busy() const { return m_busy; }
  // The owner gives up its request; its reply will be dropped.
  void Abandon();
  // Marks the client busy while a window does something that must not be
  // interrupted by a request (starting the browser).
  void SetBusy(bool busy);

  // Tests shorten the waits; 10 s each by default.
  void SetTimeouts(int connectMs, int requestMs);
  int RequestTimeoutMs() const { return m_requestLimitMs; }

 signals:
  void connectDone(int result, const QString& reason);
  // The server ended the connection.
  void serverClosed();

 private:
  void OnReadable();
  void OnTick();
  void OnDisconnected();
  void Finish();

  QTcpSocket m_socket;
  RequestChannel m_channel;
  QTimer m_connectTimer;
  QTimer m_requestTimer;
  QElapsedTimer m_requestClock;
  bool m_connecting = false;
  bool m_closing = false;
  bool m_busy = false;
  int m_connectLimitMs = 10000;
  int m_requestLimitMs = 10000;

  struct Pending {
    uint64_t ticket = 0;
    QPointer<QObject> owner;
    QMetaObject::Connection ownerGone;
    QMetaObject::Connection ownerClosed;
    std::vector<int32_t> accepted;
    ReplyHandler onReply;
    TimeoutHandler onTimeout;
    bool answered = false;  // a reply came but was not one the owner takes
  };
  std::unique_ptr<Pending> m_pending;
};

// The "View Log" buttons of the dialogs: asks the server for the address of
// a log (the server's own when `project` is empty) and opens it in the
// browser. A warning, an address that is no web URL, a browser that does not
// start or a time-out is told in a message box over `owner`, which owns the
// request (closed before the answer, it never sees it). Nothing is sent
// while the client is busy.
void OpenLogUrl(AdminClient& client, QWidget* owner, const std::string& project);

}  // namespace vorn::brennick
