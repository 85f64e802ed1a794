#pragma once
// The pixel rows of a picture: a zero-filled block. It comes from calloc,
// which takes large blocks fresh from the system, already zero, so memory is
// touched only where rows are written: a file whose header promises a large
// picture and then holds little costs little.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vorn::image {

class PixelBuffer {
 public:
  PixelBuffer() = default;
  // size 0 makes an empty buffer; a failed allocation too (see empty()).
  explicit PixelBuffer(std::size_t size)
      : m_data(size != 0 ? static_cast<uint8_t*>(std::calloc(size, 1)) : nullptr), m_size(m_data ? size : 0) {}
  PixelBuffer(const PixelBuffer& other) : PixelBuffer(other.m_size) {
    if (m_size != 0) std::memcpy(m_data.get(), other.m_data.get(), m_size);
  }
  PixelBuffer(PixelBuffer&&) noexcept = default;
  PixelBuffer& operator=(PixelBuffer&& other) noexcept {
    m_data = std::move(other.m_data);
    m_size = other.m_size;
    other.m_size = 0;
    return *this;
  }
  PixelBuffer& operator=(const PixelBuffer&) = delete;

  bool empty() const { return m_size == 0; }
  std::size_t size() const { return m_size; }
  uint8_t* data() { return m_data.get(); }
  const uint8_t* data() const { return m_data.get(); }

 private:
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, Free> m_data;
  std::size_t m_size = 0;
};

}  // namespace vorn::image
