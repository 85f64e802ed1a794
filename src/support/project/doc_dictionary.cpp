/*
 * Stores and looks up fixed-size records that tie a text number to a document path, a type and a
 * position within the document. The file is opened lazily: each read or write passes through
 * EnsureOpen, which picks the mode on first use and refuses the other one until Close. Reads
 * compute a byte offset from the text number, so they can come in any order, while writes only
 * append. A redirect, when set, takes accepted records before the file is touched.
 */
#include "support/project/doc_dictionary.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include "platform/file_system.h"

CVornFileDict::CVornFileDict(std::string path) : m_path(std::move(path)) {}

CVornFileDict::~CVornFileDict() { Close(); }

// The descriptor is exchanged for -1, so the source's destructor cannot close the file that this
// object now owns.
CVornFileDict::CVornFileDict(CVornFileDict&& other) noexcept
    : m_path(std::move(other.m_path)),
      m_mode(other.m_mode),
      m_fd(std::exchange(other.m_fd, -1)),
      m_redirect(std::exchange(other.m_redirect, nullptr)),
      m_redirectContext(std::exchange(other.m_redirectContext, nullptr)) {
  other.m_path.clear();
  other.m_mode = kReading;
}

CVornFileDict& CVornFileDict::operator=(CVornFileDict&& other) noexcept {
  // Without this test a self-move would close the file and clear the path.
  if (this != &other) {
    Close();
    m_path = std::move(other.m_path);
    m_mode = other.m_mode;
    m_fd = std::exchange(other.m_fd, -1);
    m_redirect = std::exchange(other.m_redirect, nullptr);
    m_redirectContext = std::exchange(other.m_redirectContext, nullptr);
    other.m_path.clear();
    other.m_mode = kReading;
  }
  return *this;
}

int CVornFileDict::Open(const std::string& path) {
  // Only the file and path change here; a redirect set earlier stays in force.
  Close();
  m_path = path;
  return 1;
}

void CVornFileDict::Close() {
  if (m_fd >= 0) vorn::platform::Files().Close(m_fd);
  m_fd = -1;
}

bool CVornFileDict::EnsureOpen(Mode mode) {
  // An open file is never reopened in another mode; the call just fails.
  if (m_fd >= 0) return m_mode == mode;
  if (m_path.empty()) return false;
  // Writing truncates on each open, so a put after Close starts the file again from record 1 and
  // the earlier records are gone.
  const int flags = mode == kWriting ? (O_WRONLY | O_CREAT | O_TRUNC | O_APPEND) : O_RDONLY;
  m_fd = vorn::platform::Files().Open(m_path, flags, 0666);
  if (m_fd < 0) return false;
  // Recorded only after a successful open; after a failure m_fd is negative and the next call
  // tries again.
  m_mode = mode;
  return true;
}

int CVornFileDict::PutFileName(char fileType, short numInText, const char* path) {
  if (path == nullptr) return 0;
  const std::size_t length = std::strlen(path);
  if (!IsPathStorable(std::string_view(path, length))) return 0;
  // Placed after the path checks and before EnsureOpen: the redirect sees only storable paths, and
  // no file is created or truncated for it.
  if (m_redirect != nullptr) return m_redirect(m_redirectContext, fileType, numInText, path);
  if (!EnsureOpen(kWriting)) return 0;

  // Zero-filled, so the bytes after a short path are already its NUL padding.
  std::array<unsigned char, kRecordSize> record{};
  record[0] = static_cast<unsigned char>(fileType);
  // The unsigned form makes the byte split well defined for negatives: -2 becomes 0xFFFE and is
  // stored as FE FF.
  const auto number = static_cast<std::uint16_t>(numInText);
  record[1] = static_cast<unsigned char>(number & 0xFF);
  record[2] = static_cast<unsigned char>(number >> 8);
  std::memcpy(record.data() + 3, path, length);

  return vorn::platform::WriteAll(m_fd, record.data(), record.size()) ? 1 : 0;
}

bool CVornFileDict::ReadRecordBytes(std::uint32_t textNo, int at, unsigned char* out, int count) {
  // Zero is refused first because textNo - 1 would wrap around. For text 3 and at = 1 the offset
  // is 2 * 263 + 1 = 527.
  if (textNo == 0 || !EnsureOpen(kReading)) return false;
  // 64-bit offsets: text numbers reach 2^24, far beyond 2 GB of records.
  const uint64_t offset = static_cast<uint64_t>(textNo - 1) * kRecordSize + static_cast<uint64_t>(at);
  return vorn::platform::ReadFully(m_fd, out, static_cast<std::size_t>(count), offset) == count;
}

int CVornFileDict::GetFileName(std::uint32_t textNo, std::string& path, short* numInText) {
  path.clear();
  std::array<unsigned char, kRecordSize - 1> bytes{};
  // With the number wanted, read from the number field on; else only the path.
  const int at = numInText != nullptr ? 1 : 3;
  if (!ReadRecordBytes(textNo, at, bytes.data(), kRecordSize - at)) return 0;
  // When reading began at 1, the two number bytes come first and the name starts at index 2; when
  // it began at 3, the name starts at index 0.
  const unsigned char* name = bytes.data() + (3 - at);
  std::size_t length = 0;
  while (length < kMaxPathLength && name[length] != 0) ++length;
  path.assign(reinterpret_cast<const char*>(name), length);
  if (numInText != nullptr) {
    *numInText = static_cast<short>(static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8));
  }
  return 1;
}

int CVornFileDict::GetFileType(std::uint32_t textNo) {
  unsigned char type = 0;
  if (!ReadRecordBytes(textNo, 0, &type, 1)) return -1;
  // Goes through signed char so that a stored byte 0x80 reads as -128 whether or not plain char is
  // signed.
  return static_cast<signed char>(type);
}

int CVornFileDict::GetNumInText(std::uint32_t textNo) {
  unsigned char b[2];
  if (!ReadRecordBytes(textNo, 1, b, 2)) return -1;
  return static_cast<short>(static_cast<std::uint16_t>(b[0] | b[1] << 8));
}

std::int64_t CVornFileDict::GetRecordCount() {
  if (!EnsureOpen(kReading)) return -1;
  vorn::platform::FileStatus st;
  if (vorn::platform::Files().StatOpen(m_fd, st) != 0) return -1;
  // Integer division leaves out an incomplete last record: 600 bytes give 2.
  return static_cast<std::int64_t>(st.size) / kRecordSize;
}
