/*
 * Decodes JPEG bytes into a small RGB picture and encodes RGB back to JPEG with libjpeg, and reads
 * or writes the EXIF DateTimeOriginal with libexif. Every libjpeg call path installs
 * TJpegErrorManager, so a fatal error, too many warnings or too many scans makes a longjmp back to
 * DecodeInto or EncodeInto, which then return false. The state objects that own the libjpeg
 * structs live in the public callers, so their destructors still run after such a jump.
 * MakeJpegThumbnail chains DecodeJpegScaled (coarse scaling inside libjpeg), ShrinkToFit (box
 * averaging to the exact size) and EncodeJpeg. Base64 turns the JPEG into text for data URIs.
 */
#include "report/image_thumbnail.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <cstdlib>
#include <cstring>
#include <new>

#include <jpeglib.h>
#include <libexif/exif-data.h>

namespace velmaro {

namespace {

// libjpeg reports a fatal error through error_exit, which must not return; it
// jumps back to the setjmp of the function that called into libjpeg. Those
// functions (DecodeInto, EncodeInto) hold nothing with a destructor between
// the setjmp and a call into libjpeg, so the jump skips no C++ clean-up: what
// must outlive an error lives in their callers' state objects.
struct TJpegErrorManager {
  // The callbacks cast info->err back to TJpegErrorManager*, which works only because Base sits at
  // offset zero.
  jpeg_error_mgr Base;  // first: libjpeg sees a jpeg_error_mgr*
  // Armed by setjmp in DecodeInto or EncodeInto before any libjpeg call that can fail; JumpOut
  // returns there with the value 1.
  std::jmp_buf Jump;
  // Reason for the caller. DecodeInto points `why` into this buffer, so the text lives only as
  // long as the TDecodeState that holds it.
  char Message[JMSG_LENGTH_MAX];
  // Warnings seen in the current picture; InitErrorManager resets it to zero.
  int Warnings;
};

// Corrupt data can make libjpeg warn once per block; past this many warnings
// the picture counts as unreadable rather than spend its time on them.
constexpr int kMaxJpegWarnings = 1000;

// Common exit for all three failure paths: a libjpeg error, too many warnings and too many scans.
// Each caller fills Message first.
[[noreturn]] void JumpOut(j_common_ptr info) {
  auto* error = reinterpret_cast<TJpegErrorManager*>(info->err);
  std::longjmp(error->Jump, 1);
}

// Replaces libjpeg's error_exit. It formats the library's own message into Message and then jumps
// out, so the library never gets control back after the error.
extern "C" void OnJpegError(j_common_ptr info) {
  auto* error = reinterpret_cast<TJpegErrorManager*>(info->err);
  (*info->err->format_message)(info, error->Message);
  JumpOut(info);
}

// Warnings (level -1) are counted, trace messages ignored; nothing is printed.
extern "C" void OnJpegMessage(j_common_ptr info, int level) {
  if (level >= 0) return;
  auto* error = reinterpret_cast<TJpegErrorManager*>(info->err);
  // The 1001st warning fails the decode, and Message then holds the count rather than the text of
  // the last warning.
  if (++error->Warnings > kMaxJpegWarnings) {
    std::snprintf(error->Message, sizeof error->Message, "more than %d warnings", kMaxJpegWarnings);
    JumpOut(info);
  }
}

// Swallows every output_message call, so nothing from libjpeg reaches stderr.
extern "C" void OnJpegOutputMessage(j_common_ptr) {}

// Must run before jpeg_create_*. jpeg_std_error resets every field to libjpeg's defaults before
// the three hooks are replaced, and Message starts empty so an early jump still yields a valid
// string.
void InitErrorManager(TJpegErrorManager& error) {
  jpeg_std_error(&error.Base);
  error.Base.error_exit = OnJpegError;
  error.Base.emit_message = OnJpegMessage;
  error.Base.output_message = OnJpegOutputMessage;
  error.Message[0] = '\0';
  error.Warnings = 0;
}

// Progress monitor that carries the scan limit. Base comes first so that info->progress can be
// cast back to this type.
struct TScanLimit {
  jpeg_progress_mgr Base;  // first
  int MaxScans;
};

// libjpeg calls this while decoding, and input_scan_number counts the scans read so far: with
// MaxScans 256, the 257th scan fails. The is_decompressor check keeps the cast to j_decompress_ptr
// valid.
extern "C" void OnJpegProgress(j_common_ptr info) {
  if (!info->is_decompressor) return;
  const auto* limit = reinterpret_cast<const TScanLimit*>(info->progress);
  const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->input_scan_number > limit->MaxScans) {
    auto* error = reinterpret_cast<TJpegErrorManager*>(info->err);
    std::snprintf(error->Message, sizeof error->Message, "more than %d scans", limit->MaxScans);
    JumpOut(info);
  }
}

// Owns the decompressor for one decode. It lives in DecodeJpegScaled's frame, outside DecodeInto's
// setjmp, so its destructor frees libjpeg's memory even after a longjmp. It cannot be copied
// because Info points into Error and Progress.
struct TDecodeState {
  jpeg_decompress_struct Info;
  TJpegErrorManager Error;
  TScanLimit Progress;
  // Set right after jpeg_create_decompress, so the destructor never destroys an object that was
  // never created.
  bool Created = false;
  TDecodeState() = default;
  TDecodeState(const TDecodeState&) = delete;
  TDecodeState& operator=(const TDecodeState&) = delete;
  ~TDecodeState() {
    if (Created) jpeg_destroy_decompress(&Info);
  }
};

// The scale denominator (1, 2, 4 or 8) that shrinks `longSide` the most while
// keeping at least `minLongSide` pixels.
unsigned int ScaleDenominator(uint64_t longSide, int minLongSide) {
  // Tries 8, 4 and 2 in turn, rounding up as libjpeg does. With longSide 4000 and minLongSide 320,
  // 4000/8 = 500 ≥ 320, so the result is 8. With longSide 1000, 125 and 250 are too small, and 2
  // gives 500. A minLongSide of 0 or less counts as 1.
  for (unsigned int d = 8; d > 1; d /= 2)
    if ((longSide + d - 1) / d >= static_cast<uint64_t>(std::max(minLongSide, 1))) return d;
  return 1;
}

// Everything that talks to libjpeg while decoding; see TJpegErrorManager.
bool DecodeInto(TDecodeState& s, const unsigned char* data, size_t size, int minLongSide,
                const TThumbnailOptions& options, TRgbImage& out, const char*& why) {
  // The error manager is attached before setjmp and before jpeg_create_decompress, because
  // creation itself can fail through error_exit.
  s.Info.err = &s.Error.Base;
  InitErrorManager(s.Error);
  // Nonzero only when JumpOut fires; Message then holds the reason.
  if (setjmp(s.Error.Jump)) {
    why = s.Error.Message;
    return false;
  }
  jpeg_create_decompress(&s.Info);
  s.Created = true;
  // Set after creation, because jpeg_create_decompress builds the memory manager this field
  // belongs to.
  s.Info.mem->max_memory_to_use = static_cast<long>(options.MaxDecoderMemory);
  s.Progress.Base.progress_monitor = OnJpegProgress;
  s.Progress.MaxScans = options.MaxScans;
  // Installed before jpeg_read_header, so scans are counted from the very first read.
  s.Info.progress = &s.Progress.Base;
  jpeg_mem_src(&s.Info, data, static_cast<unsigned long>(size));
  // Any result other than JPEG_HEADER_OK means the data give no picture header to decode.
  if (jpeg_read_header(&s.Info, TRUE) != JPEG_HEADER_OK) {
    why = "no picture in the data";
    return false;
  }
  // Widened to 64 bits so that width * height cannot overflow; 32768 × 32768 fits easily.
  const uint64_t width = s.Info.image_width, height = s.Info.image_height;
  // The limits are checked from the header alone, before any pixel memory is allocated. Zero sides
  // are refused too.
  if (width == 0 || height == 0 || width > static_cast<uint64_t>(options.MaxSourceSide) ||
      height > static_cast<uint64_t>(options.MaxSourceSide) || width * height > options.MaxSourcePixels) {
    why = "the picture is larger than allowed";
    return false;
  }
  // Asking for RGB makes libjpeg do the colour conversion; a source it cannot convert fails
  // through error_exit.
  s.Info.out_color_space = JCS_RGB;
  // The integer DCT gives the same pixels from the same library on every platform.
  s.Info.dct_method = JDCT_ISLOW;
  s.Info.scale_num = 1;
  // libjpeg scales during the inverse DCT, so a large photo costs a fraction of a full decode.
  // ShrinkToFit then reaches the exact size.
  s.Info.scale_denom = ScaleDenominator(std::max(width, height), minLongSide);
  jpeg_start_decompress(&s.Info);
  // output_components is final only after jpeg_start_decompress.
  if (s.Info.output_components != 3) {
    why = "the picture is not RGB";
    return false;
  }
  // output_width and output_height already include the scale: a 4000 × 3000 photo at denominator 8
  // gives 500 × 375.
  out.Width = static_cast<int>(s.Info.output_width);
  out.Height = static_cast<int>(s.Info.output_height);
  const size_t stride = static_cast<size_t>(out.Width) * 3;
  out.Pixels.resize(stride * static_cast<size_t>(out.Height));
  while (s.Info.output_scanline < s.Info.output_height) {
    // Each scanline is written straight into its own row of out.Pixels, with no intermediate
    // buffer.
    JSAMPROW row = out.Pixels.data() + stride * s.Info.output_scanline;
    // jpeg_read_scanlines returns 0 when it cannot produce the row, and that counts as a failure
    // here.
    if (jpeg_read_scanlines(&s.Info, &row, 1) != 1) {
      why = "the data ended early";
      return false;
    }
  }
  // The rest of the file (up to its end marker) is not needed.
  jpeg_abort_decompress(&s.Info);
  // The decompressor itself is released later by TDecodeState's destructor.
  return true;
}

// libjpeg's output, collected into a string in pieces.
struct TStringDestination {
  // The callbacks cast info->dest back to TStringDestination*, which relies on Base coming first.
  jpeg_destination_mgr Base;  // first
  // Not owned; it points to the caller's string for the whole encode.
  std::string* Out;
  // Set when an append fails. Later output is dropped, but libjpeg still runs to the end.
  bool Failed;
  // libjpeg writes into this buffer; when it fills, all 4096 bytes are appended to Out.
  JOCTET Chunk[4096];
};

// Appends `bytes` from Chunk and rearms the buffer. bad_alloc is caught here so that no exception
// travels through libjpeg's C frames.
void FlushChunk(TStringDestination& d, size_t bytes) {
  try {
    if (!d.Failed) d.Out->append(reinterpret_cast<const char*>(d.Chunk), bytes);
  } catch (const std::bad_alloc&) {
    d.Failed = true;  // reported by EncodeJpeg once libjpeg has finished
  }
  // Rearmed even after a failure, so libjpeg always has space to write into.
  d.Base.next_output_byte = d.Chunk;
  d.Base.free_in_buffer = sizeof d.Chunk;
}

// Called by jpeg_start_compress; it gives libjpeg the empty chunk.
extern "C" void OnDestinationInit(j_compress_ptr info) {
  auto* d = reinterpret_cast<TStringDestination*>(info->dest);
  d->Base.next_output_byte = d->Chunk;
  d->Base.free_in_buffer = sizeof d->Chunk;
}

// libjpeg calls this only when the buffer is completely full, so the whole chunk is flushed. TRUE
// means the buffer can be reused at once, with no suspension.
extern "C" boolean OnDestinationFull(j_compress_ptr info) {
  FlushChunk(*reinterpret_cast<TStringDestination*>(info->dest), sizeof(TStringDestination::Chunk));
  return TRUE;
}

// Called from jpeg_finish_compress, and only the used part is flushed: with 1000 bytes still free,
// 3096 bytes are appended.
extern "C" void OnDestinationEnd(j_compress_ptr info) {
  auto* d = reinterpret_cast<TStringDestination*>(info->dest);
  FlushChunk(*d, sizeof d->Chunk - d->Base.free_in_buffer);
}

// Owns the compressor for one encode. It lives in EncodeJpeg's frame, so its destructor runs even
// after a longjmp out of EncodeInto.
struct TEncodeState {
  jpeg_compress_struct Info;
  TJpegErrorManager Error;
  TStringDestination Destination;
  bool Created = false;
  TEncodeState() = default;
  TEncodeState(const TEncodeState&) = delete;
  TEncodeState& operator=(const TEncodeState&) = delete;
  ~TEncodeState() {
    if (Created) jpeg_destroy_compress(&Info);
  }
};

// Any libjpeg error ends in false; unlike decoding, the message is not passed on.
bool EncodeInto(TEncodeState& s, const TRgbImage& image, int quality, const unsigned char* exif, size_t exifSize,
                bool progressive) {
  s.Info.err = &s.Error.Base;
  InitErrorManager(s.Error);
  // Armed before jpeg_create_compress, because creation can fail too.
  if (setjmp(s.Error.Jump)) return false;
  jpeg_create_compress(&s.Info);
  s.Created = true;
  s.Destination.Base.init_destination = OnDestinationInit;
  s.Destination.Base.empty_output_buffer = OnDestinationFull;
  s.Destination.Base.term_destination = OnDestinationEnd;
  // All output goes through the three callbacks into *Destination.Out.
  s.Info.dest = &s.Destination.Base;
  s.Info.image_width = static_cast<JDIMENSION>(image.Width);
  s.Info.image_height = static_cast<JDIMENSION>(image.Height);
  s.Info.input_components = 3;
  s.Info.in_color_space = JCS_RGB;
  // Must follow in_color_space, because jpeg_set_defaults picks the JPEG colour space and the
  // 4:2:0 sampling from it.
  jpeg_set_defaults(&s.Info);
  // Quality is clamped, so 0 becomes 1 and 150 becomes 100. TRUE forces baseline-compatible
  // quantisation tables.
  jpeg_set_quality(&s.Info, std::clamp(quality, 1, 100), TRUE);
  s.Info.dct_method = JDCT_ISLOW;
  // Uses the standard Huffman tables rather than tables computed per image, so the bytes depend
  // only on the pixels and the settings.
  s.Info.optimize_coding = FALSE;
  // Replaces the single default scan with libjpeg's multi-scan script, which is what the decoder's
  // MaxScans limit counts.
  if (progressive) jpeg_simple_progression(&s.Info);
  jpeg_start_compress(&s.Info, TRUE);
  // A marker can be written only between jpeg_start_compress and the first scanline. APP0 + 1 is
  // the APP1 segment that holds EXIF.
  if (exif != nullptr && exifSize > 0) jpeg_write_marker(&s.Info, JPEG_APP0 + 1, exif, static_cast<unsigned>(exifSize));
  // Rows are tightly packed at 3 bytes a pixel, which EncodeJpeg checked against Pixels.size().
  const size_t stride = static_cast<size_t>(image.Width) * 3;
  while (s.Info.next_scanline < s.Info.image_height) {
    // libjpeg does not write through the row pointer.
    JSAMPROW row = const_cast<JSAMPLE*>(image.Pixels.data() + stride * s.Info.next_scanline);
    jpeg_write_scanlines(&s.Info, &row, 1);
  }
  // Ends the data and flushes the last partial chunk through OnDestinationEnd.
  jpeg_finish_compress(&s.Info);
  return true;
}

// A libexif data set that keeps a block as it is: of the library's default
// options only the skipping of unknown tags stays. The other default would add
// the mandatory entries a block lacks, some of them with the current time.
ExifData* NewExifDataAsIs() {
  ExifData* data = exif_data_new();
  if (data == nullptr) return nullptr;
  // A mask of every option bit up to and including DONT_CHANGE_MAKER_NOTE. Clearing it minus
  // IGNORE_UNKNOWN_TAGS leaves only that one option as it was.
  constexpr int kAllOptions = (EXIF_DATA_OPTION_DONT_CHANGE_MAKER_NOTE << 1) - 1;
  exif_data_unset_option(data, static_cast<ExifDataOption>(kAllOptions & ~EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS));
  return data;
}

// An EXIF block ("Exif\0\0" and its TIFF structure) holding DateTimeOriginal.
std::string ExifBlockWithDateTime(std::string_view dateTime) {
  // Returns an empty string when libexif cannot allocate or the entry lacks the expected size;
  // EncodeJpeg then writes no EXIF marker.
  ExifData* data = NewExifDataAsIs();
  if (data == nullptr) return {};
  // A fixed byte order means the same time always gives the same block.
  exif_data_set_byte_order(data, EXIF_BYTE_ORDER_INTEL);
  std::string block;
  if (ExifEntry* entry = exif_entry_new()) {
    exif_content_add_entry(data->ifd[EXIF_IFD_EXIF], entry);
    // Gives the entry its format and a 20-byte value (the time of the call),
    // which is then overwritten.
    exif_entry_initialize(entry, EXIF_TAG_DATE_TIME_ORIGINAL);
    // An EXIF date and time takes 19 characters plus a terminating NUL, which makes 20 bytes.
    if (entry->data != nullptr && entry->size >= 20) {
      // Zeroing first pads a shorter input and keeps the NUL; input longer than 19 characters is
      // cut at 19.
      std::memset(entry->data, 0, entry->size);
      std::memcpy(entry->data, dateTime.data(), std::min<size_t>(dateTime.size(), 19));
      unsigned char* bytes = nullptr;
      unsigned int size = 0;
      // On failure `bytes` stays null and the block stays empty.
      exif_data_save_data(data, &bytes, &size);
      if (bytes != nullptr) {
        block.assign(reinterpret_cast<const char*>(bytes), size);
        std::free(bytes);  // libexif's default allocator is malloc's
      }
    }
    // Drops this function's reference; the IFD content keeps its own until data is released.
    exif_entry_unref(entry);
  }
  exif_data_unref(data);
  return block;
}

// The caller guarantees that `at` and `at`+1 are in range; ParseExifDateTime checks the length
// first.
bool ParseTwoDigits(std::string_view text, size_t at, int& out) {
  if (text[at] < '0' || text[at] > '9' || text[at + 1] < '0' || text[at + 1] > '9') return false;
  out = (text[at] - '0') * 10 + (text[at + 1] - '0');
  return true;
}

// "yyyy:mm:dd hh:mm:ss", the EXIF form of a date and time.
bool ParseExifDateTime(std::string_view text, TDateTime& out) {
  // Only the first 19 characters are read, so the NUL that EXIF stores after the text is accepted.
  // The fixed separator positions rule out any other layout.
  if (text.size() < 19 || text[4] != ':' || text[7] != ':' || text[10] != ' ' || text[13] != ':' || text[16] != ':')
    return false;
  int century = 0, year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The year is read as two two-digit parts: "2023" gives century 20 and year 23, combined as
  // 2023.
  if (!ParseTwoDigits(text, 0, century) || !ParseTwoDigits(text, 2, year) || !ParseTwoDigits(text, 5, month) ||
      !ParseTwoDigits(text, 8, day) || !ParseTwoDigits(text, 11, hour) || !ParseTwoDigits(text, 14, minute) ||
      !ParseTwoDigits(text, 17, second))
    return false;
  TDateTime date = 0, time = 0;
  // If either encoder refuses its values, the whole parse fails and `out` is left unchanged.
  if (!TryEncodeDate(century * 100 + year, month, day, date) || !TryEncodeTime(hour, minute, second, 0, time))
    return false;
  // TDateTime counts days, so the date plus the fraction of a day gives the moment.
  out = date + time;
  return true;
}

}  // namespace

// Fewer than 4 bytes are refused before libjpeg sees them, as is anything over kMaxPhotoFileBytes.
std::optional<TRgbImage> DecodeJpegScaled(std::string_view bytes, int minLongSide, const TThumbnailOptions& options,
                                          std::string* why) {
  // libjpeg takes the length as unsigned long, which is 32 bits on Windows.
  if (bytes.size() < 4 || bytes.size() > kMaxPhotoFileBytes) {
    if (why != nullptr) *why = "the data are too short or too long";
    return std::nullopt;
  }
  // Declared outside DecodeInto's setjmp, so its destructor releases libjpeg even after a longjmp.
  TDecodeState state;
  TRgbImage image;
  // `reason` may point into state.Error.Message, so it is copied into *why while state is still
  // alive.
  const char* reason = "";
  if (!DecodeInto(state, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), minLongSide, options,
                  image, reason)) {
    if (why != nullptr) *why = reason;
    return std::nullopt;
  }
  return image;
}

// A box filter: each source pixel adds to exactly one output cell, and each cell is then averaged.
TRgbImage ShrinkToFit(const TRgbImage& image, int maxSide) {
  const int longSide = std::max(image.Width, image.Height);
  // Invalid sizes and pictures that already fit come back as an unchanged copy.
  if (maxSide <= 0 || longSide <= maxSide || image.Width <= 0 || image.Height <= 0) return image;
  const auto scaled = [&](int side) {
    // A rounded proportional size, at least 1. For 4000 × 3000 with maxSide 320, the width is 320
    // and the height is (3000·320 + 2000)/4000 = 240.
    return std::max(1, static_cast<int>((static_cast<int64_t>(side) * maxSide + longSide / 2) / longSide));
  };
  TRgbImage out;
  out.Width = scaled(image.Width);
  out.Height = scaled(image.Height);
  const size_t cells = static_cast<size_t>(out.Width) * static_cast<size_t>(out.Height);
  // 32-bit sums overflow only past about 16.8 million source pixels of 255 in one cell.
  std::vector<uint32_t> sums(cells * 3, 0);
  std::vector<uint32_t> counts(cells, 0);
  std::vector<int> column(static_cast<size_t>(image.Width));
  for (int x = 0; x < image.Width; ++x)
    column[static_cast<size_t>(x)] = static_cast<int>(static_cast<int64_t>(x) * out.Width / image.Width);
  for (int y = 0; y < image.Height; ++y) {
    // The same mapping for rows, computed once per source row and already multiplied by the output
    // row length.
    const size_t rowCell =
        static_cast<size_t>(static_cast<int64_t>(y) * out.Height / image.Height) * static_cast<size_t>(out.Width);
    const uint8_t* source = image.Pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(image.Width) * 3;
    for (int x = 0; x < image.Width; ++x, source += 3) {
      const size_t cell = rowCell + static_cast<size_t>(column[static_cast<size_t>(x)]);
      sums[cell * 3] += source[0];
      sums[cell * 3 + 1] += source[1];
      sums[cell * 3 + 2] += source[2];
      ++counts[cell];
    }
  }
  out.Pixels.resize(cells * 3);
  for (size_t cell = 0; cell < cells; ++cell) {
    // Rounded mean (sum + n/2)/n: the values 10 and 11 give (21 + 1)/2 = 11.
    const uint32_t n = std::max<uint32_t>(counts[cell], 1);
    for (size_t c = 0; c < 3; ++c) out.Pixels[cell * 3 + c] = static_cast<uint8_t>((sums[cell * 3 + c] + n / 2) / n);
  }
  return out;
}

// Refuses a buffer that does not match Width·Height·3, because EncodeInto reads rows at that
// stride.
std::string EncodeJpeg(const TRgbImage& image, int quality, std::string_view exifDateTimeOriginal, bool progressive) {
  if (image.Width <= 0 || image.Height <= 0 ||
      image.Pixels.size() != static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height) * 3)
    return {};
  // An empty time means no EXIF marker at all.
  const std::string exif = exifDateTimeOriginal.empty() ? std::string() : ExifBlockWithDateTime(exifDateTimeOriginal);
  std::string out;
  TEncodeState state;
  // Out must be set before encoding, because the destination callbacks append to it.
  state.Destination.Out = &out;
  state.Destination.Failed = false;
  // A failed append yields an empty result even though libjpeg itself finished.
  if (!EncodeInto(state, image, quality, reinterpret_cast<const unsigned char*>(exif.data()), exif.size(),
                  progressive) ||
      state.Destination.Failed)
    return {};
  return out;
}

std::optional<std::string> MakeJpegThumbnail(std::string_view bytes, const TThumbnailOptions& options,
                                             std::string* why) {
  // MaxSide is also the smallest long side the decoder may produce, so the coarse decode never
  // drops below the thumbnail size before ShrinkToFit.
  const std::optional<TRgbImage> decoded = DecodeJpegScaled(bytes, options.MaxSide, options, why);
  if (!decoded) return std::nullopt;
  // No EXIF is passed, so the thumbnail carries no time.
  std::string jpeg = EncodeJpeg(ShrinkToFit(*decoded, options.MaxSide), options.Quality);
  if (jpeg.empty()) {
    if (why != nullptr) *why = "the thumbnail could not be encoded";
    return std::nullopt;
  }
  return jpeg;
}

bool ReadExifDateTimeOriginal(std::string_view bytes, TDateTime& out) {
  // Only the first kExifSearchBytes bytes are searched; shorter input is used whole.
  bytes = bytes.substr(0, kExifSearchBytes);
  ExifData* data = NewExifDataAsIs();
  if (data == nullptr) return false;
  // libexif looks for the EXIF segment in the JPEG bytes itself. If it finds none, the IFD lookup
  // below finds no entry.
  exif_data_load_data(data, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned>(bytes.size()));
  bool found = false;
  const ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_EXIF], EXIF_TAG_DATE_TIME_ORIGINAL);
  // Only an ASCII entry is parsed, and entry->size bounds the view so that the parser stays inside
  // the value.
  if (entry != nullptr && entry->format == EXIF_FORMAT_ASCII && entry->data != nullptr)
    found = ParseExifDateTime(std::string_view(reinterpret_cast<const char*>(entry->data), entry->size), out);
  exif_data_unref(data);
  return found;
}

// Every three input bytes become four digits. One or two leftover bytes become two or three digits
// plus padding.
std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // The exact output length: 5 bytes give (5 + 2)/3·4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                       static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    // Each digit takes six bits of the 24-bit group, highest bits first.
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    // Missing bytes count as zero.
    uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (rest == 2) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    // One leftover byte gives two digits and "=="; two give three digits and "=".
    out += rest == 2 ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace velmaro
