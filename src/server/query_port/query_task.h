#pragma once
// CQueryTask: one accepted query-port connection, served on a query-pool
// thread: it reads the query type and project, finds the project's open
// textbase, routes the request to a query object and writes the answer or
// an error text, then closes the connection. The protocol is described in
// docs/formats/query-port.md.
//
// A document answer (type 3) asks the scheduler for its document's bytes
// once it knows them; when they do not fit, the task hands its socket and
// request to a new task that waits in the document lane, and ends without
// an answer (document_turns.h).
#include <cstdint>
#include <string>

#include "server/query_port/query_scheduler.h"

namespace vorn::tarvind {

class QueryConnection;
class VornDBManager;

class CQueryTask : public SchedulableTask {
 public:
  // Takes the accepted socket and its request, read already.
  CQueryTask(int socket, VornDBManager& projects, std::string request);
  // Closes the socket when the task never ran.
  ~CQueryTask() override;

  // Serve inside a handler for every exception: 1 when the request was
  // answered normally, else 0.
  int Run() override;
  // The protocol itself.
  int Serve();

  // Gives the socket back (the task was refused by the pool).
  int ReleaseSocket();

  const std::string& GetProjectName() const { return m_project; }

 private:
  // Writes the text as it stands (no line end), counts an error answer for
  // the project, traces it and logs it (severity 3).
  void SendError(QueryConnection& out, const std::string& project, const std::string& text);
  // The same with a text for the client that differs from the logged one.
  void SendError(QueryConnection& out, const std::string& project, const std::string& text,
                 const std::string& answer);
  // A text that names what the client sent (`name`): logged as it is,
  // answered with the name escaped for HTML.
  void SendNameError(QueryConnection& out, const std::string& project, int textId, const std::string& name);
  // True when the document of `bytes` may be built now; else the request
  // waits in the document lane for its bytes (a new task holds the socket)
  // and this one ends without an answer.
  bool TakeDocumentTurn(QueryConnection& connection, uint64_t bytes);

  int m_socket;
  VornDBManager& m_projects;
  std::string m_request;
  std::string m_project;
  bool m_servedBefore = false;  // a document request back from waiting for its bytes: counted already
};

}  // namespace vorn::tarvind
