#pragma once
// CImage: a picture (BMP, GIF, JPEG, PNG) as its programs see it. It owns one
// implementation of its file's format (CImageImplBMP, CImageImplGIF,
// CImageImplJPEG, CImageImplPNG), which holds the pixels and the palette.
//
// The picture type comes from the caller or from the file name's extension
// (the text after the last dot, any case): BMP 0, JPEG and JPG 1, GIF 2, XPM
// 3 (recognised, not readable), PNG 4; anything else -1.
//
// Operations on the pixels need an implementation (IsValid, or a successful
// Load or Create); without one they fail (0, or -1 for an index) instead of
// doing anything. Failure is 0; the picture stays as it was, except that a
// failed CreateImpl leaves it without implementation. Single-threaded use.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "image/image_device.h"
#include "image/image_impl.h"
#include "image/image_palette.h"

namespace vorn::image {

enum ImageType : int32_t {
  kImageUnknown = -1,
  kImageBMP = 0,
  kImageJPEG = 1,
  kImageGIF = 2,
  kImageXPM = 3,
  kImagePNG = 4,
};

// The type by the file name's extension; kImageUnknown without one.
int32_t ImageTypeFromName(const std::string& fileName);

class CImage {
 public:
  CImage() = default;
  ~CImage();
  CImage(const CImage&) = delete;
  CImage& operator=(const CImage&) = delete;

  // Stores the name and the type (from the extension when -1), makes a new
  // implementation when there is none or the type changed (0 when the type
  // has none), and reads the file with it.
  int Load(const std::string& fileName, int32_t type = kImageUnknown);
  // Replaces the implementation by one of the type for the file name; 0 (and
  // none) for XPM and unknown types.
  int CreateImpl(const std::string& fileName, int32_t type);
  // A new empty picture; a picture without implementation becomes a BMP.
  // Returns the bytes per row, 0 on failure (see CImageImpl::Create).
  int32_t Create(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t colorKind);

  int32_t GetType() const { return m_type; }
  const std::string& GetFileName() const { return m_fileName; }
  int32_t GetBytesPerRow() const;
  int32_t GetWidth() const;
  int32_t GetHeight() const;
  int32_t GetBitsPerPixel() const;
  int32_t GetColorKind() const;
  bool IsInside(int32_t x, int32_t y) const;

  // Drawing: see CImageImpl::DrawRaw and StretchRaw. Draw and StretchDraw
  // select the picture's palette (as background palette) around the copy
  // and select the device's previous one back; 0 without implementation.
  int DrawRaw(ImageDevice* device, int32_t x, int32_t y, int32_t width = -1, int32_t height = -1,
              int32_t sourceX = 0, int32_t sourceY = 0) const;
  int Draw(ImageDevice* device, int32_t x, int32_t y, int32_t width = -1, int32_t height = -1,
           int32_t sourceX = 0, int32_t sourceY = 0) const;
  int StretchRaw(ImageDevice* device, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX = 0,
                 int32_t sourceY = 0, int32_t sourceWidth = -1, int32_t sourceHeight = -1) const;
  int StretchDraw(ImageDevice* device, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX = 0,
                  int32_t sourceY = 0, int32_t sourceWidth = -1, int32_t sourceHeight = -1) const;

  int32_t GetPixelIndex(int32_t x, int32_t y) const;
  int GetPixelRGB(int32_t x, int32_t y, uint8_t& red, uint8_t& green, uint8_t& blue) const;
  int SetPixelIndex(int32_t x, int32_t y, int32_t index);
  int SetPixelRGB(int32_t x, int32_t y, uint8_t red, uint8_t green, uint8_t blue);

  int SetPalette(int count, const uint8_t* red, const uint8_t* green = nullptr, const uint8_t* blue = nullptr);
  int CreatePaletteFromRGB(int count, const uint8_t* rgb);
  // Takes the palette over; 0 without implementation (the palette is dropped).
  int SetPalette(std::unique_ptr<ImagePalette> palette);
  const ImagePalette* GetPalette() const;

  bool IsValid() const { return m_impl && m_impl->HasDib(); }
  CImageImpl* GetImpl() { return m_impl.get(); }
  const CImageImpl* GetImpl() const { return m_impl.get(); }
  uint8_t* GetBits();

 private:
  // Runs the drawing call with the picture's palette selected.
  int WithPalette(ImageDevice* device, const std::function<int()>& draw) const;

  int32_t m_type = kImageUnknown;
  std::string m_fileName;
  std::unique_ptr<CImageImpl> m_impl;
};

}  // namespace vorn::image
