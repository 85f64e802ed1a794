/*
 * Runs one connection and at most one request on it, driven by socket and timer signals. ConnectTo
 * starts a timer, and whichever of connected, error or time-out comes first clears m_connecting,
 * which makes the others return early, and emits connectDone. Send keeps the request in m_pending
 * under a ticket from the channel; OnReadable matches replies by that ticket, and Finish clears
 * the request whether it was answered, given up or cut off. m_busy covers both phases.
 */
#include "admin/windows/admin_client.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <algorithm>

#include "admin/logic/numbers.h"
#include "admin/logic/url_launch.h"
#include "admin/windows/prompts.h"
#include "message/replies.h"
#include "message/requests.h"
#include "message/warning_text.h"
#include "message/transaction.h"

namespace vorn::brennick {

AdminClient::AdminClient(QObject* parent) : QObject(parent) {
  m_connectTimer.setSingleShot(true);
  connect(&m_connectTimer, &QTimer::timeout, this, [this] {
    if (!m_connecting) return;
    // Cleared before abort(), so that anything the socket signals meanwhile finds no connect
    // running and connectDone goes out once.
    m_connecting = false;
    m_socket.abort();
    SetBusy(false);
    emit connectDone(kConnectTimedOut, "no connection within the time");
  });
  connect(&m_socket, &QTcpSocket::connected, this, [this] {
    if (!m_connecting) return;
    m_connecting = false;
    m_connectTimer.stop();
    m_channel.Reset();
    SetBusy(false);
    emit connectDone(kConnected, {});
  });
  connect(&m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
    // An error on an established connection is passed over here; its loss is handled by
    // OnDisconnected.
    if (!m_connecting) return;
    m_connecting = false;
    m_connectTimer.stop();
    // Read before abort(), because closing a device resets its error text.
    const QString reason = m_socket.errorString();
    m_socket.abort();
    SetBusy(false);
    emit connectDone(kConnectFailed, reason);
  });
  connect(&m_socket, &QTcpSocket::readyRead, this, &AdminClient::OnReadable);
  connect(&m_socket, &QTcpSocket::disconnected, this, &AdminClient::OnDisconnected);
  connect(&m_requestTimer, &QTimer::timeout, this, &AdminClient::OnTick);
}

AdminClient::~AdminClient() {
  // The socket is destroyed after this body and may still signal its disconnection; the flag makes
  // OnDisconnected ignore that.
  m_closing = true;
  if (m_busy) QApplication::restoreOverrideCursor();
}

void AdminClient::SetTimeouts(int connectMs, int requestMs) {
  m_connectLimitMs = connectMs;
  m_requestLimitMs = requestMs;
}

void AdminClient::SetBusy(bool busy) {
  // Qt stacks override cursors, so each one set must be restored once; repeated calls with the
  // same value must not touch the stack.
  if (busy == m_busy) return;
  m_busy = busy;
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void AdminClient::ConnectTo(const QString& host, quint16 port) {
  Close();
  m_connecting = true;
  SetBusy(true);
  m_connectTimer.start(m_connectLimitMs);
  m_socket.connectToHost(host, port);
}

bool AdminClient::IsConnected() const {
  return !m_connecting && m_socket.state() == QAbstractSocket::ConnectedState;
}

void AdminClient::Close() {
  // A request still outstanding ends without either of its handlers being called.
  if (m_pending) Abandon();
  m_connecting = false;
  m_connectTimer.stop();
  // abort() on an open connection signals disconnected during the call; the flag keeps the
  // client's own closing from being emitted as serverClosed.
  m_closing = true;
  m_socket.abort();
  m_closing = false;
  m_channel.Reset();
  SetBusy(false);
}

bool AdminClient::Send(const Message& request, QObject* owner, std::vector<int32_t> accepted, ReplyHandler onReply,
                       TimeoutHandler onTimeout) {
  if (m_busy || !IsConnected()) return false;
  const std::string bytes = vorn::message::EncodeMessage(request);
  uint64_t ticket = 0;
  // The empty test comes first, so a message that encodes to nothing never takes a ticket.
  if (bytes.empty() || !m_channel.Begin(ticket)) return false;
  m_pending = std::make_unique<Pending>();
  m_pending->ticket = ticket;
  m_pending->owner = owner;
  m_pending->accepted = std::move(accepted);
  m_pending->onReply = std::move(onReply);
  m_pending->onTimeout = std::move(onTimeout);
  // A window that closes or goes away gives its request up with it.
  const auto giveUp = [this, ticket] {
    // The ticket is compared because a later request may be pending by the time the signal comes,
    // and that one must stay.
    if (m_pending && m_pending->ticket == ticket) Abandon();
  };
  m_pending->ownerGone = connect(owner, &QObject::destroyed, this, giveUp);
  if (auto* dialog = qobject_cast<QDialog*>(owner)) {
    m_pending->ownerClosed = connect(dialog, &QDialog::finished, this, giveUp);
  }
  SetBusy(true);
  m_requestClock.start();
  // The limit is checked once a second (more often when a test shortens it).
  m_requestTimer.start(std::min(1000, std::max(10, m_requestLimitMs / 5)));
  m_socket.write(bytes.data(), static_cast<qint64>(bytes.size()));
  return true;
}

void AdminClient::Finish() {
  m_requestTimer.stop();
  if (m_pending) {
    // Without this, an owner that sends many requests would gather a pair of dead connections for
    // each.
    disconnect(m_pending->ownerGone);
    disconnect(m_pending->ownerClosed);
  }
  m_pending.reset();
  SetBusy(false);
}

void AdminClient::Abandon() {
  if (!m_pending) return;
  // Without an answer, the reply is still to come and the channel has to drop it. Once `answered`
  // is set, that reply has already been read.
  if (!m_pending->answered) m_channel.Abandon();
  Finish();
}

void AdminClient::OnTick() {
  if (!m_pending) {
    m_requestTimer.stop();
    return;
  }
  if (!LimitPassed(0, m_requestClock.elapsed(), m_requestLimitMs)) return;
  // Taken out before Abandon() destroys m_pending. The handler runs last, when the client is idle
  // again.
  TimeoutHandler onTimeout = std::move(m_pending->onTimeout);
  QPointer<QObject> owner = m_pending->owner;
  Abandon();
  if (owner && onTimeout) onTimeout();
}

void AdminClient::OnReadable() {
  const QByteArray bytes = m_socket.readAll();
  std::vector<RequestChannel::Reply> replies = m_channel.Feed(std::string_view(bytes.constData(), bytes.size()));
  for (RequestChannel::Reply& reply : replies) {
    if (!m_pending || m_pending->ticket != reply.ticket) continue;
    const int32_t type = reply.message ? reply.message->GetType() : vorn::message::MSG_NONE;
    const std::vector<int32_t>& accepted = m_pending->accepted;
    if (type != vorn::message::MSG_WRNG && std::find(accepted.begin(), accepted.end(), type) == accepted.end()) {
      m_pending->answered = true;  // not an answer the owner takes: the time-out reports it
      continue;
    }
    // Handler and owner are taken out first because Finish() destroys m_pending, and the list
    // `accepted` refers to goes with it.
    ReplyHandler onReply = std::move(m_pending->onReply);
    QPointer<QObject> owner = m_pending->owner;
    Finish();
    if (!owner || !onReply) continue;
    // Handed over from the event loop, after this read has returned; a
    // window destroyed meanwhile gets nothing.
    auto message = std::make_shared<std::unique_ptr<Message>>(std::move(reply.message));
    // Captures of this lambda are const, so a unique_ptr held directly could not be moved from;
    // through the shared_ptr the handler can take ownership of the message.
    QMetaObject::invokeMethod(
        owner, [onReply = std::move(onReply), message] { onReply(std::move(*message)); }, Qt::QueuedConnection);
  }
}

void AdminClient::OnDisconnected() {
  if (m_closing) return;
  // Neither handler runs. The loss is reported by serverClosed alone, emitted after the request
  // and the channel are cleared, so a receiver may connect again at once.
  Finish();
  m_channel.Reset();
  emit serverClosed();
}

void OpenLogUrl(AdminClient& client, QWidget* owner, const std::string& project) {
  using namespace vorn::message;
  if (client.Busy()) return;
  // The handlers may keep the plain owner pointer, since the client calls them only while the
  // owner exists.
  client.Send(
      CVornGURLTransaction(project, GURL_LOG), owner, {MSG_URLR},
      [owner](std::unique_ptr<AdminClient::Message> reply) {
        // A warning or an address that is no web URL is said, never dropped.
        const auto* url = dynamic_cast<const CVornGURLReply*>(reply.get());
        // A reply that is neither type leaves both pointers null and is told as an invalid URL.
        const auto* warning = dynamic_cast<const CVornWRNGReply*>(reply.get());
        const std::string problem =
            url != nullptr ? OpenServerUrl(&url->GetUrl(), 0)
                           : OpenServerUrl(nullptr, warning != nullptr ? warning->GetCode() : WRNG_INVALID_URL);
        if (!problem.empty()) Tell(owner, QString::fromStdString(problem));
      },
      [owner] { Tell(owner, "Request timed out"); });
}

}  // namespace vorn::brennick
