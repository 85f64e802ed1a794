// libpng reports errors through png_error, which must not return: it jumps
// back with longjmp. As in the JPEG coder, everything that lives across such
// a jump is kept in a state object outside the function that calls setjmp.
#include "image/image_png.h"

#include <algorithm>
#include <csetjmp>

#include <png.h>

#include "image/image_limits.h"
#include "image/image_trace.h"

namespace vorn::image {

namespace {

constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t{8} << 20;
constexpr png_uint_32 kMaxAncillaryChunks = 256;

// The jump lands in the setjmp of RunDecode or RunEncode, which then returns false, so nothing
// after the failing library call runs.
void Error(png_structp png, png_const_charp message) {
  VORN_IMAGE_TRACE_LINE("PNG: %s", message);
  png_longjmp(png, 1);
}

void Warning(png_structp, png_const_charp message) { VORN_IMAGE_TRACE_LINE("PNG warning: %s", message); }

struct Input {
  std::span<const uint8_t> data;
  size_t pos = 0;
};

void ReadData(png_structp png, png_bytep out, size_t length) {
  auto* input = static_cast<Input*>(png_get_io_ptr(png));
  // pos never passes the size, so the subtraction cannot wrap, as pos + length could. With 10
  // bytes of data and pos 8, a request for 4 exceeds the 2 left and fails before anything is
  // copied.
  if (length > input->data.size() - input->pos) png_error(png, "file ends early");
  std::copy_n(input->data.data() + input->pos, length, out);
  input->pos += length;
}

// Appends behind whatever the caller's vector already holds; Encode cuts back to that length on
// failure.
void WriteData(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Must be passed although it does nothing: for a null flush function libpng uses its default,
// which takes the io pointer for a FILE.
void Flush(png_structp) {}

struct ReadState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  Input input;
  CImageImpl* picture = nullptr;
  std::vector<png_bytep> rows;
  std::vector<uint8_t> rgb;  // palette entries composed over the background
};

// A palette with tRNS alphas: each entry composed over the background, as
// the library would do it on the palette (but with the background colour
// that the other kinds of picture get).
void ComposePalette(ReadState& s, png_colorp palette, int count) {
  // Without a tRNS chunk these stay null and 0, and every entry counts as opaque.
  png_bytep alphas = nullptr;
  int alphaCount = 0;
  png_get_tRNS(s.png, s.info, &alphas, &alphaCount, nullptr);
  s.rgb.resize(static_cast<size_t>(count) * 3);
  for (int i = 0; i < count; ++i) {
    // tRNS may be shorter than the palette; the entries past its end are opaque.
    const int a = i < alphaCount ? alphas[i] : 255;
    // Adding 127 rounds to the nearest value. Alpha 255 gives back c and alpha 0 the background;
    // red 255 at alpha 128 over 31 is (32640 + 3937 + 127) / 255 = 143.
    auto mix = [a](int c, int back) { return static_cast<uint8_t>((c * a + back * (255 - a) + 127) / 255); };
    s.rgb[3 * i] = mix(palette[i].red, CImageImplPNG::kBackgroundRed);
    s.rgb[3 * i + 1] = mix(palette[i].green, CImageImplPNG::kBackgroundGreen);
    s.rgb[3 * i + 2] = mix(palette[i].blue, CImageImplPNG::kBackgroundBlue);
  }
}

bool RunDecode(ReadState& s) {
  if (setjmp(png_jmpbuf(s.png))) return false;
  png_set_read_fn(s.png, &s.input, ReadData);
  // The limits must be set before png_read_info, which already parses chunks. They hold each side
  // only: 16384 x 16384 passes here and is refused by SizeAllowed below for its area.
  png_set_user_limits(s.png, kMaxSide, kMaxSide);
  png_set_chunk_cache_max(s.png, kMaxAncillaryChunks);
  png_set_chunk_malloc_max(s.png, kMaxChunkBytes);
  png_read_info(s.png, s.info);

  const png_uint_32 width = png_get_image_width(s.png, s.info);
  const png_uint_32 height = png_get_image_height(s.png, s.info);
  const int depth = png_get_bit_depth(s.png, s.info);
  const int type = png_get_color_type(s.png, s.info);
  if (!SizeAllowed(width, height)) {
    VORN_IMAGE_TRACE_LINE("PNG refused: %u x %u pixels", width, height);
    return false;
  }
  const bool transparent = (type & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(s.png, s.info, PNG_INFO_tRNS) != 0;
  if (depth == 16) png_set_strip_16(s.png);
  // Packing gives each sample its own byte but keeps its value, which is right for palette
  // indices. Gray samples also need scaling, done by the next call: a 1-bit white becomes 255, not
  // 1.
  if (depth < 8) png_set_packing(s.png);
  if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(s.png);
  if (type == PNG_COLOR_TYPE_PALETTE) {
    png_colorp palette = nullptr;
    int count = 0;
    if (png_get_PLTE(s.png, s.info, &palette, &count) == 0) png_error(s.png, "palette picture without palette");
    // The entries are composed rather than the pixels, so the rows stay one-byte indices and the
    // picture stays 8-bit.
    ComposePalette(s, palette, count);
  } else if (transparent) {
    // A tRNS colour becomes alpha first: the library compares it with the
    // pixels before gray is widened to colour otherwise.
    if (png_get_valid(s.png, s.info, PNG_INFO_tRNS) != 0) png_set_tRNS_to_alpha(s.png);
    // The background is not a gray, so a gray picture needs three channels before it can be
    // composed over it.
    if ((type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(s.png);
    png_color_16 background{};
    background.red = CImageImplPNG::kBackgroundRed;
    background.green = CImageImplPNG::kBackgroundGreen;
    background.blue = CImageImplPNG::kBackgroundBlue;
    // The 0 (need_expand) says that the colour is already in the 8-bit RGB form of the output, not
    // in the file's own format.
    png_set_background(s.png, &background, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
  }
  // Picture rows of 24 bits hold blue first; one-channel rows are not affected.
  png_set_bgr(s.png);
  png_set_interlace_handling(s.png);
  // Every transformation has to be requested before this call. From here on the getters describe
  // the converted rows: a 4-bit palette file now reports depth 8 and one channel.
  png_read_update_info(s.png, s.info);

  const int channels = png_get_channels(s.png, s.info);
  const int bits = 8 * channels;
  const size_t rowBytes = png_get_rowbytes(s.png, s.info);
  // Colour is judged by the converted channels, not by type: gray with transparency has three
  // channels by now and gets 2, not 0.
  const int kind = type == PNG_COLOR_TYPE_PALETTE ? 3 : (channels == 3 ? 2 : 0);
  CImageImpl& picture = *s.picture;
  // The order matters: Create has to succeed before GetBytesPerRow means anything. A library row
  // longer than the picture's row would be written past its end.
  if (png_get_bit_depth(s.png, s.info) != 8 || (bits != 8 && bits != 24) ||
      !picture.Create(static_cast<int32_t>(width), static_cast<int32_t>(height), bits, kind) ||
      rowBytes > static_cast<size_t>(picture.GetBytesPerRow())) {
    png_error(s.png, "unexpected row layout");
  }
  if (type == PNG_COLOR_TYPE_PALETTE) {
    picture.CreatePaletteFromRGB(static_cast<int>(s.rgb.size() / 3), s.rgb.data());
  } else if (bits == 8) {
    picture.SetColorTable(ImagePalette::Gray(256).Entries());
  }
  s.rows.resize(height);
  // PNG stores the top row first, the picture its bottom row first: with height 3, file rows 0, 1,
  // 2 go to rows 2, 1, 0. All pointers are needed at once, since interlaced passes revisit the
  // rows.
  for (png_uint_32 y = 0; y < height; ++y) s.rows[y] = picture.Row(static_cast<int32_t>(height - 1 - y));
  png_read_image(s.png, s.rows.data());
  // Reads on to the end chunk, so a file that breaks off after its last pixel row still fails.
  png_read_end(s.png, nullptr);
  return true;
}

struct WriteState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::vector<uint8_t>* out = nullptr;
  const CImageImpl* picture = nullptr;
  // Encode fills palette and rows before RunEncode, which only hands their pointers to the
  // library.
  std::vector<png_color> palette;
  std::vector<png_bytep> rows;
};

bool RunEncode(WriteState& s) {
  if (setjmp(png_jmpbuf(s.png))) return false;
  png_set_write_fn(s.png, s.out, WriteData, Flush);
  const CImageImpl& picture = *s.picture;
  const int bits = picture.GetBitsPerPixel();
  const ImagePalette* palette = picture.GetPalette();
  int type = PNG_COLOR_TYPE_RGB;
  int depth = 8;
  if (bits <= 8) {
    type = palette != nullptr ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_GRAY;
    // Rows are written packed as the picture holds them, so the PNG depth has to equal the
    // picture's.
    depth = bits;
  }
  png_set_IHDR(s.png, s.info, static_cast<png_uint_32>(picture.GetWidth()),
               static_cast<png_uint_32>(picture.GetHeight()), depth, type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (type == PNG_COLOR_TYPE_PALETTE) {
    png_set_PLTE(s.png, s.info, s.palette.data(), static_cast<int>(s.palette.size()));
  }
  png_write_info(s.png, s.info);
  if (bits == 24) png_set_bgr(s.png);
  png_write_image(s.png, s.rows.data());
  png_write_end(s.png, nullptr);
  return true;
}

}  // namespace

// Decodes into a local picture and adopts it only on success, which is what leaves this one
// untouched after an error.
int CImageImplPNG::Decode(std::span<const uint8_t> data) {
  CImageImpl picture;
  ReadState state;
  state.input.data = data;
  state.picture = &picture;
  state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Error, Warning);
  if (state.png == nullptr) return 0;
  state.info = png_create_info_struct(state.png);
  // The state lives in this frame, so after a jump its pointers are still valid and the destroy
  // call below serves success and failure alike.
  const bool ok = state.info != nullptr && RunDecode(state);
  png_destroy_read_struct(&state.png, &state.info, nullptr);
  if (!ok) return 0;
  Adopt(std::move(picture));
  return 1;
}

int CImageImplPNG::Encode(std::vector<uint8_t>& out) const {
  if (!HasDib()) return 0;
  WriteState state;
  state.out = &out;
  state.picture = this;
  // PLTE: 2^bits entries, the palette's colours first, black after them.
  if (const ImagePalette* palette = GetPalette(); palette != nullptr && GetBitsPerPixel() <= 8) {
    // Every index that a pixel of this depth can hold gets an entry: a 4-bit picture with 10
    // colours gets 6 black ones. Palette colours beyond 2^bits are dropped.
    state.palette.resize(size_t{1} << GetBitsPerPixel(), png_color{0, 0, 0});
    for (size_t i = 0; i < state.palette.size() && i < palette->Entries().size(); ++i) {
      const PaletteEntry& e = palette->Entries()[i];
      state.palette[i] = png_color{e.red, e.green, e.blue};
    }
  }
  // libpng copies each row before changing it, so the rows are only read.
  for (int32_t y = GetHeight() - 1; y >= 0; --y) state.rows.push_back(const_cast<png_bytep>(Row(y)));
  state.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Error, Warning);
  if (state.png == nullptr) return 0;
  state.info = png_create_info_struct(state.png);
  const size_t start = out.size();
  const bool ok = state.info != nullptr && RunEncode(state);
  png_destroy_write_struct(&state.png, &state.info);
  if (!ok) out.resize(start);
  return ok ? 1 : 0;
}

}  // namespace vorn::image
