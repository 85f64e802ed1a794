#pragma once
// The administration requests and their replies: the session rule (one
// administrator at a time, nothing but LGIN before a login) and one handler
// per request type. Runs on the main thread only; a connection is named by
// an id that the administration port gives it.
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "message/message_types.h"
#include "message/transaction.h"

class CTaskInfoArray;
class OrvexConfig;

namespace vorn::tarvind {

class VornDBManager;

// What the handlers need of the server.
struct AdminServerView {
  VornDBManager* projects = nullptr;
  OrvexConfig* config = nullptr;
  std::time_t startTime = 0;
  std::function<void(CTaskInfoArray&)> runningTasks;
  // True when the server could listen on the port (its own ports count as
  // such).
  std::function<bool(uint16_t)> canListenOn;
  std::string programName;  // file name without folder and extension
  // The search-form writer plug-in of new projects (by file name: from the
  // program's folder).
  std::string formLibrary = "libCalvora.so";
};

class AdminHandlers {
 public:
  using Message = vorn::message::CVornAbstractTypeTransaction;
  using Reply = std::unique_ptr<Message>;

  explicit AdminHandlers(AdminServerView server) : m_server(std::move(server)) {}

  // The reply to one decoded message of connection `connection`; null when
  // nothing is to be sent (LGUT). A reply with close-after-send 1 ends the
  // connection once it is sent.
  Reply Dispatch(int connection, const vorn::message::DecodedMessage& received);

  // The connection is gone: its session, if it holds it, ends.
  void ConnectionClosed(int connection);
  bool SessionOpen() const { return m_sessionHolder >= 0; }
  bool HoldsSession(int connection) const { return m_sessionHolder == connection; }

 private:
  Reply Login(int connection, const Message& request);
  Reply Logout(int connection);
  Reply ListProjects();
  // OUTC: the outcome of each project's last update that left a note.
  Reply UpdateOutcomes();
  Reply ProjectInfo(const Message& request);
  Reply AddProject(const Message& request);
  Reply ChangeProject(const Message& request);
  Reply ChangePort(const Message& request);
  Reply Statistics(const Message& request);
  Reply GetConfig();
  Reply SetConfig(const Message& request);
  Reply GetUrl(const Message& request);
  Reply ChangePassword(const Message& request);
  Reply LastError() const;

  AdminServerView m_server;
  int m_sessionHolder = -1;
  std::string m_sessionUser;  // the user name the session logged in with
};

}  // namespace vorn::tarvind
