/*
 * Compares and labels server entries, and reads and writes the file that lists them. The file is a
 * 32-bit count followed by the entries, each a length-prefixed address and a 32-bit port, with
 * numbers stored low byte first. EncodeServers and DecodeServers hold this format between them and
 * must change together; LoadServersFile and SaveServersFile add the file access.
 */
#include "admin/logic/servers_file.h"

#include "admin/logic/wizard_rules.h"
#include "platform/file_system.h"

namespace vorn::brennick {

namespace fs = vorn::platform;

bool SameServer(const ServerHandle& a, const ServerHandle& b) {
  return a.port == b.port && SameTextIgnoringCase(a.address, b.address);
}

bool SameServers(const std::vector<ServerHandle>& a, const std::vector<ServerHandle>& b) {
  // The order counts: the same servers in another order are not equal.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!SameServer(a[i], b[i])) return false;
  return true;
}

bool AddressListed(const std::vector<ServerHandle>& servers, std::string_view address) {
  for (const ServerHandle& server : servers)
    if (SameTextIgnoringCase(server.address, address)) return true;
  return false;
}

std::string ServerLabel(const std::vector<ServerHandle>& servers, size_t index) {
  // An index past the end throws std::out_of_range.
  const ServerHandle& server = servers.at(index);
  for (size_t other = 0; other < servers.size(); ++other) {
    // The port is added only when another entry has the same address, since the address alone
    // would not tell the two apart.
    if (other != index && SameTextIgnoringCase(servers[other].address, server.address)) {
      return server.address + " (port " + std::to_string(server.port) + ")";
    }
  }
  return server.address;
}

namespace {

void PutU16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void PutU32(std::string& out, uint32_t v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}

// Bounds-checked little-endian reader.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : m_bytes(bytes) {}
  bool U8(uint32_t& v) { return Take(1, v); }
  bool U16(uint32_t& v) { return Take(2, v); }
  bool U32(uint32_t& v) { return Take(4, v); }
  bool Text(size_t n, std::string& text) {
    // m_pos never passes the end, so the subtraction cannot wrap; writing m_pos + n instead could
    // overflow for a huge n.
    if (n > m_bytes.size() - m_pos) return false;
    text.assign(m_bytes.substr(m_pos, n));
    m_pos += n;
    return true;
  }

 private:
  bool Take(size_t n, uint32_t& v) {
    if (n > m_bytes.size() - m_pos) return false;
    v = 0;
    // The cast to unsigned char keeps bytes from 0x80 up from being sign-extended into the higher
    // bits.
    for (size_t i = 0; i < n; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(m_bytes[m_pos + i])) << (8 * i);
    m_pos += n;
    return true;
  }
  std::string_view m_bytes;
  size_t m_pos = 0;
};

}  // namespace

std::string EncodeServers(const std::vector<ServerHandle>& servers) {
  std::string out;
  PutU32(out, static_cast<uint32_t>(servers.size()));
  for (const ServerHandle& server : servers) {
    const size_t n = server.address.size();
    // The length takes one byte below 255, a 0xFF marker and two bytes up to 65533, and beyond
    // that 0xFF, 0xFFFF and four bytes. A length of 300 is written as FF 2C 01.
    if (n < 0xFF) {
      out.push_back(static_cast<char>(n));
    } else if (n < 0xFFFE) {
      out.push_back('\xFF');
      PutU16(out, static_cast<uint32_t>(n));
    } else {
      out.push_back('\xFF');
      PutU16(out, 0xFFFF);
      PutU32(out, static_cast<uint32_t>(n));
    }
    out += server.address;
    PutU32(out, static_cast<uint32_t>(server.port));
  }
  return out;
}

DecodedServers DecodeServers(std::string_view bytes) {
  DecodedServers decoded;
  Reader reader(bytes);
  uint32_t count = 0;
  if (!reader.U32(count)) {
    decoded.status = ServersFileStatus::kShort;
    return decoded;
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t length = 0;
    uint32_t port = 0;
    ServerHandle server;
    bool ok = reader.U8(length);
    // Each marker value means that the real length follows in the next wider field.
    if (ok && length == 0xFF) {
      ok = reader.U16(length);
      if (ok && length == 0xFFFF) ok = reader.U32(length);
    }
    // Text() refuses a length the rest of the file cannot hold.
    if (!ok || !reader.Text(length, server.address) || !reader.U32(port)) {
      // The entries read whole before this point stay in the result.
      decoded.status = ServersFileStatus::kShort;
      return decoded;
    }
    server.port = static_cast<int32_t>(port);
    decoded.servers.push_back(std::move(server));
  }
  return decoded;
}

ServersLoad LoadServersFile(const std::string& folder, std::vector<ServerHandle>& servers) {
  const std::string path = folder + "/" + kServersFileName;
  servers.clear();
  std::string bytes;
  if (!fs::ReadFile(path, bytes)) {
    // A file that exists but cannot be read is left untouched; only a missing one is created,
    // empty.
    if (fs::PathExists(path) || !fs::WriteFile(path, std::string())) return ServersLoad::kCannotOpen;
    bytes.clear();
  }
  DecodedServers decoded = DecodeServers(bytes);
  servers = std::move(decoded.servers);
  // A file just created has no count, so it is reported as kEmptyOrShort with an empty list.
  return decoded.status == ServersFileStatus::kOk ? ServersLoad::kLoaded : ServersLoad::kEmptyOrShort;
}

bool SaveServersFile(const std::string& folder, const std::vector<ServerHandle>& servers) {
  return fs::ReplaceFileAtomically(folder + "/" + kServersFileName, EncodeServers(servers));
}

}  // namespace vorn::brennick
