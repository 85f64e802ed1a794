#pragma once
// A client of the administration port written from the documented byte
// layout alone (docs/formats/admin-protocol.md), decoding strictly: every
// tag must be the one the layout names, every number field's text a
// decimal number and nothing else, every row of DBLS exactly four fields.
// It logs in, asks for the project list (EXST) and reads the DBLS reply;
// any departure from the layout is an error, as for a peer that knows only
// that document.
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/loopback_http.h"

namespace strict_admin {

struct ProjectRow {
  std::string name;
  int32_t stat = 0, last = 0, next = 0;
};

class StrictClient {
 public:
  // Connects, logs in, sends EXST and decodes the reply; false with
  // Error() set at the first departure from the layout.
  bool ListProjects(uint16_t port, const std::string& user, const std::string& password,
                    std::vector<ProjectRow>* rows) {
    m_fd = vorn_test::ConnectLoopback(port);
    if (m_fd < 0) return Fail("cannot connect");
    timeval limit{30, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    const bool done = Session(user, password, rows);
    ::close(m_fd);
    return done;
  }
  const std::string& Error() const { return m_error; }

 private:
  bool Session(const std::string& user, const std::string& password, std::vector<ProjectRow>* rows) {
    if (!Send(Header("LGIN", 2, 5) + Text("NAME", user) + Text("PSWD", password))) return Fail("cannot send");
    if (!ExpectHeader("LIOK", 1, 5)) return false;
    std::string text;
    if (!ReadText("RSTR", &text)) return false;
    if (!Send(Header("EXST", 0, 3))) return Fail("cannot send");
    if (!ExpectHeader("DBLS", 1, 6)) return false;
    int32_t count = 0;
    if (!ReadNumberField("lDBS", &count) || count < 0) return Fail("bad list head");
    for (int32_t i = 0; i < count; ++i) {
      int32_t fields = 0;
      if (!ReadNumberField("lDBF", &fields)) return false;
      if (fields != 4) return Fail("a row of " + std::to_string(fields) + " fields");
      ProjectRow row;
      if (!ReadText("NAME", &row.name) || !ReadDecimal("STAT", &row.stat) || !ReadDecimal("LAST", &row.last) ||
          !ReadDecimal("NEXT", &row.next)) {
        return false;
      }
      rows->push_back(row);
    }
    // The reply ends there: nothing more may come before the next request.
    char extra = 0;
    timeval brief{0, 200000};
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &brief, sizeof brief);
    if (::recv(m_fd, &extra, 1, 0) == 1) return Fail("bytes after the DBLS reply");
    return true;
  }

  static std::string Int(int32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xff);
    return bytes;
  }
  static std::string Header(const char* code, int32_t count, int32_t revision) {
    return std::string(code, 4) + Int(count) + Int(revision);
  }
  static std::string Text(const char* tag, const std::string& text) {
    return std::string(tag, 4) + Int(static_cast<int32_t>(text.size())) + text;
  }

  bool Send(const std::string& bytes) {
    return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  bool Read(size_t size, std::string* bytes) {
    bytes->clear();
    while (bytes->size() < size) {
      char buffer[4096];
      const ssize_t got = ::recv(m_fd, buffer, std::min(sizeof buffer, size - bytes->size()), 0);
      if (got <= 0) return Fail("the reply ended early");
      bytes->append(buffer, static_cast<size_t>(got));
    }
    return true;
  }
  bool ReadInt(int32_t* value) {
    std::string bytes;
    if (!Read(4, &bytes)) return false;
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[i]);
    *value = static_cast<int32_t>(v);
    return true;
  }
  bool ExpectTag(const char* tag) {
    std::string bytes;
    if (!Read(4, &bytes)) return false;
    return bytes == std::string(tag, 4) || Fail("tag '" + bytes + "' where '" + tag + "' belongs");
  }
  bool ExpectHeader(const char* code, int32_t count, int32_t revision) {
    int32_t c = 0, r = 0;
    if (!ExpectTag(code) || !ReadInt(&c) || !ReadInt(&r)) return false;
    return (c == count && r == revision) || Fail(std::string(code) + " with a count or revision of another layout");
  }
  bool ReadNumberField(const char* tag, int32_t* value) { return ExpectTag(tag) && ReadInt(value); }
  bool ReadText(const char* tag, std::string* text) {
    int32_t length = 0;
    if (!ExpectTag(tag) || !ReadInt(&length)) return false;
    if (length < 0 || length > 65536) return Fail("a text length of " + std::to_string(length));
    return Read(static_cast<size_t>(length), text);
  }
  // A number field: its text is the decimal form, an optional '-' and
  // digits, and nothing else.
  bool ReadDecimal(const char* tag, int32_t* value) {
    std::string text;
    if (!ReadText(tag, &text)) return false;
    const size_t digits = text.find_first_not_of('-') == 1 ? 1 : 0;
    if (text.size() == digits || text.find_first_not_of("0123456789", digits) != std::string::npos) {
      return Fail(std::string(tag) + " is no number: '" + text + "'");
    }
    *value = static_cast<int32_t>(std::stoll(text));
    return true;
  }
  bool Fail(const std::string& why) {
    if (m_error.empty()) m_error = why;
    return false;
  }

  int m_fd = -1;
  std::string m_error;
};

}  // namespace strict_admin
