#pragma once
// CQueryTask: one accepted query-port connection, served on a query-pool
// thread: it reads the query type and project, finds the project's open
// textbase, routes the request to a query object and writes the answer or
// an error text, then closes the connection. The protocol is described in
// docs/formats/query-port.md.
//
// A request of the plain lane (the quick one) runs with a slice of work
// (search/query/work_slice.h: processor time, and bytes of pages parsed
// for its extracts). One that uses it up goes on as an expensive request
// when that lane has a thread for it; otherwise it stops before it has
// written a byte, and its request (with its socket) waits in the expensive
// lane like any costly request, served from the start there without a
// slice, or is answered busy when that room is full. So a request that only
// looks cheap holds a quick thread for a slice, never for its whole work.
//
// A document answer (type 3) asks the scheduler for its document's bytes
// once it knows them; when they do not fit, the task hands its socket and
// request to a new task that waits in the document lane, and ends without
// an answer (document_turns.h).
#include <cstdint>
#include <functional>
#include <string>

#include "search/query/work_slice.h"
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
  // The protocol itself, over the socket.
  int Serve();
  // Serves the request on the calling thread (the event loop) without
  // touching the socket, which stays the task's: the answer is left in
  // `answer` for the loop to send (empty: the connection is closed without
  // a word). False when reading was aborted: the connection is closed at
  // once. For plain requests
  // only (a document may have to wait for its turn). `client`: the peer's
  // address. It runs with a slice of work as on a quick thread: one that
  // uses it up stops, and TakeRequestForThread gives its request back, to
  // be handed to the expensive lane.
  bool AnswerHere(const std::string& client, std::string& answer);
  // After AnswerHere: the request when its work outgrew the loop (empty
  // otherwise).
  std::string TakeRequestForThread();


  // Where the socket goes once its answer has been sent whole: a function
  // that waits for the client's end without holding a query thread (the
  // event loop's), and closes it. Without one the task waits itself.
  using Closer = std::function<void(int fd)>;
  void SetCloser(Closer closer) { m_closer = std::move(closer); }

  // Gives the socket back (the task was refused by the pool).
  int ReleaseSocket();
  // The client reset its connection while the request waited.
  bool HasClientGone() const override;
  // A request is named by its whole text (a document's: project, list
  // number and place).
  const std::string& RequestKey() const override { return m_request; }

  const std::string& GetProjectName() const { return m_project; }

 private:
  // Writes the text as it stands (no line end), counts an error answer for
  // the project, traces it and logs it (severity 3).
  void SendError(QueryConnection& out, const std::string& project, const std::string& text);
  // The same with a text for the client that differs from the logged one.
  void SendError(QueryConnection& out, const std::string& project, const std::string& text,
                 const std::string& answer);
  // The protocol over a connection whose request is in hand.
  int Answer(QueryConnection& connection);
  // Answer, with a text of its own for a search that ran out of room.
  int AnswerOrSayWhy(QueryConnection& connection);
  // A text that names what the client sent (`name`): logged as it is,
  // answered with the name escaped for HTML.
  void SendNameError(QueryConnection& out, const std::string& project, int textId, const std::string& name);
  // True when the document of `bytes` may be built now; else the request
  // waits in the document lane for its bytes (a new task holds the socket)
  // and this one ends without an answer.
  bool TakeDocumentTurn(QueryConnection& connection, uint64_t bytes);
  // The request, whose slice stopped it before it wrote anything, goes to
  // the expensive lane with its socket (or is answered busy).
  void HandOver(QueryConnection& connection, std::string request);
  // Answers "server busy" on this thread and lets the socket go.
  void AnswerBusy();

  int m_socket;
  VornDBManager& m_projects;
  std::string m_request;
  std::string m_project;
  Closer m_closer;
  std::string m_requestForThread;  // AnswerHere's request, when it outgrew the loop
  // A request back from waiting for its bytes, or handed over from the
  // quick lane: counted already.
  bool m_servedBefore = false;
};

}  // namespace vorn::tarvind
