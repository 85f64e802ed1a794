// The servers file: exact bytes of a hand-made fixture, round trips through
// every length form, files that end early or promise more than they hold,
// and loading and saving in a folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "admin/logic/servers_file.h"
#include "common/temp_folder.h"

namespace {

using namespace vorn::brennick;
using namespace std::string_literals;

TEST(ServersFile, FixturePinsTheBytes) {
  const std::vector<ServerHandle> servers = {{"localhost", 1050}, {"10.0.0.7", 8932}};
  const std::string expected =
      "\x02\x00\x00\x00"s                                  // two servers
      "\x09localhost"s "\x1A\x04\x00\x00"s                 // 1050
      "\x08" "10.0.0.7"s "\xE4\x22\x00\x00"s;              // 8932
  EXPECT_EQ(EncodeServers(servers), expected);
  const DecodedServers decoded = DecodeServers(expected);
  EXPECT_EQ(decoded.status, ServersFileStatus::kOk);
  EXPECT_TRUE(SameServers(decoded.servers, servers));
}

TEST(ServersFile, ServersOnOneHostAreLabelledWithTheirPorts) {
  const std::vector<ServerHandle> servers = {
      {"127.0.0.1", 8932}, {"search.example", 1050}, {"127.0.0.1", 8942}, {"SEARCH.example", 1050}, {"host", 1}};
  const char* const expected[] = {"127.0.0.1 (port 8932)", "search.example (port 1050)", "127.0.0.1 (port 8942)",
                                  "SEARCH.example (port 1050)", "host"};
  for (size_t i = 0; i < servers.size(); ++i) EXPECT_EQ(ServerLabel(servers, i), expected[i]) << i;
  EXPECT_EQ(ServerLabel({{"alone", 80}}, 0), "alone");
}

TEST(ServersFile, RoundTripsEveryLengthForm) {
  for (const size_t length : {size_t{0}, size_t{254}, size_t{255}, size_t{0xFFFD}, size_t{0xFFFE}, size_t{70000}}) {
    const std::vector<ServerHandle> servers = {{std::string(length, 'h'), 65535}, {"b", 0}};
    const std::string bytes = EncodeServers(servers);
    const size_t prefix = length < 0xFF ? 1 : length < 0xFFFE ? 3 : 7;
    EXPECT_EQ(bytes.size(), 4 + prefix + length + 4 + 1 + 1 + 4) << length;
    const DecodedServers decoded = DecodeServers(bytes);
    EXPECT_EQ(decoded.status, ServersFileStatus::kOk) << length;
    ASSERT_EQ(decoded.servers.size(), 2u);
    EXPECT_EQ(decoded.servers[0].address, servers[0].address);
    EXPECT_EQ(decoded.servers[0].port, 65535);
  }
}

TEST(ServersFile, ShortAndLyingFilesKeepWhatWasRead) {
  const std::string good = EncodeServers({{"alpha", 1}, {"beta", 2}});
  struct Case {
    std::string bytes;
    size_t kept;
  };
  const Case cases[] = {
      {"", 0},
      {"\x01\x00"s, 0},
      {good.substr(0, good.size() - 1), 1},           // the last port cut
      {good.substr(0, 4 + 1 + 5 + 4 + 3), 1},         // inside the second address
      {"\xFF\xFF\xFF\xFF"s + good.substr(4), 2},      // a count the file cannot hold
      {"\x01\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF\x7F"s "abc", 0},  // a 2 GiB address in a tiny file
      {"\x01\x00\x00\x00\xFF\x10\x00"s "abc", 0},     // 16 bytes promised, 3 there
  };
  for (const Case& c : cases) {
    const DecodedServers decoded = DecodeServers(c.bytes);
    EXPECT_EQ(decoded.status, ServersFileStatus::kShort) << c.bytes.size();
    EXPECT_EQ(decoded.servers.size(), c.kept) << c.bytes.size();
  }
}

TEST(ServersFile, JunkIsShortAndKeepsOnlyWhatItHolds) {
  // Its count (0xCDDEEF00) is more than any of these lengths can hold, so
  // every cut is short; each kept server took at least its length byte and
  // port, and the servers kept from a longer cut start with those of a
  // shorter one.
  std::string junk;
  for (int i = 0; i < 4096; ++i) junk.push_back(static_cast<char>((i * 7919) & 0xFF));
  std::vector<ServerHandle> before;
  for (size_t cut = 0; cut < junk.size(); cut += 97) {
    const DecodedServers decoded = DecodeServers(std::string_view(junk).substr(0, cut));
    EXPECT_EQ(decoded.status, ServersFileStatus::kShort) << cut;
    size_t used = 4;
    for (const ServerHandle& server : decoded.servers) used += 1 + server.address.size() + 4;
    EXPECT_LE(used, std::max<size_t>(cut, 4)) << cut;
    ASSERT_GE(decoded.servers.size(), before.size()) << cut;
    EXPECT_TRUE(SameServers({decoded.servers.begin(), decoded.servers.begin() + before.size()}, before)) << cut;
    before = decoded.servers;
  }
  EXPECT_FALSE(before.empty());  // the junk does hold some servers
}

TEST(ServersFile, ComparisonIgnoresAddressCaseButNotOrderOrPort) {
  const std::vector<ServerHandle> a = {{"Alpha", 1}, {"beta", 2}};
  EXPECT_TRUE(SameServers(a, {{"ALPHA", 1}, {"Beta", 2}}));
  EXPECT_FALSE(SameServers(a, {{"beta", 2}, {"Alpha", 1}}));
  EXPECT_FALSE(SameServers(a, {{"Alpha", 1}, {"beta", 3}}));
  EXPECT_FALSE(SameServers(a, {{"Alpha", 1}}));
  EXPECT_TRUE(AddressListed(a, "ALPHA"));
  EXPECT_FALSE(AddressListed(a, "alpha.example"));
}

TEST(ServersFile, LoadCreatesAMissingFileAndSaveReplacesIt) {
  vorn_test::TempFolder folder("servers");
  std::vector<ServerHandle> servers = {{"x", 1}};
  EXPECT_EQ(LoadServersFile(folder.Path(), servers), ServersLoad::kEmptyOrShort);
  EXPECT_TRUE(servers.empty());
  EXPECT_TRUE(std::filesystem::exists(folder.Path() + "/Servers"));
  ASSERT_TRUE(SaveServersFile(folder.Path(), {{"127.0.0.1", 8932}}));
  EXPECT_EQ(LoadServersFile(folder.Path(), servers), ServersLoad::kLoaded);
  ASSERT_EQ(servers.size(), 1u);
  EXPECT_EQ(servers[0].port, 8932);
  EXPECT_EQ(LoadServersFile(folder.Path() + "/missing-folder", servers), ServersLoad::kCannotOpen);
  EXPECT_FALSE(SaveServersFile(folder.Path() + "/missing-folder", servers));
}

}  // namespace
