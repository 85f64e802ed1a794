#pragma once
// The search server's side of the fuzz targets of the query port: the
// compatibility project loaded by a project manager as the server loads it
// (its project name "Compat"), and one request served by a query task over a
// connected pair of sockets, as a query-pool thread serves an accepted
// connection. The client's side is closed at once: its answer goes nowhere
// (unless VORN_FUZZ_ANSWERS is set: then it is read and shown).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "fuzz_world.h"
#include "platform/socket.h"
#include "server/projects/project_manager.h"
#include "server/query_port/query_request_reader.h"
#include "server/query_port/query_task.h"

namespace vorn_fuzz {

class ServerWorld {
 public:
  ServerWorld() {
    m_projects = std::make_unique<vorn::tarvind::VornDBManager>();
    Require(m_projects->Init() == 1, "the project manager starts");
    Require(m_projects->AddProject(m_world.Cfg(), vorn::tarvind::START_LOAD) == 1, "the compatibility project loads");
    m_world.UseDatabases([this](int16_t slot) { return m_projects->GetDatabase(slot); });
    // What a first request loads once is not counted against the first
    // input: a search, a page of its list and a document of it.
    Serve("1\nCompat\n0\n0\n3\n10\n0\nriver\n");
    Serve("4\nCompat\n1\n0\n2\n10\n");
    Serve("3\nCompat\n1\n0\n1\n10\n0\n");
  }
  ~ServerWorld() { m_projects.reset(); }

  const std::string& Folder() const { return m_world.Folder(); }
  // Where the server keeps its result lists ("bmp<n>.rst").
  std::string ResultsFolder() const { return m_world.Folder() + "/results"; }

  // Serves the request in these bytes: cut as the loop's request reader
  // cuts it (the lines its query type needs, or everything when the bytes
  // end first), then answered by a query task.
  void Serve(const std::string& bytes) {
    const std::string request = CutRequest(bytes);
    int client = -1;
    int server = -1;
    Require(vorn::platform::ConnectedPair(client, server), "a socket pair");
    if (std::getenv("VORN_FUZZ_ANSWERS") == nullptr) {
      vorn::platform::CloseSocket(client);
      vorn::tarvind::CQueryTask task(server, *m_projects, request);
      task.Run();
      return;
    }
    // VORN_FUZZ_ANSWERS set (to look at what a seed or a found input gets):
    // the answer is read and shown.
    vorn::platform::ShutdownWrite(client);
    std::thread serving([&] {
      vorn::tarvind::CQueryTask task(server, *m_projects, request);
      task.Run();
    });
    std::string answer;
    char block[4096];
    for (int64_t n; (n = vorn::platform::ReceiveSome(client, block, sizeof block)) > 0;) answer.append(block, n);
    serving.join();
    vorn::platform::CloseSocket(client);
    std::fprintf(stderr, "---- request\n%s\n---- answer (%zu bytes)\n%s\n", request.c_str(), answer.size(),
                 answer.c_str());
  }

 private:
  static std::string CutRequest(const std::string& bytes) {
    vorn::tarvind::RequestLineCounter lines;
    for (size_t start = 0;;) {
      const size_t end = bytes.find('\n', start);
      if (end == std::string::npos) return bytes;
      std::string_view line(bytes.data() + start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (lines.AddLine(line)) return bytes.substr(0, end + 1);
      start = end + 1;
    }
  }

  CompatWorld m_world;
  std::unique_ptr<vorn::tarvind::VornDBManager> m_projects;
};

}  // namespace vorn_fuzz
