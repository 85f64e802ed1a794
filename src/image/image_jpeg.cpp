// libjpeg reports errors by calling error_exit, which must not return: ours
// jumps back with longjmp. Everything that lives across such a jump is kept
// in a state object outside the function that calls setjmp, and no C++
// object is made or destroyed between setjmp and the library calls.
#include "image/image_jpeg.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

#include "image/image_limits.h"
#include "image/image_trace.h"

namespace vorn::image {

namespace {

constexpr int kMaxScans = 1000;  // progressive files with more scans are refused (decoding time)
constexpr long kMaxLibraryMemory = 512L << 20;
constexpr size_t kOutputChunk = 4096;

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  char message[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, message);
  VORN_IMAGE_TRACE_LINE("JPEG: %s", message);
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void OutputMessage(j_common_ptr cinfo) {
  char message[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, message);
  VORN_IMAGE_TRACE_LINE("JPEG warning: %s", message);
}

// Warnings are traced; a scan that ran out of data (truncated or damaged
// rows) is an error: the picture would be partly gray.
void EmitMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace messages of the library
  if (cinfo->err->msg_code == JWRN_HIT_MARKER) ErrorExit(cinfo);
  (*cinfo->err->output_message)(cinfo);
  ++cinfo->err->num_warnings;
}

void InstallErrors(ErrorManager& errors, jpeg_common_struct* cinfo) {
  cinfo->err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = ErrorExit;
  errors.pub.emit_message = EmitMessage;
  errors.pub.output_message = OutputMessage;
}

// ---- Reading from memory ------------------------------------------------------

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

// The data has ended: an end marker is supplied, as the library's own
// sources do. Whether rows were lost shows when the decoder needs bits
// past it (see EmitMessage).
boolean FillInputBuffer(j_decompress_ptr cinfo) {
  static const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};
  WARNMS(cinfo, JWRN_JPEG_EOF);
  cinfo->src->next_input_byte = kEndOfImage;
  cinfo->src->bytes_in_buffer = 2;
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = cinfo->src;
  while (static_cast<size_t>(count) > src->bytes_in_buffer) {
    count -= static_cast<long>(src->bytes_in_buffer);
    (*src->fill_input_buffer)(cinfo);
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= static_cast<size_t>(count);
}

void Progress(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->is_decompressor && d->input_scan_number > kMaxScans) {
    VORN_IMAGE_TRACE_LINE("JPEG refused: more than %d scans", kMaxScans);
    ERREXIT(cinfo, JERR_NOT_COMPILED);  // any error ends decoding
  }
}

struct ReadState {
  jpeg_decompress_struct cinfo{};
  ErrorManager errors{};
  jpeg_source_mgr source{};
  jpeg_progress_mgr progress{};
  std::span<const uint8_t> data;
  CImageImpl* picture = nullptr;
};

bool AcceptedColorSpace(J_COLOR_SPACE space, int components) {
  return (space == JCS_GRAYSCALE && components == 1) ||
         ((space == JCS_YCbCr || space == JCS_RGB) && components == 3);
}

// Decodes state.data into *state.picture; false on any error.
bool RunDecode(ReadState& state) {
  jpeg_decompress_struct& cinfo = state.cinfo;
  if (setjmp(state.errors.jump)) return false;
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = kMaxLibraryMemory;
  state.source.next_input_byte = state.data.data();
  state.source.bytes_in_buffer = state.data.size();
  state.source.init_source = InitSource;
  state.source.fill_input_buffer = FillInputBuffer;
  state.source.skip_input_data = SkipInputData;
  state.source.resync_to_restart = jpeg_resync_to_restart;
  state.source.term_source = TermSource;
  cinfo.src = &state.source;
  state.progress.progress_monitor = Progress;
  cinfo.progress = &state.progress;

  jpeg_read_header(&cinfo, TRUE);
  if (!SizeAllowed(cinfo.image_width, cinfo.image_height)) {
    VORN_IMAGE_TRACE_LINE("JPEG refused: %u x %u pixels", cinfo.image_width, cinfo.image_height);
    return false;
  }
  if (!AcceptedColorSpace(cinfo.jpeg_color_space, cinfo.num_components)) {
    VORN_IMAGE_TRACE_LINE("JPEG refused: colour space %d", static_cast<int>(cinfo.jpeg_color_space));
    return false;
  }
  const bool gray = cinfo.jpeg_color_space == JCS_GRAYSCALE;
  if (!gray) {
    cinfo.quantize_colors = TRUE;
    cinfo.desired_number_of_colors = 128;
  }
  jpeg_start_decompress(&cinfo);
  const auto width = static_cast<int32_t>(cinfo.output_width);
  const auto height = static_cast<int32_t>(cinfo.output_height);
  CImageImpl& picture = *state.picture;
  if (cinfo.output_components != 1 || !picture.Create(width, height, 8, -1)) return false;
  if (gray) {
    picture.SetPalette(std::make_unique<ImagePalette>(ImagePalette::Gray(256)));
  } else {
    std::vector<PaletteEntry> entries(static_cast<size_t>(cinfo.actual_number_of_colors));
    for (size_t i = 0; i < entries.size(); ++i) {
      entries[i] = {cinfo.colormap[0][i], cinfo.colormap[1][i], cinfo.colormap[2][i], 0};
    }
    picture.SetPalette(std::make_unique<ImagePalette>(std::move(entries)));
  }
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = picture.Row(height - 1 - static_cast<int32_t>(cinfo.output_scanline));
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  return true;
}

// ---- Writing into memory ------------------------------------------------------

struct WriteState {
  jpeg_compress_struct cinfo{};
  ErrorManager errors{};
  jpeg_destination_mgr destination{};
  std::vector<uint8_t>* out = nullptr;
  size_t written = 0;  // bytes of *out handed out to the library so far
  const CImageImpl* picture = nullptr;
  std::vector<uint8_t> row;
};

WriteState& WriteStateOf(j_compress_ptr cinfo) { return *static_cast<WriteState*>(cinfo->client_data); }

// The library fills a chunk at the end of the output; each call adds one.
void NextChunk(WriteState& state) {
  state.written = state.out->size();
  state.out->resize(state.written + kOutputChunk);
  state.destination.next_output_byte = state.out->data() + state.written;
  state.destination.free_in_buffer = kOutputChunk;
}

void InitDestination(j_compress_ptr cinfo) { NextChunk(WriteStateOf(cinfo)); }

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  NextChunk(WriteStateOf(cinfo));
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  WriteState& state = WriteStateOf(cinfo);
  state.out->resize(state.out->size() - state.destination.free_in_buffer);
}

bool RunEncode(WriteState& state, int quality) {
  jpeg_compress_struct& cinfo = state.cinfo;
  if (setjmp(state.errors.jump)) return false;
  jpeg_create_compress(&cinfo);
  cinfo.client_data = &state;
  state.destination.init_destination = InitDestination;
  state.destination.empty_output_buffer = EmptyOutputBuffer;
  state.destination.term_destination = TermDestination;
  cinfo.dest = &state.destination;

  const CImageImpl& picture = *state.picture;
  cinfo.image_width = static_cast<JDIMENSION>(picture.GetWidth());
  cinfo.image_height = static_cast<JDIMENSION>(picture.GetHeight());
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    picture.RowToRGB(picture.GetHeight() - 1 - static_cast<int32_t>(cinfo.next_scanline), state.row.data());
    JSAMPROW row = state.row.data();
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  return true;
}

}  // namespace

int CImageImplJPEG::Decode(std::span<const uint8_t> data) {
  CImageImpl picture;
  ReadState state;
  InstallErrors(state.errors, reinterpret_cast<jpeg_common_struct*>(&state.cinfo));
  state.data = data;
  state.picture = &picture;
  const bool ok = RunDecode(state);
  jpeg_destroy_decompress(&state.cinfo);
  if (!ok) return 0;
  Adopt(std::move(picture));
  return 1;
}

int CImageImplJPEG::Encode(std::vector<uint8_t>& out) const {
  if (!HasDib()) return 0;
  WriteState state;
  InstallErrors(state.errors, reinterpret_cast<jpeg_common_struct*>(&state.cinfo));
  state.out = &out;
  state.picture = this;
  state.row.resize(static_cast<size_t>(GetWidth()) * 3);
  const size_t start = out.size();
  const bool ok = RunEncode(state, m_quality);
  jpeg_destroy_compress(&state.cinfo);
  if (!ok) out.resize(start);
  return ok ? 1 : 0;
}

}  // namespace vorn::image
