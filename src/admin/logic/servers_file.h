#pragma once
// The known servers and the servers file "Servers": a 32-bit count and one
// record per server (the address with its length prefix, then the port),
// little-endian. See docs/formats/servers-file.md.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::brennick {

struct ServerHandle {
  std::string address;  // host name or dotted address
  int32_t port = 0;
};
// Two servers are the same when the ports are and the addresses are without
// regard to case.
bool SameServer(const ServerHandle& a, const ServerHandle& b);
bool SameServers(const std::vector<ServerHandle>& a, const std::vector<ServerHandle>& b);
// True when some entry's address equals `address` without regard to case
// (the port is not looked at).
bool AddressListed(const std::vector<ServerHandle>& servers, std::string_view address);
// The text the connect dialog lists servers[index] by: its address, with
// its port beside it ("127.0.0.1 (port 8932)") when another entry has the
// same address, so that two servers on one host are told apart.
std::string ServerLabel(const std::vector<ServerHandle>& servers, size_t index);

inline constexpr char kServersFileName[] = "Servers";

std::string EncodeServers(const std::vector<ServerHandle>& servers);

enum class ServersFileStatus {
  kOk,     // every record the count promises
  kShort,  // the file ends early (an empty file too): the entries read so far
};
struct DecodedServers {
  ServersFileStatus status = ServersFileStatus::kOk;
  std::vector<ServerHandle> servers;
};
// Never reads past the bytes: a count or an address length that the rest
// of the file cannot hold ends the list there (kShort).
DecodedServers DecodeServers(std::string_view bytes);

enum class ServersLoad { kLoaded, kEmptyOrShort, kCannotOpen };
// Reads <folder>/Servers, creating it empty when missing.
ServersLoad LoadServersFile(const std::string& folder, std::vector<ServerHandle>& servers);
// Replaces <folder>/Servers; false when it cannot be written.
bool SaveServersFile(const std::string& folder, const std::vector<ServerHandle>& servers);

}  // namespace vorn::brennick
