#include "gfx/ImageCodec.h"

#include "Pixels.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>
#include <algorithm>
#include <jpeglib.h>
#include <png.h>

namespace gfx {

namespace {

// The decoders below keep every setjmp in a function whose locals are plain C data: a longjmp
// never skips a destructor.

bool sizeAllowed(uint64_t width, uint64_t height)
{
    return width > 0 && height > 0 && width <= uint64_t(kMaxSide) && height <= uint64_t(kMaxSide) &&
           width * height <= Bitmap::kMaxPixels;
}

// Premultiplies BGRA rows in place.
void premultiply(Bitmap &bitmap)
{
    for (int y = 0; y < bitmap.height(); ++y) {
        uint8_t *p = static_cast<uint8_t *>(bitmap.getAddr(0, y));
        for (int x = 0; x < bitmap.width(); ++x, p += 4) {
            unsigned a = p[3];
            if (a == 255) continue;
            for (int c = 0; c < 3; ++c) p[c] = uint8_t((p[c] * a + 127) / 255);
        }
    }
}

// --- PNG ---

struct PngSource {
    Stream *stream;
};

void pngRead(png_structp png, png_bytep data, png_size_t length)
{
    PngSource *source = static_cast<PngSource *>(png_get_io_ptr(png));
    if (source->stream->read(data, length) != length) png_error(png, "truncated");
}

void pngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngWarning(png_structp, png_const_charp) {}

struct PngHeader {
    png_uint_32 width;
    png_uint_32 height;
};

// Reads the header and sets the transforms to 8-bit BGRA; false on any error.
bool pngReadHeader(png_structp png, png_infop info, PngHeader *header)
{
    if (setjmp(png_jmpbuf(png))) return false;
    // The cap is checked again below; this stops libpng itself from trusting huge sizes.
    png_set_user_limits(png, kMaxSide, kMaxSide);
    png_read_info(png, info);
    int bitDepth = 0, colorType = 0;
    png_get_IHDR(png, info, &header->width, &header->height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    if (bitDepth == 16) png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return png_get_rowbytes(png, info) == size_t(header->width) * 4;
}

bool pngReadRows(png_structp png, png_infop info, png_bytep *rows)
{
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    png_read_end(png, info);
    return true;
}

bool decodePng(Stream &stream, Bitmap &out)
{
    PngSource source{&stream};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, pngRead);
    PngHeader header{0, 0};
    bool ok = pngReadHeader(png, info, &header) && sizeAllowed(header.width, header.height) &&
              out.setConfig(PixelConfig::BGRA8888, int(header.width), int(header.height)) && out.tryAllocPixels();
    if (ok) {
        std::vector<png_bytep> rows(header.height);
        for (png_uint_32 y = 0; y < header.height; ++y) rows[y] = static_cast<png_bytep>(out.getAddr(0, int(y)));
        ok = pngReadRows(png, info, rows.data());
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) return false;
    premultiply(out);
    return true;
}

// --- JPEG ---

struct JpegError {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

struct JpegSource {
    jpeg_source_mgr manager;
    Stream *stream;
    JOCTET buffer[16384];
    // The data ran out before the end of the image.
    bool truncated;
};

void jpegErrorExit(j_common_ptr info) { longjmp(reinterpret_cast<JpegError *>(info->err)->jump, 1); }
void jpegOutputMessage(j_common_ptr) {}

void jpegInit(j_decompress_ptr) {}

boolean jpegFill(j_decompress_ptr info)
{
    JpegSource *source = reinterpret_cast<JpegSource *>(info->src);
    size_t count = source->stream->read(source->buffer, sizeof source->buffer);
    if (count == 0) {
        // A fake end of image; the image is refused afterwards.
        source->truncated = true;
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        count = 2;
    }
    source->manager.next_input_byte = source->buffer;
    source->manager.bytes_in_buffer = count;
    return TRUE;
}

void jpegSkip(j_decompress_ptr info, long count)
{
    JpegSource *source = reinterpret_cast<JpegSource *>(info->src);
    while (count > 0) {
        if (size_t(count) <= source->manager.bytes_in_buffer) {
            source->manager.next_input_byte += count;
            source->manager.bytes_in_buffer -= size_t(count);
            return;
        }
        count -= long(source->manager.bytes_in_buffer);
        source->manager.bytes_in_buffer = 0;
        jpegFill(info);
        if (source->truncated) return;
    }
}

void jpegTerm(j_decompress_ptr) {}

struct JpegHeader {
    JDIMENSION width;
    JDIMENSION height;
    bool cmyk;
    bool inverted;
};

bool jpegReadHeader(jpeg_decompress_struct *info, JpegError *error, JpegHeader *header)
{
    if (setjmp(error->jump)) return false;
    jpeg_read_header(info, TRUE);
    header->cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
    header->inverted = info->saw_Adobe_marker;
    info->out_color_space = header->cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    info->dct_method = JDCT_ISLOW;
    jpeg_calc_output_dimensions(info);
    header->width = info->output_width;
    header->height = info->output_height;
    return info->output_components == 4;
}

bool jpegReadRows(jpeg_decompress_struct *info, JpegError *error, unsigned char *pixels, size_t rowBytes)
{
    if (setjmp(error->jump)) return false;
    jpeg_start_decompress(info);
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = pixels + size_t(info->output_scanline) * rowBytes;
        if (jpeg_read_scanlines(info, &row, 1) != 1) return false;
    }
    jpeg_finish_decompress(info);
    return true;
}

// C, M, Y, K rows (inverted as Adobe writes them, or plain) to opaque BGRA.
void cmykToBgra(Bitmap &bitmap, bool inverted)
{
    for (int y = 0; y < bitmap.height(); ++y) {
        uint8_t *p = static_cast<uint8_t *>(bitmap.getAddr(0, y));
        for (int x = 0; x < bitmap.width(); ++x, p += 4) {
            unsigned c = p[0], m = p[1], ye = p[2], k = p[3];
            if (!inverted) {
                c = 255 - c, m = 255 - m, ye = 255 - ye, k = 255 - k;
            }
            p[0] = uint8_t((ye * k + 127) / 255);
            p[1] = uint8_t((m * k + 127) / 255);
            p[2] = uint8_t((c * k + 127) / 255);
            p[3] = 255;
        }
    }
}

bool jpegCreate(jpeg_decompress_struct *info, JpegError *error)
{
    if (setjmp(error->jump)) return false;
    jpeg_create_decompress(info);
    return true;
}

bool decodeJpeg(Stream &stream, Bitmap &out)
{
    jpeg_decompress_struct info;
    JpegError error;
    std::memset(&info, 0, sizeof info);
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegErrorExit;
    error.manager.output_message = jpegOutputMessage;
    std::unique_ptr<JpegSource> source(new (std::nothrow) JpegSource);
    if (!source || !jpegCreate(&info, &error)) return false;
    source->stream = &stream;
    source->truncated = false;
    source->manager.init_source = jpegInit;
    source->manager.fill_input_buffer = jpegFill;
    source->manager.skip_input_data = jpegSkip;
    source->manager.resync_to_restart = jpeg_resync_to_restart;
    source->manager.term_source = jpegTerm;
    source->manager.bytes_in_buffer = 0;
    source->manager.next_input_byte = nullptr;
    info.src = &source->manager;
    JpegHeader header{0, 0, false, false};
    bool ok = jpegReadHeader(&info, &error, &header) && !source->truncated && sizeAllowed(header.width, header.height) &&
              out.setConfig(PixelConfig::BGRA8888, int(header.width), int(header.height)) && out.tryAllocPixels() &&
              jpegReadRows(&info, &error, static_cast<unsigned char *>(out.getPixels()), out.rowBytes()) &&
              !source->truncated;
    jpeg_destroy_decompress(&info);
    if (!ok) return false;
    if (header.cmyk) cmykToBgra(out, header.inverted);
    return true;
}

// --- GIF and BMP through Qt ---

bool decodeWithQt(Stream &stream, Bitmap &out)
{
    if (!stream.rewind()) return false;
    QByteArray bytes;
    char chunk[65536];
    size_t count;
    // Larger files than an image at the cap could need are not read.
    const qint64 limit = qint64(Bitmap::kMaxPixels) * 4 + 65536;
    while ((count = stream.read(chunk, sizeof chunk)) > 0) {
        if (bytes.size() + qint64(count) > limit) return false;
        bytes.append(chunk, int(count));
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QSize size = reader.size();
    if (!size.isValid() || !sizeAllowed(uint64_t(size.width()), uint64_t(size.height()))) return false;
    QImage image = reader.read();
    if (image.isNull() || !sizeAllowed(uint64_t(image.width()), uint64_t(image.height()))) return false;
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return false;
    if (!out.setConfig(PixelConfig::BGRA8888, image.width(), image.height()) || !out.tryAllocPixels()) return false;
    for (int y = 0; y < image.height(); ++y) std::memcpy(out.getAddr(0, y), image.constScanLine(y), size_t(image.width()) * 4);
    return true;
}

}  // namespace

bool decodeStream(Stream &stream, Bitmap &out)
{
    out.reset();
    unsigned char signature[8] = {0};
    size_t got = stream.read(signature, sizeof signature);
    bool ok = false;
    if (got == 8 && png_sig_cmp(signature, 0, 8) == 0) {
        ok = stream.rewind() && decodePng(stream, out);
    } else if (got >= 3 && signature[0] == 0xFF && signature[1] == 0xD8 && signature[2] == 0xFF) {
        ok = stream.rewind() && decodeJpeg(stream, out);
    } else if (got >= 2 && ((std::memcmp(signature, "GIF8", 4) == 0 && got >= 4) ||
                            (signature[0] == 'B' && signature[1] == 'M'))) {
        ok = decodeWithQt(stream, out);
    }
    if (!ok) out.reset();
    return ok;
}

namespace {

bool pngWriteAll(png_structp png, png_infop info, FILE *file, int width, int height, png_bytep *rows)
{
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

}  // namespace

bool encodePngFile(const Bitmap &bitmap, const char *path)
{
    if (!path || bitmap.drawsNothing()) return false;
    // Straight RGBA rows.
    QImage image = imageOf(bitmap);
    if (image.isNull()) return false;
    std::vector<uint8_t> pixels(size_t(bitmap.width()) * bitmap.height() * 4);
    for (int y = 0; y < bitmap.height(); ++y) {
        uint8_t *dst = pixels.data() + size_t(y) * bitmap.width() * 4;
        if (bitmap.config() == PixelConfig::BGRA8888 || bitmap.config() == PixelConfig::ARGB4444) {
            const QRgb *src = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < bitmap.width(); ++x) {
                QRgb c = src[x];
                unsigned a = qAlpha(c);
                dst[4 * x + 3] = uint8_t(a);
                unsigned rgb[3] = {unsigned(qRed(c)), unsigned(qGreen(c)), unsigned(qBlue(c))};
                for (int k = 0; k < 3; ++k) dst[4 * x + k] = a ? uint8_t(std::min(255u, (rgb[k] * 255 + a / 2) / a)) : 0;
            }
        } else {
            QImage row = image.copy(0, y, bitmap.width(), 1).convertToFormat(QImage::Format_RGBA8888);
            std::memcpy(dst, row.constScanLine(0), size_t(bitmap.width()) * 4);
        }
    }
    std::vector<png_bytep> rows(size_t(bitmap.height()));
    for (int y = 0; y < bitmap.height(); ++y) rows[size_t(y)] = pixels.data() + size_t(y) * bitmap.width() * 4;
    FILE *file = std::fopen(path, "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = info && pngWriteAll(png, info, file, bitmap.width(), bitmap.height(), rows.data());
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    ok = (std::fclose(file) == 0) && ok;
    if (!ok) std::remove(path);
    return ok;
}

}  // namespace gfx
