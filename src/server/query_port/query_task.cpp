#include "server/query_port/query_task.h"

#include <unistd.h>

#include <exception>
#include <memory>
#include <new>
#include <vector>

#include "server/query_port/answer_pages.h"
#include "server/log/client_errors.h"
#include "server/pages/document_page.h"
#include "server/pages/error_page.h"
#include "server/projects/project_manager.h"
#include "server/pages/page_text.h"
#include "server/query_port/query.h"
#include "server/log/server_log.h"
#include "server/log/server_strings.h"
#include "server/loop/socket_io.h"
#include "server/pages/work_refusal.h"
#include "support/runtime/statistics.h"
#include "platform/socket.h"

namespace vorn::tarvind {
namespace {

void Count(const std::string& project, int kind) {
  if (VornStatistic* statistics = VornStatistic::GetStatist(1)) statistics->Occured(project, kind);
}

// A quick request's slice; `over` says whether it may go on past it.
search::WorkSlice QuickSlice(std::function<bool()> over) {
  return search::WorkSlice(search::WorkSlice::kDefaultTime, search::WorkSlice::kDefaultBytes, std::move(over));
}

}  // namespace

CQueryTask::CQueryTask(int socket, VornDBManager& projects, std::string request)
    : SchedulableTask(ServerString(IDS_QUERY_THREAD), 1), m_socket(socket), m_projects(projects),
      m_request(std::move(request)) {}

CQueryTask::~CQueryTask() {
  vorn::platform::CloseSocket(m_socket);
}

int CQueryTask::ReleaseSocket() {
  const int socket = m_socket;
  m_socket = -1;
  return socket;
}

bool CQueryTask::HasClientGone() const { return m_socket >= 0 && vorn::platform::HasConnectionEnded(m_socket); }

int CQueryTask::Run() {
  int result = 0;
  try {
    result = Serve();
  } catch (const std::exception& error) {
    TARVIND_TRACE(std::string("Query task failed: ") + error.what());
  } catch (...) {
    TARVIND_TRACE("Query task failed");
  }
  vorn::platform::CloseSocket(m_socket);  // normally given to the connection already
  m_socket = -1;
  Done();
  return result;
}

void CQueryTask::SendError(QueryConnection& out, const std::string& project, const std::string& text) {
  SendError(out, project, text, text);
}

void CQueryTask::SendError(QueryConnection& out, const std::string& project, const std::string& text,
                           const std::string& answer) {
  out.Write(answer);
  Count(project, DB_EVENT_REJECTED_QUERY);
  TARVIND_TRACE_AND_LOG(kError, project, text);
}

void CQueryTask::SendNameError(QueryConnection& out, const std::string& project, int textId,
                               const std::string& name) {
  // The gateway shows the answer as HTML: the name the client sent goes
  // back escaped, so it can never become markup or script in a browser.
  // The log gets the start of it, escaped.
  SendError(out, project, LoadText(textId, {LoggedClientText(name)}), LoadText(textId, {EscapeForHTML(name)}));
}

bool CQueryTask::TakeDocumentTurn(QueryConnection& connection, uint64_t bytes) {
  if (TakeDocumentBytes(bytes)) return true;
  // Its bytes do not fit beside the documents being built: the request
  // waits in the document lane for them, not on this thread.
  const int socket = connection.Release();
  if (socket < 0) return true;  // answered already: it cannot be served again
  auto again = std::make_unique<CQueryTask>(socket, m_projects, std::move(m_request));
  again->m_servedBefore = true;
  WaitForDocumentBytes(std::move(again), bytes);
  return false;
}

int CQueryTask::Serve() {
  // What this request makes the server log counts against the client's share.
  const ServingClient client(vorn::platform::PeerAddress(m_socket));
  // A document answer keeps its request: it may have to wait for its bytes
  // and be served again; so does a quick one, which may be handed over.
  const QueryLane lane = GetLane();
  std::string request;
  if (lane == QueryLane::kExpensive) {
    request = std::move(m_request);
  } else {
    request = m_request;
  }
  QueryConnection connection(ReleaseSocket(), std::move(request));
  int result = 0;
  if (lane == QueryLane::kPlain) {
    search::WorkSlice slice = QuickSlice([this] { return MoveToExpensiveLane(); });
    {
      const search::WorkSliceScope scope(slice);
      result = AnswerOrSayWhy(connection);
    }
    if (slice.Stopped() && !connection.HasAnswered() && !connection.WasAborted()) {
      HandOver(connection, std::move(m_request));
      return 0;
    }
  } else {
    result = AnswerOrSayWhy(connection);
  }
  if (m_closer) {
    const int answered = connection.EndAnswer();
    if (answered >= 0) m_closer(answered);
  }
  return result;
}

void CQueryTask::HandOver(QueryConnection& connection, std::string request) {
  const int socket = connection.Release();
  if (socket < 0) return;
  auto again = std::make_unique<CQueryTask>(socket, m_projects, std::move(request));
  again->m_closer = m_closer;
  again->m_servedBefore = true;
  std::vector<std::unique_ptr<SchedulableTask>> refused;
  WaitInExpensiveLane(std::move(again), refused);
  for (std::unique_ptr<SchedulableTask>& busy : refused) {
    if (auto* task = dynamic_cast<CQueryTask*>(busy.get())) task->AnswerBusy();
  }
}

void CQueryTask::AnswerBusy() {
  QueryConnection out(ReleaseSocket(), std::string());
  out.Write(LoadText(IDS_SERVER_BUSY));
  if (!m_closer) return;  // closed with the connection
  const int answered = out.EndAnswer();
  if (answered >= 0) m_closer(answered);
}

bool CQueryTask::AnswerHere(const std::string& client, std::string& answer) {
  const ServingClient serving(client);
  QueryConnection connection(QueryConnection::KeepAnswer{}, m_request);
  // The loop never does long work: past its slice the request stops, to
  // be served on a thread of the expensive lane.
  search::WorkSlice slice = QuickSlice([] { return false; });
  try {
    const search::WorkSliceScope scope(slice);
    AnswerOrSayWhy(connection);
  } catch (const std::exception& error) {
    TARVIND_TRACE(std::string("Query task failed: ") + error.what());
  } catch (...) {
    TARVIND_TRACE("Query task failed");
  }
  answer = connection.TakeAnswer();
  if (slice.Stopped() && answer.empty() && !connection.WasAborted()) {
    m_requestForThread = std::move(m_request);
    return true;
  }
  return !connection.WasAborted();
}

std::string CQueryTask::TakeRequestForThread() { return std::move(m_requestForThread); }

int CQueryTask::AnswerOrSayWhy(QueryConnection& connection) {
  try {
    return Answer(connection);
  } catch (const std::bad_alloc&) {
    // A hit list that could not spill (its temporary folder full or gone)
    // or memory that ran out: the visitor learns that the search failed,
    // never a list short of hits. Half an answer cannot be mended.
    if (connection.HasAnswered()) throw;
    SendError(connection, m_project, LoadText(IDS_SEARCH_NO_ROOM));
    return 0;
  }
}

int CQueryTask::Answer(QueryConnection& connection) {
  std::string typeLine;
  std::string project;
  if (connection.ReadLine(typeLine) != QueryConnection::ReadResult::kLine ||
      connection.ReadLine(project) != QueryConnection::ReadResult::kLine)
    return 0;  // nothing to answer
  m_project = project;
  const int type = ParseLenientNumber(typeLine);

  VornDBManager::QueryLookup lookup = m_projects.AcquireQuery(project);
  if (lookup.status != VornDBManager::QueryLookup::kFound) {
    if (type == 10 || type == 11) return 0;  // dictionary clients get nothing
    // A name that is no configured project goes to the server's own log and
    // counts: anyone can send any name, and each name would get its files.
    SendNameError(connection, lookup.status == VornDBManager::QueryLookup::kNotFound ? std::string() : project,
                  lookup.errorId, project);
    return 0;
  }
  CQuery query(m_projects, std::move(lookup.lease), project);
  if (!query.BeginQuery()) {
    SendNameError(connection, project, IDS_PROJECT_BEING_UPDATED, project);
    return 0;
  }

  bool ok = false;
  switch (type) {
    case 1:
      if (!m_servedBefore) Count(project, DB_EVENT_QUERY);
      ok = query.ReadRequest(connection) != 0;
      if (ok && query.OfferExpansions()) {
        query.WriteExpansions(connection);
        return 1;
      }
      if (ok) ok = query.RunSearch() != 0;
      break;
    case 3:
    case 4: {
      std::string line;
      if (connection.ReadLine(line) != QueryConnection::ReadResult::kLine) break;
      const bool loaded = query.LoadResultListByNumber(ParseLenientNumber(line)) != 0;
      if (!m_servedBefore) Count(project, type == 3 ? DB_EVENT_DOCUMENT : DB_EVENT_QUERY);
      ok = loaded && query.ReadPositionLines(connection, type) != 0;
      if (ok && type == 3 && !TakeDocumentTurn(connection, DocumentBytes(MakeAnswerContext(query)))) return 0;
      break;
    }
    case 5:
      if (!m_servedBefore) Count(project, DB_EVENT_QUERY);
      ok = query.ReadPositionLines(connection, type) != 0;
      break;
    case 10:
    case 11:
      if (!m_servedBefore) Count(project, DB_EVENT_DICTIONARY);
      ok = query.ReadPositionLines(connection, type) != 0;
      break;
    default:
      SendError(connection, project, LoadText(IDS_INVALID_QUERY_TYPE, {type}));
      return 0;
  }
  if (connection.WasAborted()) return 0;  // dropped: no answer
  // Stopped by its slice of the quick lane: nothing is written, the request
  // is served again in the expensive lane (Serve).
  if (search::SliceStopped()) return 0;
  if (!ok && query.HasExpired()) {
    // An old link is no fault of the server or the request: answered and
    // counted, traced, but kept out of the logs.
    connection.Write(ErrorPage("Search expired", "<P>" + EscapeForHTML(LoadText(IDS_SEARCH_EXPIRED)) + "</P>",
                               SearchFormURLOf(query)));
    Count(project, DB_EVENT_REJECTED_QUERY);
    return 0;
  }
  if (!ok && query.GetParseFailure().code != 0) {
    // Logged already, naming the field; the visitor learns where and why.
    const CQuery::ParseFailure& failure = query.GetParseFailure();
    connection.Write(ParseErrorPage(query.GetErrorText(), failure.text, failure.position, failure.code,
                                    SearchFormURLOf(query)));
    Count(project, DB_EVENT_REJECTED_QUERY);
    return 0;
  }
  if (!ok) {
    if (query.GetWorkBudget().Exceeded()) {
      // Too much work: the visitor learns what to narrow (the term comes
      // back escaped, as the gateway shows the answer as HTML).
      SendError(connection, project, WorkRefusalText(query.GetWorkBudget(), false),
                WorkRefusalText(query.GetWorkBudget(), true));
    } else {
      SendError(connection, project, LoadText(IDS_PARAMETER_MISSING));
    }
    return 0;
  }
  return query.WriteResult(connection);
}

}  // namespace vorn::tarvind
