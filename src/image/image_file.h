#pragma once
// CImageImplFile: a picture that belongs to a file, the base of the four
// format classes. The formats decode from and encode into memory; this class
// moves whole files between disk and memory.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "image/image_impl.h"

namespace vorn::image {

class CImageImplFile : public CImageImpl {
 public:
  explicit CImageImplFile(std::string fileName) : m_fileName(std::move(fileName)) {}

  const std::string& GetFileName() const { return m_fileName; }

  // Reads the named file (an empty name means the stored one, a given one is
  // stored) and decodes it; on any failure 0 and the picture as it was.
  int Read(const std::string& fileName) override;
  // Encodes the picture and replaces the named file (empty: the stored name).
  int Write(const std::string& fileName) override;

  // The format's decoder and encoder over memory. Decode adopts the picture
  // only when the whole input was accepted; Encode appends the file's bytes.
  virtual int Decode(std::span<const uint8_t> data) = 0;
  virtual int Encode(std::vector<uint8_t>& out) const = 0;

 private:
  const std::string& NameFor(const std::string& fileName);

  std::string m_fileName;
};

// The whole file, at most kMaxFileBytes; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out);
// Creates or replaces the file with the bytes; false on any error.
bool WriteWholeFile(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace vorn::image
