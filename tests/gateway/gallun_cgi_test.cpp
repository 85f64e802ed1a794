// The gateway program run as a web server runs it: environment, standard
// input, standard output; against a stand-in query port on loopback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gateway_test_util.h"

namespace {

using gateway_test::CgiResult;
using gateway_test::FakeQueryPort;
using gateway_test::RunCgi;
using gateway_test::TempSettings;
using vorn::platform::SettingsValue;

const std::string kHeader = "Content-type: text/html\n\n";
// A shown document's: no script runs, a link opens on the visitor's click.
const std::string kSandboxedHeader =
    "Content-type: text/html\n"
    "Content-Security-Policy: sandbox allow-same-origin allow-popups allow-popups-to-escape-sandbox"
    " allow-top-navigation-by-user-activation\n"
    "X-Content-Type-Options: nosniff\n\n";
const std::string kInvalid = "<H3>Invalid query</H3>";
const std::string kConnect = "<H3>Cannot connect to the server</H3>";
const std::string kDisconnect = "<H3>Cannot perform the query: server has been disconnected</H3>";
const std::string kConfig = "<H3>Cannot perform the query: server has an invalid configuration</H3>";

class GallunCgi : public ::testing::Test {
 protected:
  CgiResult Get(const std::string& query) {
    return RunCgi(gateway_test::GallunPath(),
                  {"VORN_REGISTRY=" + m_settings.Path(), "REQUEST_METHOD=GET", "QUERY_STRING=" + query});
  }
  CgiResult Head(const std::string& query) {
    return RunCgi(gateway_test::GallunPath(),
                  {"VORN_REGISTRY=" + m_settings.Path(), "REQUEST_METHOD=HEAD", "QUERY_STRING=" + query});
  }
  CgiResult Post(const std::string& body, const std::string& length = "") {
    return RunCgi(gateway_test::GallunPath(),
                  {"VORN_REGISTRY=" + m_settings.Path(), "REQUEST_METHOD=POST",
                   "CONTENT_LENGTH=" + (length.empty() ? std::to_string(body.size()) : length)},
                  body);
  }
  TempSettings m_settings;
};

TEST_F(GallunCgi, SearchFormIsForwardedAndTheAnswerCopied) {
  FakeQueryPort port("<HTML>result page</HTML>");
  m_settings.SetServer("127.0.0.1", port.Port());
  const CgiResult result =
      Post("qtype=1&dbid=docs&resNo=0&maxfieldno=2&f000=brown+fox&f002=%22quick%22&submit=Search");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, kHeader + "<HTML>result page</HTML>");
  EXPECT_EQ(port.Request(), "1\ndocs\n0\n0\n1\n20\n2\nbrown fox\n\n\"quick\"\n");
}

TEST_F(GallunCgi, HostNameIsResolved) {
  FakeQueryPort port("ok");
  m_settings.SetServer("localhost", port.Port());
  EXPECT_EQ(Get("qtype=4&dbid=d&resNo=3&pageNo=1").output, kHeader + "ok");
  EXPECT_EQ(port.Request(), "4\nd\n3\n1\n1\n20\n");
}

// The links' result numbers are passed on as they stand, the largest the
// server gives out too.
TEST_F(GallunCgi, LinkTypesSendTheirLines) {
  FakeQueryPort port("x");
  m_settings.SetServer("127.0.0.1", port.Port());
  Get("qtype=3&dbid=docs&resNo=2147482007&pageNo=0&listType=1&titleCount=10&docNo=4&toolbarURL=&tbsize=80");
  Get("qtype=4&dbid=docs&resNo=2147482007&pageNo=2&listType=1&titleCount=10&maxfieldno=-1");
  Get("qtype=5&dbid=docs&resNo=2147482007&pageNo=0&listType=1&titleCount=10&docNo=4");
  const CgiResult words = Get("qtype=11&dbid=docs&fieldNo=0&pageSize=20&word=fox");
  EXPECT_EQ(words.output, "Content-type: text/plain\n\nx");
  const std::vector<std::string> expected = {
      "3\ndocs\n2147482007\n0\n1\n10\n4\n",
      "4\ndocs\n2147482007\n2\n1\n10\n",
      "5\ndocs\n2147482007\n0\n1\n10\n4\n",
      "11\ndocs\n0\n20\nfox\n",
  };
  EXPECT_EQ(port.Requests(), expected);
}

TEST_F(GallunCgi, WildcardFormBecomesASearch) {
  FakeQueryPort port("page");
  m_settings.SetServer("127.0.0.1", port.Port());
  // The server's expansion page posts the boxes, the fields and the request.
  const CgiResult result = Post(
      "qtype=6&dbid=docs&resNo=0&pageNo=0&listType=1&titleCount=10&maxfieldno=1&chkno=3"
      "&chk0=f000_comput*_computer&chk2=f000_comput*_computing&f000=Comput*+science&f001=tab*");
  EXPECT_EQ(result.output, kHeader + "page");
  EXPECT_EQ(port.Request(), "1\ndocs\n0\n0\n1\n10\n1\n(computer OR computing) science\ntab*_&n&\n");
}

TEST_F(GallunCgi, WildcardFormWithoutBoxesMarksEveryWildcardWord) {
  FakeQueryPort port("page");
  m_settings.SetServer("127.0.0.1", port.Port());
  Post("qtype=6&dbid=a*&resNo=0&maxfieldno=0&chkno=0&f000=Comput*");
  EXPECT_EQ(port.Request(), "1\na*_&n&\n0\n0\n1\n20\n0\nComput*_&n&\n");
}

TEST_F(GallunCgi, LineBreaksInValuesCannotShiftLines) {
  FakeQueryPort port("page");
  m_settings.SetServer("127.0.0.1", port.Port());
  Get("qtype=1&dbid=docs%0D%0A4&resNo=0&maxfieldno=0&f000=a%0Ab%00c");
  EXPECT_EQ(port.Request(), "1\ndocs  4\n0\n0\n1\n20\n0\na b c\n");
}

TEST_F(GallunCgi, AnswerBytesAreCopiedUnchanged) {
  std::string answer = "<HTML>";
  answer += std::string("a\0b", 3);
  answer += std::string(10000, 'z');  // more than one block
  answer += "\r\n</HTML>";
  FakeQueryPort port(answer);
  m_settings.SetServer("127.0.0.1", port.Port());
  EXPECT_EQ(Get("qtype=4&dbid=d&resNo=1").output, kHeader + answer);
}

// A shown document is another site's page: it is served sandboxed (its
// bytes unchanged), so its scripts cannot act as the search site; the
// system's own pages are not.
TEST_F(GallunCgi, OnlyAShownDocumentIsServedSandboxed) {
  const std::string document = "<HTML><SCRIPT>parent.document.title</SCRIPT><A HREF=\"javascript:x()\">x</A></HTML>";
  FakeQueryPort port(document);
  m_settings.SetServer("127.0.0.1", port.Port());
  const std::string& sandboxed = kSandboxedHeader;
  const struct {
    std::string query;
    std::string header;
  } cases[] = {
      {"qtype=3&dbid=docs&resNo=7&pageNo=0&docNo=4", sandboxed},
      {"qtype=03&dbid=docs&resNo=7&pageNo=0&docNo=4", sandboxed},
      {"qtype=1&dbid=docs&resNo=0&maxfieldno=0&f000=x", kHeader},
      {"qtype=4&dbid=docs&resNo=7&pageNo=1", kHeader},
      {"qtype=5&dbid=docs&resNo=7&pageNo=0&docNo=4", kHeader},
      {"qtype=10&dbid=docs&fieldNo=0&pageSize=20&pageNo=0", "Content-type: text/plain\n\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Get(c.query).output, c.header + document) << c.query;
}

// A HEAD is answered with the header block its GET starts with and nothing
// after it, errors and redirects included; the server is never asked.
TEST_F(GallunCgi, HeadGivesTheHeaderOfTheGetAndNoBody) {
  FakeQueryPort port("<HTML>answer</HTML>");
  m_settings.SetServer("127.0.0.1", port.Port(), 1);  // the debug echo is body too
  const std::vector<std::string> queries = {
      "qtype=3&dbid=docs&resNo=7&pageNo=0&docNo=4",        // a shown document: its security header
      "qtype=4&dbid=docs&resNo=7&pageNo=1",                // a list page
      "qtype=10&dbid=docs&fieldNo=0&pageSize=20&pageNo=0",  // a dictionary page
      "qtype=1&dbid=docs&resNo=0&maxfieldno=0&f000=",       // an invalid request
      "qtype=6&dbid=docs&resNo=0&maxfieldno=0&f000=x",      // an invalid wildcard form
  };
  for (const std::string& query : queries) {
    const std::string got = Get(query).output;
    ASSERT_NE(got.find("\n\n"), std::string::npos) << got;
    EXPECT_EQ(Head(query).output, got.substr(0, got.find("\n\n") + 2)) << query;
  }
  EXPECT_EQ(port.Requests().size(), 3u);  // the GETs of the first three only
  m_settings.SetServer("127.0.0.1", port.Port(), 0);
  EXPECT_EQ(Head(queries[0]).output, kSandboxedHeader);
  EXPECT_EQ(port.Requests().size(), 3u);

  // A redirect is all headers: the HEAD gets it whole.
  m_settings.Set(gateway_test::kMessagesKey, "ErrorURL", SettingsValue::String("http://errors.example/pages"));
  EXPECT_EQ(Head("qtype=9").output, Get("qtype=9").output);
  m_settings.Delete(gateway_test::kServerKey, "hostname");
  EXPECT_EQ(Head("qtype=4&dbid=d&resNo=1").output, Get("qtype=4&dbid=d&resNo=1").output);
  EXPECT_EQ(Head("qtype=4&dbid=d&resNo=1").output.rfind("Status: 302", 0), 0u);
}

// One heading stands for many causes: each error names its own.
TEST_F(GallunCgi, InvalidRequestsGetInlineErrorsThatNameTheirCause) {
  FakeQueryPort port("never");
  m_settings.SetServer("127.0.0.1", port.Port());
  const struct {
    std::string query;
    std::string cause;
  } cases[] = {
      {"dbid=docs&resNo=0&maxfieldno=0&f000=x", "The request has no query type (qtype)."},
      {"qtype=2&dbid=docs&resNo=0&maxfieldno=0&f000=x",
       "Query type 2 is not one the gateway passes on (1, 3, 4, 5, 6, 10, 11)."},
      {"qtype=1&dbid=docs&resNo=0&pageNo=&maxfieldno=0&f000=x", "The request has no pageNo."},
      {"qtype=1&resNo=0&maxfieldno=0&f000=x", "The request has no dbid."},
      {"qtype=1&dbid=docs&resNo=0&maxfieldno=0&f000=", "The search has no text in any field."},
      {"qtype=1&dbid=docs&resNo=0&f000=x", "The search form sent no maxfieldno."},
      {"qtype=1&dbid=docs&resNo=0&maxfieldno=255&f000=x", "The field count maxfieldno is not between 0 and 254."},
      {"qtype=3&dbid=docs&resNo=0", "The request has no docNo."},  // (with a shown document's header)
      {"qtype=10&dbid=docs&fieldNo=0", "The request has no pageSize."},
      {"qtype=11&dbid=docs&fieldNo=0&pageSize=5", "The request has no word."},
      {"qtype=6&dbid=docs&resNo=0&maxfieldno=0&f000=x", "The word list form sent no count of its boxes (chkno)."},
  };
  for (const auto& c : cases) {
    const std::string output = Get(c.query).output;
    EXPECT_EQ(output.substr(output.find("\n\n") + 2), kInvalid + "<P>" + c.cause + "</P>") << c.query;
    EXPECT_EQ(output.rfind("Content-type: text/html\n", 0), 0u) << output;
  }
  EXPECT_EQ(RunCgi(gateway_test::GallunPath(), {"VORN_REGISTRY=" + m_settings.Path(), "REQUEST_METHOD=get",
                                                "QUERY_STRING=qtype=4&dbid=d&resNo=1"})
                .output,
            kHeader + kInvalid + "<P>Only GET, HEAD and POST requests are answered.</P>");
  EXPECT_EQ(RunCgi(gateway_test::GallunPath(), {"VORN_REGISTRY=" + m_settings.Path()}).output,
            kHeader + kInvalid + "<P>The web server passed no request method (REQUEST_METHOD).</P>");
  EXPECT_EQ(RunCgi(gateway_test::GallunPath(), {"VORN_REGISTRY=" + m_settings.Path(), "REQUEST_METHOD=GET"}).output,
            kHeader + kInvalid + "<P>A GET request came without its query string (QUERY_STRING).</P>");
  EXPECT_EQ(RunCgi(gateway_test::GallunPath(), {"VORN_REGISTRY=" + m_settings.Path(), "REQUEST_METHOD=POST"}).output,
            kHeader + kInvalid + "<P>A POST request came without its length (CONTENT_LENGTH).</P>");
  EXPECT_TRUE(port.Requests().empty());
}

TEST_F(GallunCgi, ErrorURLRedirectsUntilOutputHasBegun) {
  m_settings.Set(gateway_test::kMessagesKey, "ErrorURL", SettingsValue::String("http://errors.example/pages"));
  m_settings.SetServer("127.0.0.1", gateway_test::UnusedPort());
  const auto redirect = [](const std::string& page) {
    const std::string url = "http://errors.example/pages/" + page;
    return "Status: 302 Moved Temporarily\nURI: " + url + "\nLocation: " + url + "\nMethod: GET\n\n";
  };
  EXPECT_EQ(Get("qtype=4&dbid=d&resNo=1").output, redirect("ConnectError.html"));
  EXPECT_EQ(Get("qtype=9").output, redirect("QueryError.html"));
  EXPECT_EQ(Get("qtype=6&dbid=d&resNo=0&maxfieldno=0&f000=x").output, redirect("WildcardError.html"));
  {
    // An empty answer is an answer: no error page.
    FakeQueryPort silent("");
    m_settings.SetServer("127.0.0.1", silent.Port());
    EXPECT_EQ(Get("qtype=4&dbid=d&resNo=1").output, kHeader);
  }
  m_settings.Delete(gateway_test::kServerKey, "hostname");
  EXPECT_EQ(Get("qtype=4&dbid=d&resNo=1").output, redirect("ConfigError.html"));
}

// A server that closes without a byte (a dictionary page past the last, a
// project that is not running) gives an empty page with its header.
TEST_F(GallunCgi, EmptyAnswerIsAnEmptyPage) {
  FakeQueryPort silent("");
  m_settings.SetServer("127.0.0.1", silent.Port());
  EXPECT_EQ(Get("qtype=4&dbid=d&resNo=1").output, kHeader);
  EXPECT_EQ(Get("qtype=10&dbid=d&resNo=0&maxfieldno=0&f000=x").output.rfind("Content-type: ", 0), 0u);
}

TEST_F(GallunCgi, MissingSettingsAreAConfigError) {
  EXPECT_EQ(Get("qtype=4&dbid=d&resNo=1").output,
            kHeader + kConfig + "<P>The settings store has no Orvex Server settings.</P>");  // no store at all
  m_settings.SetServer("127.0.0.1", 1);
  for (const char* value : {"hostname", "QueryPort", "ShowDebugMessages"}) {
    TempSettings settings;
    settings.SetServer("127.0.0.1", 1);
    settings.Delete(gateway_test::kServerKey, value);
    EXPECT_EQ(RunCgi(gateway_test::GallunPath(), {"VORN_REGISTRY=" + settings.Path(), "REQUEST_METHOD=GET",
                                                  "QUERY_STRING=qtype=4&dbid=d&resNo=1"})
                  .output,
              kHeader + kConfig + "<P>The setting " + value + " of Orvex Server is missing or too long.</P>")
        << value;
  }
  // A host name that does not fit the 256-byte buffer.
  m_settings.Set(gateway_test::kServerKey, "hostname", SettingsValue::String(std::string(256, 'h')));
  EXPECT_EQ(Get("qtype=4&dbid=d&resNo=1").output,
            kHeader + kConfig + "<P>The setting hostname of Orvex Server is missing or too long.</P>");
}

TEST_F(GallunCgi, UnreachableServer) {
  const uint16_t unused = gateway_test::UnusedPort();
  m_settings.SetServer("127.0.0.1", unused);
  const std::string output = Get("qtype=4&dbid=d&resNo=1").output;
  EXPECT_EQ(output.rfind(kHeader + kConnect + "<P>No search server answers at 127.0.0.1, port " +
                             std::to_string(unused),
                         0),
            0u)
      << output;
}

TEST_F(GallunCgi, DebugEchoIsEscapedAndErrorsFollowInline) {
  m_settings.Set(gateway_test::kMessagesKey, "ErrorURL", SettingsValue::String("http://errors.example"));
  m_settings.SetServer("127.0.0.1", gateway_test::UnusedPort(), 1);
  const CgiResult result = Get("qtype=4&dbid=%3Cb%3E&resNo=1");
  const std::string& out = result.output;
  ASSERT_EQ(out.rfind(kHeader, 0), 0u) << out;
  EXPECT_NE(out.find("START OF A PARAMETERS LIST"), std::string::npos);
  EXPECT_NE(out.find("dbid=&lt;b&gt;\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("<b>"), std::string::npos) << out;
  EXPECT_NE(out.find("<PRE><B>4\n&lt;b&gt;\n1\n0\n1\n20\n</B></PRE>"), std::string::npos) << out;
  // Output has begun: the connect error is inline, never a redirect.
  EXPECT_EQ(out.find("Status: 302"), std::string::npos);
  EXPECT_NE(out.find(kConnect + "<P>No search server answers at 127.0.0.1, port "), std::string::npos) << out;
  EXPECT_EQ(out.substr(out.size() - 4), "</P>");
}

// Forms larger than any search can use, and hostile ones: each is refused
// with a titled page that says why and links back to the form, and the
// server is not asked.
TEST_F(GallunCgi, OversizedFormsAreRefusedWithATitledPage) {
  FakeQueryPort port("page");
  m_settings.SetServer("127.0.0.1", port.Port());
  const std::string head = "qtype=1&dbid=d&resNo=0&maxfieldno=0&f000=";
  std::string boxes = "qtype=6&dbid=d&resNo=0&maxfieldno=0&f000=a*&chkno=3000";
  for (int i = 0; i < 2000; ++i) boxes += "&chk" + std::to_string(i) + "=f000_a*_a" + std::to_string(i);
  std::string wide = "qtype=1&dbid=d&resNo=0&maxfieldno=254";
  for (int i = 0; i <= 254; ++i) wide += "&f" + std::string(i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i) + "=" + std::string(1500, 'w');
  const struct {
    const char* name;
    std::string body;
    const char* why;
  } cases[] = {
      {"a body over the limit", head + std::string(1536 * 1024, 'w'), "<P>The form has more than 1024 KB; "},
      {"a field far over a search", head + std::string(20000, '('), "<P>The form&#39;s value f000 has 20000 bytes; "},
      {"a huge box", "qtype=6&dbid=d&resNo=0&maxfieldno=0&f000=a*&chkno=1&chk0=f000_a*_" + std::string(20000, 'b'),
       "<P>The form&#39;s value chk0 has "},
      {"thousands of ticked boxes", boxes, "<P>The form has 2000 ticked words; "},
      {"every field full", wide, "<P>The search has 373 KB; the search server takes 256 KB at most"},
      {"ticked words that make a field longer than a line the server takes",
       [] {
         std::string words;
         for (int i = 0; i < 100; ++i) words += "a+";
         return "qtype=6&dbid=d&resNo=0&maxfieldno=0&pad=" + std::string(9000, 'p') + "&f000=" + words +
                "&chkno=1&chk0=f000_a_" + std::string(170, 'b');
       }(),
       "<P>With the ticked words, the form&#39;s value f000 has 17300 bytes; "},
  };
  for (const auto& c : cases) {
    const CgiResult result = Post(c.body);
    EXPECT_EQ(result.output.rfind(kHeader + "<!DOCTYPE html>\n", 0), 0u) << c.name << result.output;
    EXPECT_NE(result.output.find("<TITLE>Search form too large</TITLE>"), std::string::npos) << c.name;
    EXPECT_NE(result.output.find(c.why), std::string::npos) << c.name << "\n" << result.output;
    EXPECT_NE(result.output.find("<A HREF=\"javascript:history.back()\">Back to the search form</A>"),
              std::string::npos)
        << c.name;
  }
  EXPECT_TRUE(port.Requests().empty());

  // The link goes back to the page the form came from when the browser
  // names it as a web address.
  const std::string body = head + std::string(20000, 'w');
  for (const auto& [referer, link] : std::vector<std::pair<std::string, std::string>>{
           {"http://example.org/p/p.html?a=1&b=2", "http://example.org/p/p.html?a=1&amp;b=2"},
           {"/pgdoc/pgdoc.html", "/pgdoc/pgdoc.html"},
           {"javascript:alert(1)", "javascript:history.back()"},
           {"//evil.example/x", "javascript:history.back()"}}) {
    const CgiResult result =
        RunCgi(gateway_test::GallunPath(),
               {"VORN_REGISTRY=" + m_settings.Path(), "REQUEST_METHOD=POST", "HTTP_REFERER=" + referer,
                "CONTENT_LENGTH=" + std::to_string(body.size())},
               body);
    EXPECT_NE(result.output.find("<A HREF=\"" + link + "\">Back to the search form</A>"), std::string::npos)
        << referer << "\n" << result.output;
  }

  // With an error page of the site's own configured, the refusal goes there.
  m_settings.Set(gateway_test::kMessagesKey, "ErrorURL", SettingsValue::String("http://errors.example"));
  EXPECT_EQ(Post(body).output,
            "Status: 302 Moved Temporarily\nURI: http://errors.example/QueryError.html\n"
            "Location: http://errors.example/QueryError.html\nMethod: GET\n\n");
}

// The largest forms a search can use go through whole: a field of a
// search's length with its keep-word markers, and a word-list form whose
// field and box are as long as a value may be and hold no blank (the
// reading takes one pass over the field for each box).
TEST_F(GallunCgi, FormsAtTheLimitsGoThrough) {
  FakeQueryPort port("page");
  m_settings.SetServer("127.0.0.1", port.Port());
  const std::string field(vorn::gallun::kMaxFormValue, '(');
  const std::string box = "f000_" + std::string(vorn::gallun::kMaxFormValue - 7, '(') + "_x";
  const CgiResult result =
      Post("qtype=6&dbid=d&resNo=0&maxfieldno=0&chkno=1&f000=" + field + "&chk0=" + box);
  EXPECT_EQ(result.output, kHeader + "page");
  ASSERT_EQ(port.Requests().size(), 1u);
  // The box's term is the longest text before one of its "_" that stands in
  // the field as a whole term: the field's last 16377 bytes, after a "(".
  // Its first place in the field takes the box's word.
  EXPECT_EQ(port.Request(), "1\nd\n0\n0\n1\n20\n0\n(x)" + std::string(7, '(') + "\n");
}

TEST_F(GallunCgi, ShortPostBodyIsReadAsFarAsItArrives) {
  FakeQueryPort port("page");
  m_settings.SetServer("127.0.0.1", port.Port());
  EXPECT_EQ(Post("qtype=4&dbid=d&resNo=2", "5000").output, kHeader + "page");
  EXPECT_EQ(port.Request(), "4\nd\n2\n0\n1\n20\n");
}

}  // namespace
