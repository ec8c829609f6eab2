// Image files written from kit bitmaps (B, G, R, A bytes): PNG through
// MuPDF, JPEG through libjpeg, BMP directly.
#include "kit_internal.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

extern "C" {
#include <jpeglib.h>
}

namespace {

// Stops at the first alpha byte below 255; a bitmap without pixels counts as opaque.
bool opaque(const FSKitBitmap* b) {
  for (int32_t y = 0; y < b->height; ++y) {
    // Steps by stride, as rows may be longer than their pixels, and widens first so that large
    // offsets do not overflow 32 bits.
    const uint8_t* row = b->data + static_cast<size_t>(y) * static_cast<size_t>(b->stride);
    for (int32_t x = 0; x < b->width; ++x)
      if (row[x * 4 + 3] != 255)
        return false;
  }
  return true;
}

// Leaves the alpha channel out when no pixel needs it. MuPDF errors end here and become false.
bool writePng(fz_context* ctx, const FSKitBitmap* b, const char* path) {
  int alpha = opaque(b) ? 0 : 1;
  fz_pixmap* pix = nullptr;
  bool ok = true;
  fz_var(pix);
  fz_var(ok);
  fz_var(alpha);
  fz_try(ctx) {
    pix = fz_new_pixmap(ctx, fz_device_rgb(ctx), b->width, b->height, nullptr, alpha);
    // Bytes per pixel in the pixmap: 3, or 4 with alpha.
    int n = 3 + alpha;
    for (int32_t y = 0; y < b->height; ++y) {
      const uint8_t* src = b->data + static_cast<size_t>(y) * static_cast<size_t>(b->stride);
      uint8_t* dst = pix->samples + static_cast<size_t>(y) * static_cast<size_t>(pix->stride);
      for (int32_t x = 0; x < b->width; ++x) {
        // Swaps blue and red: B, G, R of 10, 20, 30 is stored as 30, 20, 10.
        dst[x * n + 0] = src[x * 4 + 2];
        dst[x * n + 1] = src[x * 4 + 1];
        dst[x * n + 2] = src[x * 4 + 0];
        if (alpha)
          dst[x * n + 3] = src[x * 4 + 3];
      }
    }
    fz_save_pixmap_as_png(ctx, pix, path);
  }
  fz_always(ctx) fz_drop_pixmap(ctx, pix);
  fz_catch(ctx) ok = false;
  return ok;
}

// Low byte first, as BMP wants, whatever the byte order of the machine: 0x1234 becomes 34 12.
void put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  put16(p, v);
  put16(p + 2, v >> 16);
}

// Writes 24-bit pixels; alpha is dropped.
bool writeBmp(const FSKitBitmap* b, const char* path) {
  // BMP rows are padded to a multiple of 4 bytes: width 5 needs 15, and (15 + 3) & ~3 gives 16.
  const uint32_t rowBytes = (static_cast<uint32_t>(b->width) * 3 + 3) & ~3u;
  const uint32_t imageBytes = rowBytes * static_cast<uint32_t>(b->height);
  // The remaining bytes start as zero, so fields not set below, such as the compression, stay 0.
  uint8_t header[54] = {'B', 'M'};
  put32(header + 2, 54 + imageBytes);
  put32(header + 10, 54);
  put32(header + 14, 40);
  put32(header + 18, static_cast<uint32_t>(b->width));
  put32(header + 22, static_cast<uint32_t>(b->height));  // bottom-up rows
  put16(header + 26, 1);
  put16(header + 28, 24);
  put32(header + 34, imageBytes);
  put32(header + 38, 2835);
  put32(header + 42, 2835);
  FILE* f = fopen(path, "wb");
  if (!f)
    return false;
  bool ok = fwrite(header, 1, sizeof(header), f) == sizeof(header);
  // Zeroed once for the padding bytes, which the copy below does not touch.
  uint8_t* row = static_cast<uint8_t*>(calloc(rowBytes, 1));
  // Without a row buffer the loop is skipped, but the file is still closed.
  ok = ok && row;
  for (int32_t y = b->height - 1; ok && y >= 0; --y) {
    const uint8_t* src = b->data + static_cast<size_t>(y) * static_cast<size_t>(b->stride);
    // BMP also stores B, G, R, so the three bytes need no swap.
    for (int32_t x = 0; x < b->width; ++x)
      memcpy(row + x * 3, src + x * 4, 3);
    ok = fwrite(row, 1, rowBytes, f) == rowBytes;
  }
  free(row);
  // Closing flushes buffered data, so an error here means the file is incomplete.
  if (fclose(f) != 0)
    ok = false;
  return ok;
}

// mgr must stay the first member: libjpeg keeps a pointer to it, which jpegFail casts back to
// JpegError.
struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

// libjpeg's error_exit must not return, and the default one ends the process; this one jumps back
// into writeJpeg.
void jpegFail(j_common_ptr cinfo) {
  longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

// Swallows warnings and trace messages, which would otherwise go to stderr.
void jpegQuiet(j_common_ptr, int) {}

// Plain C style: longjmp crosses only this function's frame.
bool writeJpeg(const FSKitBitmap* b, const char* path) {
  FILE* volatile f = fopen(path, "wb");
  if (!f)
    return false;
  uint8_t* volatile row = static_cast<uint8_t*>(malloc(static_cast<size_t>(b->width) * 3));
  if (!row) {
    fclose(f);
    return false;
  }
  jpeg_compress_struct cinfo;
  // Lets jpeg_destroy_compress cope with a structure whose creation failed: it finds a null memory
  // manager, not garbage.
  memset(&cinfo, 0, sizeof(cinfo));
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  // Set after jpeg_std_error, which fills in every handler and would overwrite these.
  err.mgr.error_exit = jpegFail;
  err.mgr.emit_message = jpegQuiet;
  // Must come before the first libjpeg call that can fail. It returns 0 now and 1 when jpegFail
  // jumps here.
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    free(const_cast<uint8_t*>(row));
    fclose(f);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = static_cast<JDIMENSION>(b->width);
  cinfo.image_height = static_cast<JDIMENSION>(b->height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // Reads in_color_space, so that is set first; the quality follows because the defaults would
  // reset it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // jpeg_write_scanlines advances next_scanline, which moves the loop on.
  while (cinfo.next_scanline < cinfo.image_height) {
    const uint8_t* src = b->data + static_cast<size_t>(cinfo.next_scanline) * static_cast<size_t>(b->stride);
    for (int32_t x = 0; x < b->width; ++x) {
      row[x * 3 + 0] = src[x * 4 + 2];
      row[x * 3 + 1] = src[x * 4 + 1];
      row[x * 3 + 2] = src[x * 4 + 0];
    }
    JSAMPROW rows[1] = {const_cast<uint8_t*>(row)};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  // Writes out the remaining data, so it has to come before fclose.
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  free(const_cast<uint8_t*>(row));
  return fclose(f) == 0;
}

}  // namespace

// An unknown type returns false before any file is created.
bool fskit::writeBitmapFile(fz_context* ctx, const FSKitBitmap* bitmap, int32_t type, const char* path) {
  switch (type) {
    case FSCRT_IMAGETYPE_PNG:
      return writePng(ctx, bitmap, path);
    case FSCRT_IMAGETYPE_BMP:
      return writeBmp(bitmap, path);
    case FSCRT_IMAGETYPE_JPG:
      return writeJpeg(bitmap, path);
    default:
      return false;
  }
}
