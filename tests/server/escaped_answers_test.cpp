// Markup a visitor sends never comes back as markup: every parameter of
// every query type carries a probe of tags, quotes and ampersands, through
// the query port and through the gateway program, against the real server
// with a real project; no answer may hold the probe raw.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gateway/gateway_test_util.h"
#include "html_project.h"
#include "server_process.h"

// The file's own namespace keeps its helpers apart from those of the
// other files built with it in one unit.
namespace escaped_answers {
namespace {

using server_test::ServerWorld;
using server_test::WaitFor;
using server_test::WriteDoc;
using server_test::WriteHtmlProject;

constexpr char kProject[] = "Manual";
constexpr char kProbe[] = "<vornprobe a=\"1\" b='2'>&x;</vornprobe>";
// The probe percent-encoded, for a query string.
constexpr char kProbeParam[] = "%3Cvornprobe%20a%3D%221%22%20b%3D%272%27%3E%26x%3B%3C%2Fvornprobe%3E";

std::string Encode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) != 0) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

// What would show that the probe came back unescaped (as a tag, as an
// attribute that leaves its quotes, or as an entity of its own).
std::string RawProbeIn(const std::string& answer) {
  for (const char* part : {"<vornprobe", "</vornprobe", "a=\"1\"", "b='2'", "&x;"}) {
    if (answer.find(part) != std::string::npos) return part;
  }
  return {};
}

class EscapedAnswersTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_dir = server_test::MakeTempFolder("escaped-answers");
    s_world = std::make_unique<ServerWorld>(s_dir);
    s_world->SetText("Orvex Server", "hostname", "127.0.0.1");
    s_world->SetNumber("Orvex Server", "ShowDebugMessages", 0);
    const std::string project = s_dir + "/project";
    const std::string cfg = WriteHtmlProject(project, kProject);
    WriteDoc(project, "a.html", "Alpha report", "The quick brown fox jumps over the lazy dog.");
    WriteDoc(project, "b.html", "Beta notes", "A lazy cat and a brown cow.");
    s_world->SetStartupList({"*" + cfg});
    ASSERT_TRUE(s_world->Start());
    const std::vector<std::string> search = {"1", kProject, "0", "0", "1", "10", "0", "brown"};
    ASSERT_TRUE(WaitFor([&] { return s_world->Ask(search).find("Matching item") != std::string::npos; },
                        std::chrono::seconds(240)))
        << s_world->ServerLog();
    const std::string page = s_world->Ask(search);
    const size_t at = page.find("resNo=");
    ASSERT_NE(at, std::string::npos);
    s_resNo = std::to_string(std::atoi(page.c_str() + at + 6));
  }
  static void TearDownTestSuite() {
    s_world.reset();
    std::filesystem::remove_all(s_dir);
  }

  static std::string Gateway(const std::string& query) {
    return gateway_test::RunCgi(gateway_test::GallunPath(), {"VORN_REGISTRY=" + s_dir + "/registry.reg",
                                                            "REQUEST_METHOD=GET", "QUERY_STRING=" + query})
        .output;
  }

  static inline std::string s_dir;
  static inline std::unique_ptr<ServerWorld> s_world;
  static inline std::string s_resNo;
};

// One request of each query type with sensible values (the wildcard
// search offers its expansions), lines as the query port takes them.
std::vector<std::vector<std::string>> PortRequests(const std::string& resNo) {
  return {
      {"1", kProject, "0", "0", "1", "10", "2", "brown", "", "lazy"},
      {"1", kProject, "0", "0", "3", "10", "0", "b*"},
      {"3", kProject, resNo, "0", "1", "10", "1"},
      {"4", kProject, resNo, "0", "2", "10"},
      {"5", kProject, resNo, "0", "1", "10", "0"},
      {"10", kProject, "1", "10", "0"},
      {"11", kProject, "1", "10", "b"},
      {"6", kProject, "0"},
  };
}

TEST_F(EscapedAnswersTest, EveryLineOfEveryQueryTypeOnTheQueryPort) {
  int asked = 0;
  for (const std::vector<std::string>& request : PortRequests(s_resNo)) {
    for (size_t line = 0; line < request.size(); ++line) {
      // The line replaced by the probe, and the probe after its value (a
      // number still reads as that number).
      for (const bool replace : {true, false}) {
        std::vector<std::string> lines = request;
        lines[line] = replace ? std::string(kProbe) : lines[line] + " " + kProbe;
        const std::string answer = s_world->Ask(lines, true);
        EXPECT_EQ(RawProbeIn(answer), "") << "type " << request[0] << ", line " << line << ":\n" << answer;
        ++asked;
      }
    }
  }
  // The project name alone, for the texts that name it.
  for (const char* type : {"1", "3", "4", "5"}) {
    const std::string answer = s_world->Ask({type, kProbe, "0", "0", "1", "10", "0", "brown"}, true);
    EXPECT_NE(answer.find("Project '&lt;vornprobe a=&quot;1&quot; b=&#39;2&#39;&gt;&amp;x;&lt;/vornprobe&gt;' not found"),
              std::string::npos)
        << answer;
  }
  EXPECT_GT(asked, 60);
  // The server's own log keeps the name as it was sent.
  EXPECT_NE(s_world->ServerLog().find(std::string("Project '") + kProbe + "' not found"), std::string::npos);
}

TEST_F(EscapedAnswersTest, EveryParameterOfEveryQueryTypeThroughTheGateway) {
  const std::vector<std::vector<std::pair<std::string, std::string>>> forms = {
      {{"qtype", "1"}, {"dbid", kProject}, {"resNo", "0"}, {"pageNo", "0"}, {"listType", "3"},
       {"titleCount", "10"}, {"maxfieldno", "1"}, {"f000", "brown"}, {"f001", "lazy"}},
      {{"qtype", "1"}, {"dbid", kProject}, {"resNo", "0"}, {"listType", "2"}, {"maxfieldno", "0"}, {"f000", "b*"}},
      {{"qtype", "6"}, {"dbid", kProject}, {"maxfieldno", "0"}, {"f000", "b*_&A&"}, {"chkno", "2"},
       {"chk0", "f000_b*_brown"}, {"chk1", "f000_b*_beta"}},
      {{"qtype", "3"}, {"dbid", kProject}, {"resNo", s_resNo}, {"docNo", "1"}},
      {{"qtype", "4"}, {"dbid", kProject}, {"resNo", s_resNo}, {"pageNo", "0"}, {"listType", "2"}},
      {{"qtype", "5"}, {"dbid", kProject}, {"resNo", s_resNo}, {"docNo", "0"}},
      {{"qtype", "10"}, {"dbid", kProject}, {"fieldNo", "1"}, {"pageSize", "10"}, {"pageNo", "0"}},
      {{"qtype", "11"}, {"dbid", kProject}, {"fieldNo", "1"}, {"pageSize", "10"}, {"word", "b"}},
  };
  int asked = 0;
  for (const auto& form : forms) {
    for (size_t probed = 0; probed < form.size(); ++probed) {
      for (const bool replace : {true, false}) {
        std::string query;
        for (size_t i = 0; i < form.size(); ++i) {
          std::string value = Encode(form[i].second);
          if (i == probed) value = replace ? std::string(kProbeParam) : value + "%20" + kProbeParam;
          query += (query.empty() ? "" : "&") + form[i].first + "=" + value;
        }
        const std::string answer = Gateway(query);
        EXPECT_EQ(RawProbeIn(answer), "") << query << ":\n" << answer;
        ++asked;
      }
    }
  }
  EXPECT_GT(asked, 80);
  // The reported case: a project name of script.
  const std::string answer = Gateway(
      "qtype=1&dbid=%3Cscript%3Ealert(document.domain)%3C/script%3E&resNo=0&maxfieldno=0&f000=x");
  EXPECT_EQ(answer.find("<script"), std::string::npos) << answer;
  EXPECT_NE(answer.find("Project '&lt;script&gt;alert(document.domain)&lt;/script&gt;' not found"),
            std::string::npos)
      << answer;
}

}  // namespace

}  // namespace escaped_answers
