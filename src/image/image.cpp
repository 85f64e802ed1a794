/*
 * Picks a picture format by file name or by the caller's type and passes the picture's operations
 * on to the one implementation object for that format. Load settles the type, replaces the
 * implementation if needed and lets it read the file; Create falls back to BMP when there is none.
 * The other calls forward to m_impl and answer with a neutral failure value while it is null. Draw
 * and StretchDraw run their raw counterparts inside WithPalette, which swaps the device's palette
 * around the copy.
 */
#include "image/image.h"

#include <array>
#include <string_view>

#include "image/image_bmp.h"
#include "image/image_gif.h"
#include "image/image_jpeg.h"
#include "image/image_png.h"

namespace vorn::image {

namespace {

// A new row must keep the alphabetical order and the upper case, because only the file's side of
// the comparison is converted.
struct ExtensionType {
  std::string_view extension;  // upper case, rows sorted for the binary search
  int32_t type;
};

constexpr std::array<ExtensionType, 6> kExtensions = {{
    {"BMP", kImageBMP},
    {"GIF", kImageGIF},
    {"JPEG", kImageJPEG},
    {"JPG", kImageJPEG},
    {"PNG", kImagePNG},
    {"XPM", kImageXPM},
}};

// Handles ASCII letters only, so the result does not depend on the locale.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Compares a file's extension with an upper-case table row, ignoring case.
int CompareExtension(std::string_view extension, std::string_view row) {
  for (size_t i = 0; i < extension.size() && i < row.size(); ++i) {
    const char c = Upper(extension[i]);
    if (c != row[i]) return c < row[i] ? -1 : 1;
  }
  // One text is the start of the other here; the shorter sorts first, so "JP" comes before "JPEG"
  // and is no match for it.
  if (extension.size() == row.size()) return 0;
  return extension.size() < row.size() ? -1 : 1;
}

}  // namespace

int32_t ImageTypeFromName(const std::string& fileName) {
  const size_t dot = fileName.rfind('.');
  if (dot == std::string::npos || dot + 1 == fileName.size()) return kImageUnknown;
  // The last dot may belong to a directory: "pics.v2/cat" yields "v2/cat", which matches no row.
  const std::string_view extension = std::string_view(fileName).substr(dot + 1);
  size_t low = 0;
  size_t high = kExtensions.size();
  // Searches the half-open range [low, high). For "png" the middle row 3 (JPG) is too low, then
  // row 5 (XPM) too high, and row 4 matches.
  while (low < high) {
    const size_t mid = (low + high) / 2;
    const int order = CompareExtension(extension, kExtensions[mid].extension);
    if (order == 0) return kExtensions[mid].type;
    if (order < 0) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  return kImageUnknown;
}

CImage::~CImage() = default;

int CImage::Load(const std::string& fileName, int32_t type) {
  m_fileName = fileName;
  if (type == kImageUnknown) type = ImageTypeFromName(fileName);
  // Taken before m_type is overwritten; otherwise the type test below could not notice a change.
  const int32_t previous = m_type;
  m_type = type;
  if ((!m_impl || type != previous) && !CreateImpl(fileName, type)) return 0;
  return m_impl->Read(fileName);
}

// The old implementation, with its picture, is destroyed first, even if the type then turns out to
// have none. m_type and m_fileName are left alone; Load and Create set what they need beforehand.
int CImage::CreateImpl(const std::string& fileName, int32_t type) {
  m_impl.reset();
  switch (type) {
    case kImageBMP:
      m_impl = std::make_unique<CImageImplBMP>(fileName);
      break;
    case kImageJPEG:
      m_impl = std::make_unique<CImageImplJPEG>(fileName);
      break;
    case kImageGIF:
      m_impl = std::make_unique<CImageImplGIF>(fileName);
      break;
    case kImagePNG:
      m_impl = std::make_unique<CImageImplPNG>(fileName);
      break;
    default:
      return 0;
  }
  return 1;
}

int32_t CImage::Create(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t colorKind) {
  if (!m_impl) {
    m_type = kImageBMP;
    // The result needs no check, since the BMP case always makes an implementation. An existing
    // one is kept whatever its format, so m_type still describes it.
    CreateImpl(std::string(), kImageBMP);
  }
  return m_impl->Create(width, height, bitsPerPixel, colorKind);
}

int32_t CImage::GetBytesPerRow() const { return m_impl ? m_impl->GetBytesPerRow() : 0; }
int32_t CImage::GetWidth() const { return m_impl ? m_impl->GetWidth() : 0; }
int32_t CImage::GetHeight() const { return m_impl ? m_impl->GetHeight() : 0; }
int32_t CImage::GetBitsPerPixel() const { return m_impl ? m_impl->GetBitsPerPixel() : 0; }
int32_t CImage::GetColorKind() const { return m_impl ? m_impl->GetColorKind() : 0; }
bool CImage::IsInside(int32_t x, int32_t y) const { return m_impl && m_impl->IsInside(x, y); }

// Without a palette or a device there is nothing to swap, and `draw` runs directly. Its result is
// passed through unchanged in both cases.
int CImage::WithPalette(ImageDevice* device, const std::function<int()>& draw) const {
  if (!m_impl) return 0;
  const ImagePalette* palette = m_impl->GetPalette();
  if (palette == nullptr || device == nullptr) return draw();
  const ImagePalette* previous = device->SelectPalette(palette, true);
  device->RealizePalette();
  const int result = draw();
  // Put back whether or not the drawing succeeded, so the device does not go on holding a pointer
  // to this picture's palette.
  device->SelectPalette(previous, true);
  return result;
}

int CImage::DrawRaw(ImageDevice* device, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX,
                    int32_t sourceY) const {
  return m_impl ? m_impl->DrawRaw(device, x, y, width, height, sourceX, sourceY) : 0;
}

int CImage::Draw(ImageDevice* device, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX,
                 int32_t sourceY) const {
  return WithPalette(device, [&] { return DrawRaw(device, x, y, width, height, sourceX, sourceY); });
}

int CImage::StretchRaw(ImageDevice* device, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX,
                       int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight) const {
  return m_impl ? m_impl->StretchRaw(device, x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight) : 0;
}

int CImage::StretchDraw(ImageDevice* device, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX,
                        int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight) const {
  return WithPalette(device, [&] {
    return StretchRaw(device, x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight);
  });
}

// Fails with -1 rather than 0, because 0 is a valid palette index.
int32_t CImage::GetPixelIndex(int32_t x, int32_t y) const { return m_impl ? m_impl->GetPixelIndex(x, y) : -1; }

// Without an implementation the three colour outputs are not written, so callers must check the
// result before using them.
int CImage::GetPixelRGB(int32_t x, int32_t y, uint8_t& red, uint8_t& green, uint8_t& blue) const {
  return m_impl ? m_impl->GetPixelRGB(x, y, red, green, blue) : 0;
}

int CImage::SetPixelIndex(int32_t x, int32_t y, int32_t index) {
  return m_impl ? m_impl->SetPixelIndex(x, y, index) : 0;
}

int CImage::SetPixelRGB(int32_t x, int32_t y, uint8_t red, uint8_t green, uint8_t blue) {
  return m_impl ? m_impl->SetPixelRGB(x, y, red, green, blue) : 0;
}

int CImage::SetPalette(int count, const uint8_t* red, const uint8_t* green, const uint8_t* blue) {
  return m_impl ? m_impl->SetPalette(count, red, green, blue) : 0;
}

int CImage::CreatePaletteFromRGB(int count, const uint8_t* rgb) {
  return m_impl ? m_impl->CreatePaletteFromRGB(count, rgb) : 0;
}

int CImage::SetPalette(std::unique_ptr<ImagePalette> palette) {
  if (!m_impl) return 0;
  m_impl->SetPalette(std::move(palette));
  return 1;
}

// The palette stays owned by the implementation; the pointer must not be kept across a CreateImpl,
// or a Load that changes the type.
const ImagePalette* CImage::GetPalette() const { return m_impl ? m_impl->GetPalette() : nullptr; }

uint8_t* CImage::GetBits() { return m_impl ? m_impl->GetBits() : nullptr; }

}  // namespace vorn::image
