#include "support/util/url.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

struct ParseCase {
  const char* text;
  int ok;
  const char* scheme;
  const char* server;
  unsigned port;
  const char* path;
  const char* parameters;
  const char* query;
  const char* fragment;
  const char* written;  // GetURL()
};

struct ResolveCase {
  const char* base;
  const char* link;
  const char* resolved;  // GetURL() after MakeAbsolute
};

}  // namespace

TEST(VornURL, EveryPartOfAFullURL) {
  VornURL url("HTTP://joe:secret@www.example.com:8080/a/b;type=x?q=1&r=2#top");
  EXPECT_EQ(url.GetScheme(), "http");
  EXPECT_EQ(url.GetUsername(), "joe");
  EXPECT_EQ(url.GetPassword(), "secret");
  EXPECT_EQ(url.GetServerName(), "www.example.com");
  EXPECT_EQ(url.GetPort(), 8080);
  EXPECT_EQ(url.GetPath(), "/a/b");
  EXPECT_EQ(url.GetParameters(), "type=x");
  EXPECT_EQ(url.GetQuery(), "q=1&r=2");
  EXPECT_EQ(url.GetFragment(), "top");
  EXPECT_EQ(url.GetServerNameWithPort(), "www.example.com:8080");
  EXPECT_EQ(url.GetObjectA(), "/a/b;type=x?q=1&r=2");
  // No user name, password, "@" or fragment in the written form.
  EXPECT_EQ(url.GetURL(), "http://www.example.com:8080/a/b;type=x?q=1&r=2");
  EXPECT_EQ(url.IsAbsolute(), 1);

  VornURL copy = url;
  EXPECT_EQ(copy.GetURL(), url.GetURL());
  copy.SetUsername("ann");
  copy.SetPassword("pw");
  EXPECT_EQ(copy.GetUsername(), "ann");
  EXPECT_EQ(url.GetUsername(), "joe");

  EXPECT_EQ(VornURL().GetPort(), 80);
  EXPECT_EQ(VornURL().GetURL(), "");
}

TEST(VornURL, ParseTable) {
  const ParseCase cases[] = {
      // text, ok, scheme, server, port, path, parameters, query, fragment, GetURL
      {"http://host", 1, "http", "host", 80, "/", "", "", "", "http://host/"},
      {"http://host:80/x", 1, "http", "host", 80, "/x", "", "", "", "http://host/x"},
      {"http://host:65535/", 1, "http", "host", 65535, "/", "", "", "", "http://host:65535/"},
      {"http://host?x=1", 1, "http", "host", 80, "/", "", "x=1", "", "http://host/?x=1"},
      {"https://[::1]:8443/p", 1, "https", "[::1]", 8443, "/p", "", "", "", "https://[::1]:8443/p"},
      {"mailto:someone@example.com", 1, "mailto", "", 80, "someone@example.com", "", "", "",
       "mailto:someone@example.com"},
      {"a/b.htm", 1, "", "", 80, "a/b.htm", "", "", "", "a/b.htm"},
      {"../up.htm?k", 1, "", "", 80, "../up.htm", "", "k", "", "../up.htm?k"},
      {"#only", 1, "", "", 80, "", "", "", "only", ""},
      {"//other.org/x", 1, "", "other.org", 80, "/x", "", "", "", "//other.org/x"},
      {"a%2Fb", 1, "", "", 80, "a/b", "", "", "", "a/b"},
      {"a%zzb%4", 1, "", "", 80, "a%zzb%4", "", "", "", "a%zzb%4"},
      {"/%41%62%00%25%32%45", 1, "", "", 80, "/Ab%00%2E", "", "", "", "/Ab%00%2E"},  // decoded once only
      {"/a%20b;p?q%20#f", 1, "", "", 80, "/a b", "p", "q%20", "f", "/a b;p?q%20"},
      // Ports: 1..65535 in digits only. A failed port keeps what came before it.
      {"http://host:0/x", 0, "http", "host", 80, "", "", "", "", "http://host"},
      {"http://host:80x/x", 0, "http", "host", 80, "", "", "", "", "http://host"},
      {"http://host:/x", 0, "http", "host", 80, "", "", "", "", "http://host"},
      {"http://host:65536/x", 0, "http", "host", 80, "", "", "", "", "http://host"},
      {"http://host:4294967376/x", 0, "http", "host", 80, "", "", "", "", "http://host"},
      {"http://host:-1/x", 0, "http", "host", 80, "", "", "", "", "http://host"},
      // Escaping attempts: absolute paths never climb above the root,
      // whether the dots are written plainly or escaped.
      {"http://h/../../etc/passwd", 1, "http", "h", 80, "/etc/passwd", "", "", "", "http://h/etc/passwd"},
      {"http://h/a/%2E%2E/%2e%2e/%2E%2E/etc", 1, "http", "h", 80, "/etc", "", "", "", "http://h/etc"},
      {"http://h/a%2F..%2F..%2Fb", 1, "http", "h", 80, "/b", "", "", "", "http://h/b"},
      {"http://h/a/./b/../c/", 1, "http", "h", 80, "/a/c/", "", "", "", "http://h/a/c/"},
      {"http://h/a/..", 1, "http", "h", 80, "/", "", "", "", "http://h/"},
      {"http://h//double//slash", 1, "http", "h", 80, "//double//slash", "", "", "", "http://h//double//slash"},
      {"http://h/%252E%252E/x", 1, "http", "h", 80, "/%2E%2E/x", "", "", "", "http://h/%2E%2E/x"},
      {"http://user@evil@good.org/", 1, "http", "good.org", 80, "/", "", "", "", "http://good.org/"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    VornURL url;
    EXPECT_EQ(url.Parse(c.text), c.ok);
    EXPECT_EQ(url.GetScheme(), c.scheme);
    EXPECT_EQ(url.GetServerName(), c.server);
    EXPECT_EQ(url.GetPort(), c.port);
    EXPECT_EQ(url.GetPath(), c.path);
    EXPECT_EQ(url.GetParameters(), c.parameters);
    EXPECT_EQ(url.GetQuery(), c.query);
    EXPECT_EQ(url.GetFragment(), c.fragment);
    EXPECT_EQ(url.GetURL(), c.written);
  }
}

TEST(VornURL, ResolveTable) {
  const ResolveCase cases[] = {
      {"http://h/a/b/", "../c", "http://h/a/c"},
      {"http://h/a/b/", "./", "http://h/a/b/"},
      {"http://h/a/b/index.htm", "page.htm", "http://h/a/b/page.htm"},
      {"http://h/a/b/index.htm", "/root.htm", "http://h/root.htm"},
      {"http://h/a/b/index.htm", "sub/", "http://h/a/b/sub/"},
      {"http://h/a/b/index.htm", "..", "http://h/a/"},
      {"http://h/a/b/index.htm", "x//y/./z", "http://h/a/b/x/y/z"},
      {"http://h:8080/a/b", "c", "http://h:8080/a/c"},
      {"http://h/a/b;p?q", "", "http://h/a/b;p?q"},  // the base's object, whole
      {"http://h/a/b;p?q", "?z", "http://h/a/b;p?z"},
      {"http://h/a/b?q", "c?z", "http://h/a/c?z"},
      {"https://h/a/", "//other.org/x", "https://other.org/x"},
      {"https://h/a/", "//other.org", "https://other.org/"},
      {"http://h/a/", "ftp://f/x", "ftp://f/x"},  // a URL with a scheme is left alone
      {"http://h/a/", "#frag", "http://h/a/"},
      // Relative links cannot leave the server's root either.
      {"http://h/a/b/", "../../../../etc/passwd", "http://h/etc/passwd"},
      {"http://h/a/b/", "%2E%2E/%2E%2E/%2E%2E/x", "http://h/x"},
      {"http://h/a/b/", "..%2F..%2F..%2Fx", "http://h/x"},
      {"http://h/", "...", "http://h/..."},
      {"http://h", "x.htm", "http://h/x.htm"},
  };
  for (const ResolveCase& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " + " + c.link);
    VornURL base(c.base), link;
    ASSERT_EQ(link.Parse(c.link), 1);
    link.MakeAbsolute(base);
    EXPECT_EQ(link.GetURL(), c.resolved);
  }
}

TEST(VornURL, ResolvingNeverTakesCredentialsOrFragmentFromTheBase) {
  VornURL base("http://joe:pw@h/a/#part");
  VornURL link("b");
  link.MakeAbsolute(base);
  EXPECT_EQ(link.GetPath(), "/a/b");
  EXPECT_EQ(link.GetUsername(), "");
  EXPECT_EQ(link.GetPassword(), "");
  EXPECT_EQ(link.GetFragment(), "");
}

TEST(VornURL, ParseAbsolute) {
  VornURL url;
  EXPECT_EQ(url.ParseAbsolute("www.example.com/docs/"), 1);
  EXPECT_EQ(url.GetURL(), "http://www.example.com/docs/");
  EXPECT_EQ(url.ParseAbsolute("localhost:8080/x"), 1);  // "localhost" first reads as a scheme
  EXPECT_EQ(url.GetServerName(), "localhost");
  EXPECT_EQ(url.GetPort(), 8080);
  EXPECT_EQ(url.ParseAbsolute("https://secure.example.com"), 1);
  EXPECT_EQ(url.GetURL(), "https://secure.example.com/");
  EXPECT_EQ(url.ParseAbsolute("mailto:x"), 0);
  EXPECT_EQ(url.ParseAbsolute("host:99999/"), 0);
}

TEST(VornURL, CleanPath) {
  const std::pair<const char*, const char*> cases[] = {
      {"a%2Fb", "a/b"},
      {"a%zz", "a%zz"},
      {"%", "%"},
      {"%4", "%4"},
      {"100%", "100%"},
      {"%41%4a%4A", "AJJ"},
      {"%00", "%00"},
      {"%2525", "%25"},
      {"/x/%2E%2E/%2E%2E/y", "/y"},
      {"../rel/%2E%2E", "../rel/.."},  // relative: left for MakeAbsolute
      {"/robots%20path/", "/robots path/"},
  };
  for (const auto& [in, out] : cases) {
    std::string path = in;
    VornURL::CleanPath(path);
    EXPECT_EQ(path, out) << in;
  }
}

TEST(VornURL, NoInputLeavesADotSegmentInAnAbsolutePath) {
  // Random texts over the characters that matter to the parser.
  const std::string alphabet = "/.%2Ee:@?;#hx0189[]";
  std::mt19937 rng(4);
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1), length(0, 24);
  const VornURL base("http://h/a/b/c");
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    for (size_t n = length(rng); n > 0; --n) text += alphabet[pick(rng)];
    VornURL url;
    url.Parse(text);
    url.MakeAbsolute(base);
    if (url.IsAbsolute() == 0) continue;
    const std::string path = "/" + url.GetPath() + "/";
    ASSERT_EQ(path.find("/../"), std::string::npos) << text << " -> " << url.GetPath();
    ASSERT_EQ(path.find("/./"), std::string::npos) << text << " -> " << url.GetPath();
  }
}
