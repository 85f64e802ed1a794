/*
 * Builds small PNG and JPEG files in memory for the decoder tests. MakePng takes a struct in which
 * rarer features such as interlacing, palette alphas or a transparent colour can be switched on;
 * MakeJpeg takes its few values as arguments. Both expect pixels as tightly packed rows, top row
 * first, and return the finished file as bytes.
 */
#pragma once
// PNG and JPEG files made with libpng and libjpeg directly (not through the
// code under test), for the kinds our writers never produce.
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace image_test {

struct PngFileParams {
  uint32_t width = 1;
  uint32_t height = 1;
  int depth = 8;
  int colorType = PNG_COLOR_TYPE_RGB;
  bool interlaced = false;
  std::vector<uint8_t> pixels;  // rows top-down, packed as the file keeps them
  std::vector<png_color> palette;
  // May be shorter than the palette; PNG treats the entries without an alpha as opaque.
  std::vector<uint8_t> paletteAlphas;
  bool hasTransparentColor = false;
  png_color_16 transparentColor{};
};

inline std::vector<uint8_t> MakePng(const PngFileParams& s) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // The jump target must be set before the write calls below, because libpng's default error
  // handling does not return to the call that failed.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  // libpng hands over its output piece by piece. The pointer to out travels as the io pointer, and
  // flushing has nothing to do for a vector.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, size_t n) {
        auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        v->insert(v->end(), data, data + n);
      },
      [](png_structp) {});
  png_set_IHDR(png, info, s.width, s.height, s.depth, s.colorType,
               s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
  if (!s.paletteAlphas.empty()) {
    png_set_tRNS(png, info, s.paletteAlphas.data(), static_cast<int>(s.paletteAlphas.size()), nullptr);
  }
  if (s.hasTransparentColor) png_set_tRNS(png, info, nullptr, 0, &s.transparentColor);
  png_write_info(png, info);
  if (s.interlaced) png_set_interlace_handling(png);
  // The row size comes from the data, not from width and depth: two rows of 9 one-bit pixels are 4
  // bytes, 2 for each row. The height must not be 0, and pixels must hold whole rows.
  const size_t rowBytes = s.pixels.size() / s.height;
  std::vector<png_bytep> rows;
  for (uint32_t y = 0; y < s.height; ++y) rows.push_back(const_cast<png_bytep>(s.pixels.data() + y * rowBytes));
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// A JPEG of `components` samples per pixel (1 gray, 3 RGB, 4 CMYK), rows
// top-down.
inline std::vector<uint8_t> MakeJpeg(uint32_t width, uint32_t height, int components, J_COLOR_SPACE space,
                                     const std::vector<uint8_t>& pixels) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Starting from a null buffer and size 0, libjpeg allocates the memory itself. Destroying the
  // compressor does not release it, hence the free after the copy.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = components;
  cinfo.in_color_space = space;
  // The defaults depend on the input colour space, so that has to be set first; the quality then
  // replaces one of them.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < height) {
    // libjpeg advances next_scanline with each written row, which drives the loop. At width 2 with
    // 3 components, row 1 starts at byte 6.
    JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + cinfo.next_scanline * width * components);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::vector<uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

}  // namespace image_test
