#pragma once
// The search server's side of the fuzz targets of the query port: the
// compatibility project loaded by a project manager as the server loads it
// (its project name "Compat"), and one request served by a query task over a
// connected pair of sockets, as a query-pool thread serves an accepted
// connection. The client's side is closed once the request is written: the
// task reads the request as it came and its answer goes nowhere (unless
// VORN_FUZZ_ANSWERS is set: then it is read and shown).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "fuzz_world.h"
#include "platform/socket.h"
#include "server/project_manager.h"
#include "server/query_task.h"

namespace vorn_fuzz {

class ServerWorld {
 public:
  ServerWorld() {
    m_projects = std::make_unique<tarvind::VornDBManager>();
    Require(m_projects->Init() == 1, "the project manager starts");
    Require(m_projects->AddProject(m_world.Cfg(), tarvind::START_LOAD) == 1, "the compatibility project loads");
    m_world.UseDatabases([this](int16_t slot) { return m_projects->GetDatabase(slot); });
  }
  ~ServerWorld() { m_projects.reset(); }

  const std::string& Folder() const { return m_world.Folder(); }
  // Where the server keeps its result lists ("bmp<n>.rst").
  std::string ResultsFolder() const { return m_world.Folder() + "/results"; }

  // Serves one request of these bytes.
  void Serve(const std::string& request) {
    int client = -1;
    int server = -1;
    Require(vorn::platform::ConnectedPair(client, server), "a socket pair");
    // Requests are at most the fuzzer's largest input: they fit the
    // socket's buffer, so one thread can write them all first.
    Require(vorn::platform::SendAll(client, request), "the request is written");
    if (std::getenv("VORN_FUZZ_ANSWERS") == nullptr) {
      vorn::platform::CloseSocket(client);
      tarvind::CQueryTask task(server, *m_projects);
      task.Run();
      return;
    }
    // VORN_FUZZ_ANSWERS set (to look at what a seed or a found input gets):
    // the answer is read and shown.
    vorn::platform::ShutdownWrite(client);
    std::thread serving([&] {
      tarvind::CQueryTask task(server, *m_projects);
      task.Run();
    });
    std::string answer;
    char block[4096];
    for (int64_t n; (n = vorn::platform::ReceiveSome(client, block, sizeof block)) > 0;) answer.append(block, n);
    serving.join();
    vorn::platform::CloseSocket(client);
    std::fprintf(stderr, "---- answer (%zu bytes)\n%s\n", answer.size(), answer.c_str());
  }

 private:
  CompatWorld m_world;
  std::unique_ptr<tarvind::VornDBManager> m_projects;
};

}  // namespace vorn_fuzz
