#include "gfx/ImageCodec.h"

#include "Pixels.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <csetjmp>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>
#include <algorithm>
#include <jpeglib.h>
#include <png.h>

namespace gfx {

bool decodedSizeAllowed(uint64_t width, uint64_t height)
{
    return width > 0 && height > 0 && width <= uint64_t(kMaxSide) && height <= uint64_t(kMaxSide) &&
           width * height * 4 <= kMaxPixelBytes;
}

namespace {

// The decoders below keep every setjmp in a function whose locals are plain C data: a longjmp
// never skips a destructor.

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

// Up to size bytes, reading on while the stream hands out fewer: a stream may answer a read
// in pieces. Answers the count read, short only at the end.
size_t readFully(Stream &stream, void *buffer, size_t size)
{
    size_t done = 0;
    while (done < size) {
        size_t count = stream.read(static_cast<unsigned char *>(buffer) + done, size - done);
        if (count == 0) break;
        done += count;
    }
    return done;
}

// --- PNG ---

struct PngSource {
    Stream *stream;
};

void pngRead(png_structp png, png_bytep data, png_size_t length)
{
    PngSource *source = static_cast<PngSource *>(png_get_io_ptr(png));
    if (readFully(*source->stream, data, length) != length) png_error(png, "truncated");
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
    bool ok = pngReadHeader(png, info, &header) && decodedSizeAllowed(header.width, header.height) &&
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
    bool ok = jpegReadHeader(&info, &error, &header) && !source->truncated && decodedSizeAllowed(header.width, header.height) &&
              out.setConfig(PixelConfig::BGRA8888, int(header.width), int(header.height)) && out.tryAllocPixels() &&
              jpegReadRows(&info, &error, static_cast<unsigned char *>(out.getPixels()), out.rowBytes()) &&
              !source->truncated;
    jpeg_destroy_decompress(&info);
    if (!ok) return false;
    if (header.cmyk) cmykToBgra(out, header.inverted);
    return true;
}

// --- GIF and BMP through Qt ---

uint32_t littleEndian(const unsigned char *p, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// The sizes a GIF's screen and first frame claim (Qt sets aside the screen and paints the
// frame into it); false when the bytes end before the first frame or a size is over the caps.
bool gifSizesAllowed(const unsigned char *p, size_t size)
{
    if (size < 13) return false;
    uint32_t screenWidth = littleEndian(p + 6, 2), screenHeight = littleEndian(p + 8, 2);
    // A screen of 0 takes the frame's size.
    if (screenWidth != 0 && screenHeight != 0 && !decodedSizeAllowed(screenWidth, screenHeight)) return false;
    size_t at = 13;
    if (p[10] & 0x80) at += size_t(3) << ((p[10] & 7) + 1);
    while (at < size) {
        if (p[at] == 0x2C) {
            if (size - at < 9) return false;
            return decodedSizeAllowed(uint64_t(littleEndian(p + at + 1, 2)) + littleEndian(p + at + 5, 2),
                                      uint64_t(littleEndian(p + at + 3, 2)) + littleEndian(p + at + 7, 2));
        }
        if (p[at] != 0x21 || size - at < 2) return false;
        // An extension: its label, then sub-blocks up to an empty one.
        at += 2;
        while (at < size && p[at] != 0) at += size_t(p[at]) + 1;
        ++at;
    }
    return false;
}

// The size a BMP's info header claims (the height negative for rows from the top).
bool bmpSizeAllowed(const unsigned char *p, size_t size)
{
    if (size < 26) return false;
    uint32_t header = littleEndian(p + 14, 4);
    if (header == 12) return decodedSizeAllowed(littleEndian(p + 18, 2), littleEndian(p + 20, 2));
    int64_t width = int32_t(littleEndian(p + 18, 4));
    int64_t height = int32_t(littleEndian(p + 22, 4));
    return width > 0 && decodedSizeAllowed(uint64_t(width), uint64_t(height < 0 ? -height : height));
}

void releaseImage(void *image) { delete static_cast<QImage *>(image); }

// Reads the rest of the stream after the bytes already read; false past the limit.
bool readRest(Stream &stream, QByteArray &bytes, qint64 limit)
{
    char chunk[65536];
    size_t count;
    while ((count = stream.read(chunk, sizeof chunk)) > 0) {
        if (bytes.size() + qint64(count) > limit) return false;
        bytes.append(chunk, int(count));
    }
    return true;
}

bool decodeWithQt(Stream &stream, Bitmap &out, bool gif)
{
    if (!stream.rewind()) return false;
    QByteArray bytes;
    // Larger files than an uncompressed image at the cap are not read.
    const qint64 limit = qint64(kMaxPixelBytes) + 65536;
    if (!readRest(stream, bytes, limit)) return false;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    if (gif ? !gifSizesAllowed(p, size_t(bytes.size())) : !bmpSizeAllowed(p, size_t(bytes.size()))) return false;
    QImage image;
    {
        // The reader's handler keeps a share of the image until it goes.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, gif ? "gif" : "bmp");
        // Qt answers a BMP's height as its header has it, negative for rows from the top.
        QSize size = reader.size();
        if (!decodedSizeAllowed(uint64_t(std::max(size.width(), 0)), uint64_t(std::abs(qint64(size.height())))))
            return false;
        if (!reader.read(&image)) return false;
    }
    if (image.isNull() || !decodedSizeAllowed(uint64_t(image.width()), uint64_t(image.height()))) return false;
    // In place where Qt can; the decoded image then becomes the bitmap's memory.
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull() || image.format() != QImage::Format_ARGB32_Premultiplied ||
        image.bytesPerLine() != qsizetype(image.width()) * 4)
        return false;
    const int width = image.width(), height = image.height();
    QImage *held = new (std::nothrow) QImage(std::move(image));
    if (!held) return false;
    // Not shared, so no copy is made.
    void *pixels = held->bits();
    std::shared_ptr<PixelRef> ref = PixelRef::adopt(pixels, size_t(held->sizeInBytes()), releaseImage, held);
    return ref && out.setConfig(PixelConfig::BGRA8888, width, height) && out.setPixelRef(std::move(ref));
}

}  // namespace

bool decodeStream(Stream &stream, Bitmap &out)
{
    out.reset();
    // The signature and, for PNG, its header chunk's size.
    unsigned char signature[24] = {0};
    size_t got = readFully(stream, signature, sizeof signature);
    bool ok = false;
    if (got >= 8 && png_sig_cmp(signature, 0, 8) == 0) {
        bool header = got == sizeof signature && std::memcmp(signature + 12, "IHDR", 4) == 0;
        ok = header && decodedSizeAllowed(png_get_uint_32(signature + 16), png_get_uint_32(signature + 20)) &&
             stream.rewind() && decodePng(stream, out);
    } else if (got >= 3 && signature[0] == 0xFF && signature[1] == 0xD8 && signature[2] == 0xFF) {
        ok = stream.rewind() && decodeJpeg(stream, out);
    } else if (got >= 4 && std::memcmp(signature, "GIF8", 4) == 0) {
        ok = decodeWithQt(stream, out, true);
    } else if (got >= 2 && signature[0] == 'B' && signature[1] == 'M') {
        ok = decodeWithQt(stream, out, false);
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
