// The real tarvind with big documents: a page of one 50 MB line (written by
// the test into its temporary folder) and one paragraph of 5000 words. The
// first words of a document are cut to their limit, the document stored
// after the big one is found whole, and answers about the
// big page (first words, passages, the highlighted page) leave the server's
// peak memory within a generous bound of the page's size.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "html_project.h"
#include "server_process.h"

// The file's own namespace keeps its helpers apart from those of the
// other files built with it in one unit.
namespace big_documents {
namespace {

using server_test::ServerWorld;
using server_test::WaitFor;
using server_test::WriteDoc;
using server_test::WriteHtmlProject;

constexpr char kProject[] = "Manual";
constexpr size_t kBigPage = 50 * 1000 * 1000;

// A page of one line: words of eight stems with numbers, as a generated
// site might hold, with "needle" after about 8 MB and at the end.
void WriteOneLinePage(const std::string& path) {
  const char* const kStems[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"};
  std::string page = "<html><head><title>big single line</title></head><body>";
  page.reserve(kBigPage + 64);
  std::uint32_t state = 5;
  bool middle = false;  // the first needle is in
  while (page.size() < kBigPage - 64) {
    state = state * 1103515245u + 12345u;
    page += kStems[(state >> 8) % 8];
    page += std::to_string((state >> 12) % 100000);
    page += ' ';
    if (!middle && page.size() > kBigPage / 6) {
      page += "needle ";
      middle = true;
    }
  }
  page += "needle</body></html>";
  std::ofstream(path, std::ios::binary) << page;
}

std::string OneParagraph(int words) {
  std::string body;
  for (int i = 0; i < words; ++i) body += "w" + std::to_string(i) + " ";
  return body;
}

// The server's peak resident memory (VmHWM) in kB; 0 when unknown.
size_t PeakMemoryKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoul(line.substr(6));
  }
  return 0;
}

// Starts the peak over from the present use (the indexer ran in the same
// process); false when the system does not let it.
bool ResetPeakMemory(pid_t pid) {
  std::ofstream refs("/proc/" + std::to_string(pid) + "/clear_refs");
  refs << "5";
  refs.flush();
  return static_cast<bool>(refs);
}

std::vector<std::string> Search(const std::string& word, int listType) {
  return {"1", kProject, "0", "0", std::to_string(listType), "10", "0", word};
}

class BigDocumentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = server_test::MakeTempFolder("big-documents");
    m_world = std::make_unique<ServerWorld>(m_dir);
    const std::string project = m_dir + "/project";
    const std::string cfg = WriteHtmlProject(project, kProject);
    WriteDoc(project, "words.html", "fw", OneParagraph(5000));
    WriteOneLinePage(project + "/docs/big50.html");
    m_world->SetStartupList({"*" + cfg});
    ASSERT_TRUE(m_world->Start());
    ASSERT_TRUE(WaitFor([&] { return m_world->Ask(Search("w10", 1)).find("Matching item") != std::string::npos; },
                        std::chrono::seconds(280)))
        << m_world->ServerLog() << m_world->ProjectLog(kProject);
  }
  void TearDown() override {
    m_world.reset();
    std::filesystem::remove_all(m_dir);
  }
  std::string m_dir;
  std::unique_ptr<ServerWorld> m_world;
};

TEST_F(BigDocumentsTest, FirstWordsAreCutAndBigPagesKeepMemoryBounded) {
  // List type 2: the first 200 words (the title's among them), no more.
  const std::string first = m_world->Ask(Search("w10", 2));
  ASSERT_NE(first.find("1 Matching item found"), std::string::npos) << first.substr(0, 2000);
  EXPECT_NE(first.find("w0 w1 w2"), std::string::npos);
  EXPECT_NE(first.find(" w198"), std::string::npos);
  EXPECT_EQ(first.find(" w199 "), std::string::npos);
  EXPECT_EQ(first.find(" w4999"), std::string::npos);
  EXPECT_LT(first.size(), 16u * 1024);

  // The big page: first words and passages, four at a time, and the page
  // itself highlighted.
  const bool reset = ResetPeakMemory(m_world->Pid());
  const size_t before = PeakMemoryKb(m_world->Pid());
  ASSERT_GT(before, 0u);
  const std::string bigFirst = m_world->Ask(Search("needle", 2));
  ASSERT_NE(bigFirst.find("1 Matching item found"), std::string::npos) << bigFirst.substr(0, 2000);
  EXPECT_LT(bigFirst.size(), 64u * 1024);
  std::vector<std::string> passages(4);
  std::vector<std::thread> askers;
  for (std::string& passage : passages) {
    askers.emplace_back([&] { passage = m_world->Ask(Search("needle", 3)); });
  }
  for (std::thread& asker : askers) asker.join();
  for (const std::string& passage : passages) {
    EXPECT_NE(passage.find("<SPAN class=\"highlight\">needle</SPAN>"), std::string::npos) << passage.substr(0, 2000);
    EXPECT_LT(passage.size(), 64u * 1024);
  }
  const std::string resNo = [&] {
    const size_t at = passages[0].find("resNo=");
    return at == std::string::npos ? std::string("0") : std::to_string(std::atoi(passages[0].c_str() + at + 6));
  }();
  // The stored text of a page ends before 16 MB (the textbase's offsets
  // wrap there): the shown page is that part, with the first needle past it.
  const std::string shown = m_world->Ask({"3", kProject, resNo, "0", "3", "10", "0"});
  EXPECT_GT(shown.size(), 15u * 1024 * 1024);
  EXPECT_NE(shown.find("big single line"), std::string::npos);

  // Generous: the page a few times over (each answer may hold the page's
  // text while it works), never its size per word.
  const size_t peak = PeakMemoryKb(m_world->Pid());
  const size_t boundKb = (reset ? before : 0) + 6 * kBigPage / 1024 + 256 * 1024;
  EXPECT_LT(peak, boundKb) << "peak " << peak << " kB, " << before << " kB before the answers";
  std::cerr << "peak memory: " << peak << " kB (" << before << " kB before the answers)\n";
  EXPECT_EQ(m_world->Stop(), 0);
}

}  // namespace

}  // namespace big_documents
