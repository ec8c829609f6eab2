/*
 * Decodes PNG, JPEG, GIF and BMP streams into premultiplied BGRA bitmaps, and writes a bitmap out
 * as a PNG file. decodeStream() picks a decoder by the leading bytes, and the decoder starts again
 * from a rewound stream. PNG and JPEG data are pulled through library callbacks as needed, while
 * GIF and BMP files are read into memory whole. The claimed size is checked against the caps
 * before pixel memory is set aside, and a failed decode leaves the bitmap reset. encodePngFile()
 * goes the other way, back to straight alpha, and removes the file if writing fails.
 */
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

// The sides are tested before the product, so the multiplication works on bounded numbers. A size
// of zero is refused too.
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
            // Rounds to nearest: 200 at alpha 128 is (25600 + 127) / 255 = 100. Alpha 0 clears the
            // colour.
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

// libpng takes it that the full length was delivered, so a short read has to end in png_error,
// which leaves through pngError and does not return here.
void pngRead(png_structp png, png_bytep data, png_size_t length)
{
    PngSource *source = static_cast<PngSource *>(png_get_io_ptr(png));
    if (readFully(*source->stream, data, length) != length) png_error(png, "truncated");
}

// libpng requires that an error handler doesn't return. The jump lands in the setjmp made last, so
// a function that makes failing calls sets its own: the buffer of one that has returned is dead.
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
    // The transforms bring the colour types to four 8-bit channels: 16-bit samples lose their low
    // byte, palettes and grey become RGB, and transparency chunks become alpha.
    if (bitDepth == 16) png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // Adds an opaque fourth byte where the image has no alpha channel; an existing alpha is left
    // as it is.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    // Must follow the transforms, since it works out the row size they lead to.
    png_read_update_info(png, info);
    // The row pointers are laid out for four bytes a pixel, so a width of 100 must give exactly
    // 400 bytes here; another layout is refused before rows are read.
    return png_get_rowbytes(png, info) == size_t(header->width) * 4;
}

// Needs one pointer per image row, each with room for width * 4 bytes. Reading on to the end chunk
// means that a file cut off after its pixels still fails.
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
    // The order matters: the size is known after the header, is checked next, and only then is
    // memory asked for.
    bool ok = pngReadHeader(png, info, &header) && decodedSizeAllowed(header.width, header.height) &&
              out.setConfig(PixelConfig::BGRA8888, int(header.width), int(header.height)) && out.tryAllocPixels();
    if (ok) {
        // The vector lives here and not in pngReadRows(), where an error's longjmp would return
        // past it.
        std::vector<png_bytep> rows(header.height);
        for (png_uint_32 y = 0; y < header.height; ++y) rows[y] = static_cast<png_bytep>(out.getAddr(0, int(y)));
        ok = pngReadRows(png, info, rows.data());
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) return false;
    // libpng delivers straight alpha, while the bitmap holds premultiplied colour.
    premultiply(out);
    return true;
}

// --- JPEG ---

struct JpegError {
    // Must stay the first member: libjpeg hands back a pointer to the manager, which
    // jpegErrorExit() casts to the whole struct.
    jpeg_error_mgr manager;
    jmp_buf jump;
};

// The manager comes first here as well, so that info->src can be cast back to this struct. The
// buffer holds what was read from the stream until libjpeg has used it.
struct JpegSource {
    jpeg_source_mgr manager;
    Stream *stream;
    JOCTET buffer[16384];
    // The data ran out before the end of the image.
    bool truncated;
};

void jpegErrorExit(j_common_ptr info) { longjmp(reinterpret_cast<JpegError *>(info->err)->jump, 1); }
void jpegOutputMessage(j_common_ptr) {}

// Nothing to do: decodeJpeg() sets the buffer up as empty, so libjpeg's first demand for data
// calls jpegFill().
void jpegInit(j_decompress_ptr) {}

boolean jpegFill(j_decompress_ptr info)
{
    JpegSource *source = reinterpret_cast<JpegSource *>(info->src);
    // One read is enough, since a short count is fine for libjpeg; a count of 0 alone means the
    // end.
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
    // TRUE says that data is there. With the fake end marker this source has something to give
    // even when the stream is spent, so libjpeg doesn't suspend.
    return TRUE;
}

// Skips over data that may reach past the buffer: with 5000 bytes buffered, a skip of 20000 drops
// them, refills and moves 15000 into the new bytes. A count of zero or less does nothing.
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
        // Stops with the fake end marker still in the buffer, where libjpeg finds it next; going
        // on would loop over refills that bring nothing real.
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

// Reads the header and chooses the output format. The choices come after jpeg_read_header(), which
// sets defaults of its own.
bool jpegReadHeader(jpeg_decompress_struct *info, JpegError *error, JpegHeader *header)
{
    if (setjmp(error->jump)) return false;
    jpeg_read_header(info, TRUE);
    // libjpeg turns YCCK into CMYK but not into RGB, so both are taken as CMYK and converted
    // afterwards by cmykToBgra().
    header->cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
    header->inverted = info->saw_Adobe_marker;
    info->out_color_space = header->cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    info->dct_method = JDCT_ISLOW;
    // Works out the output size without starting the decompression, so the caller can check it
    // before memory is set aside.
    jpeg_calc_output_dimensions(info);
    header->width = info->output_width;
    header->height = info->output_height;
    return info->output_components == 4;
}

// Writes straight into the bitmap's memory, one scanline at a time; output_scanline moves on with
// each row read. Finishing reads up to the end marker, which can still run the source dry, so the
// caller looks at truncated once more.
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
            // The four inks are read out before the same four bytes are overwritten.
            unsigned c = p[0], m = p[1], ye = p[2], k = p[3];
            if (!inverted) {
                c = 255 - c, m = 255 - m, ye = 255 - ye, k = 255 - k;
            }
            // With inverted inks a channel is ink times black over 255: no cyan (255) and black at
            // 128 give red 128. Plain values of 0 and 127 are flipped to the same pair first.
            p[0] = uint8_t((ye * k + 127) / 255);
            p[1] = uint8_t((m * k + 127) / 255);
            p[2] = uint8_t((c * k + 127) / 255);
            p[3] = 255;
        }
    }
}

// Creating the decoder can itself raise an error, so it needs a jump target before the header is
// read.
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
    // The error manager must be in place before jpegCreate(), whose failures already go through
    // it.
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
    // Set after creation, because creating the decoder clears the struct apart from a few fields
    // such as err.
    info.src = &source->manager;
    JpegHeader header{0, 0, false, false};
    // A truncated header stops the decode before memory is taken. The flag is tested again after
    // the rows, because the fake end marker lets libjpeg finish a cut-off image without an error.
    bool ok = jpegReadHeader(&info, &error, &header) && !source->truncated && decodedSizeAllowed(header.width, header.height) &&
              out.setConfig(PixelConfig::BGRA8888, int(header.width), int(header.height)) && out.tryAllocPixels() &&
              jpegReadRows(&info, &error, static_cast<unsigned char *>(out.getPixels()), out.rowBytes()) &&
              !source->truncated;
    jpeg_destroy_decompress(&info);
    if (!ok) return false;
    if (header.cmyk) cmykToBgra(out, header.inverted);
    return true;
}

// --- GIF through Qt ---

uint32_t littleEndian(const unsigned char *p, int bytes)
{
    uint32_t v = 0;
    // Starts from the last byte: 0x20 0x03 gives 0x0320, which is 800. The caller makes sure the
    // bytes are there.
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// The sizes a GIF's screen and first frame claim (Qt sets aside the screen and paints the
// frame into it); false when the bytes end before the first frame or a size is over the caps.
bool gifSizesAllowed(const unsigned char *p, size_t size)
{
    // Six bytes of signature and seven of screen description.
    if (size < 13) return false;
    uint32_t screenWidth = littleEndian(p + 6, 2), screenHeight = littleEndian(p + 8, 2);
    // A screen of 0 takes the frame's size.
    if (screenWidth != 0 && screenHeight != 0 && !decodedSizeAllowed(screenWidth, screenHeight)) return false;
    size_t at = 13;
    // The high bit announces a colour table of 3 * 2^(n + 1) bytes; n = 7 makes it 768.
    if (p[10] & 0x80) at += size_t(3) << ((p[10] & 7) + 1);
    while (at < size) {
        if (p[at] == 0x2C) {
            // The frame's descriptor, with its marker byte, runs through at + 8.
            if (size - at < 9) return false;
            // The frame's far corner is what counts: a left of 10 and a width of 790 are checked
            // as 800.
            return decodedSizeAllowed(uint64_t(littleEndian(p + at + 1, 2)) + littleEndian(p + at + 5, 2),
                                      uint64_t(littleEndian(p + at + 3, 2)) + littleEndian(p + at + 7, 2));
        }
        // What is neither a frame nor an extension, the file's end mark included, ends the walk
        // without a frame.
        if (p[at] != 0x21 || size - at < 2) return false;
        // An extension: its label, then sub-blocks up to an empty one.
        at += 2;
        while (at < size && p[at] != 0) at += size_t(p[at]) + 1;
        ++at;
    }
    return false;
}

void releaseImage(void *image) { delete static_cast<QImage *>(image); }

// Reads the rest of the stream after the bytes already read; false past the limit.
bool readRest(Stream &stream, QByteArray &bytes, qint64 limit)
{
    char chunk[65536];
    size_t count;
    while ((count = stream.read(chunk, sizeof chunk)) > 0) {
        // Tested before appending, so the buffer doesn't grow beyond the limit.
        if (bytes.size() + qint64(count) > limit) return false;
        bytes.append(chunk, int(count));
    }
    return true;
}

// Decodes the first frame through Qt and gives the bitmap the QImage's own memory. The sizes are
// checked three times: in the raw bytes before Qt sees them, as the reader reports them, and on
// the finished image.
bool decodeGif(Stream &stream, Bitmap &out)
{
    if (!stream.rewind()) return false;
    QByteArray bytes;
    // Larger files than an uncompressed image at the cap are not read.
    const qint64 limit = qint64(kMaxPixelBytes) + 65536;
    if (!readRest(stream, bytes, limit)) return false;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    if (!gifSizesAllowed(p, size_t(bytes.size()))) return false;
    QImage image;
    {
        // The reader's handler keeps a share of the image until it goes.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "gif");
        QSize size = reader.size();
        if (!size.isValid() || !decodedSizeAllowed(uint64_t(size.width()), uint64_t(size.height()))) return false;
        if (!reader.read(&image)) return false;
    }
    if (image.isNull() || !decodedSizeAllowed(uint64_t(image.width()), uint64_t(image.height()))) return false;
    // In place where Qt can; the decoded image then becomes the bitmap's memory.
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    // The adopted memory is handed over without a row stride, so rows must be exactly width * 4
    // bytes with no padding.
    if (image.isNull() || image.format() != QImage::Format_ARGB32_Premultiplied ||
        image.bytesPerLine() != qsizetype(image.width()) * 4)
        return false;
    // Taken now because the image is moved from on the next line.
    const int width = image.width(), height = image.height();
    QImage *held = new (std::nothrow) QImage(std::move(image));
    if (!held) return false;
    // Not shared, so no copy is made.
    void *pixels = held->bits();
    // The QImage on the heap owns the pixels; releaseImage() is passed along to delete it when
    // they are no longer needed.
    std::shared_ptr<PixelRef> ref = PixelRef::adopt(pixels, size_t(held->sizeInBytes()), releaseImage, held);
    return ref && out.setConfig(PixelConfig::BGRA8888, width, height) && out.setPixelRef(std::move(ref));
}

// --- BMP ---

// A channel of a pixel word under its mask, scaled to 8 bits; 0 for an empty mask.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;

    explicit Channel(uint32_t m) : mask(m)
    {
        // Without this return the shift loop below would find no set bit to stop at.
        if (!mask) return;
        while (!((mask >> shift) & 1)) ++shift;
        // For mask 0x7C00 the shift is 10 and the maximum 31; a field value of 16 then scales to
        // (4080 + 15) / 31 = 132.
        max = mask >> shift;
    }
    uint8_t of(uint32_t word) const
    {
        if (!mask) return 0;
        // Held in 64 bits because a wide mask times 255 would overflow 32.
        uint64_t v = (word & mask) >> shift;
        // Eight-bit channels, the usual masks, need no scaling.
        if (max == 255) return uint8_t(v);
        return uint8_t((v * 255 + max / 2) / max);
    }
};

struct BmpInfo {
    int64_t width = 0;
    // Wider than the file's 32-bit field, so that the lowest value, -2147483648, can be negated.
    int64_t height = 0;  // negative for rows from the top
    uint32_t bits = 0;
    uint32_t compression = 0;
    uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    std::vector<uint32_t> palette;     // 0x00RRGGBB
    size_t pixels = 0;                 // offset of the pixel data
};

enum : uint32_t { kBmpRgb = 0, kBmpRle8 = 1, kBmpRle4 = 2, kBmpBitfields = 3, kBmpAlphaBitfields = 6 };

// Reads the headers and the palette; false for a header this decoder does not read or a size
// over the caps, before anything is set aside for the pixels.
bool bmpReadInfo(const unsigned char *p, size_t size, BmpInfo &info)
{
    // The file header's 14 bytes plus the shortest info header of 12. This also keeps size - 14
    // below from wrapping.
    if (size < 26) return false;
    uint32_t header = littleEndian(p + 14, 4);
    if (header > size - 14) return false;
    size_t paletteAt = 14 + size_t(header);
    int entryBytes = 4;
    uint32_t colours = 0;
    // The short header has unsigned 16-bit sizes and palette entries of three bytes instead of
    // four; it has no compression field, so that stays plain.
    if (header == 12) {
        info.width = littleEndian(p + 18, 2);
        info.height = littleEndian(p + 20, 2);
        info.bits = littleEndian(p + 24, 2);
        entryBytes = 3;
    } else if (header >= 40) {
        info.width = int32_t(littleEndian(p + 18, 4));
        info.height = int32_t(littleEndian(p + 22, 4));
        info.bits = littleEndian(p + 28, 2);
        info.compression = littleEndian(p + 30, 4);
        colours = littleEndian(p + 46, 4);
        if (info.compression == kBmpBitfields || info.compression == kBmpAlphaBitfields) {
            // The masks follow a plain info header, or lie in a longer one.
            int count = info.compression == kBmpAlphaBitfields || header >= 56 ? 4 : 3;
            // The masks start at byte 54 in either layout, so three of them need a file of at
            // least 66 bytes.
            if (14 + 40 + size_t(count) * 4 > size) return false;
            for (int i = 0; i < count; ++i) info.masks[i] = littleEndian(p + 54 + 4 * i, 4);
            if (header == 40) paletteAt += size_t(count == 4 ? 16 : 12);
        }
    } else {
        return false;
    }
    const uint64_t height = uint64_t(info.height < 0 ? -info.height : info.height);
    if (info.width <= 0 || !decodedSizeAllowed(uint64_t(info.width), height)) return false;
    switch (info.compression) {
    case kBmpRgb:
        if (info.bits != 1 && info.bits != 4 && info.bits != 8 && info.bits != 16 && info.bits != 24 && info.bits != 32)
            return false;
        // The fixed layouts of uncompressed pixels: five bits a channel at 16 bits, eight at 32.
        // The alpha mask stays 0, which makes these images opaque.
        if (info.bits == 16) info.masks[0] = 0x7C00, info.masks[1] = 0x03E0, info.masks[2] = 0x001F;
        if (info.bits == 32) info.masks[0] = 0xFF0000, info.masks[1] = 0xFF00, info.masks[2] = 0xFF;
        break;
    case kBmpRle8:
    case kBmpRle4:
        // Runs are coded from the bottom row.
        if (info.bits != (info.compression == kBmpRle8 ? 8u : 4u) || info.height < 0) return false;
        break;
    case kBmpBitfields:
    case kBmpAlphaBitfields:
        if (info.bits != 16 && info.bits != 32) return false;
        break;
    default:
        return false;
    }
    if (info.bits <= 8) {
        uint32_t most = 1u << info.bits;
        // A count of 0 stands for the full table, 256 entries at 8 bits; a larger claim is cut
        // down to that.
        if (colours == 0 || colours > most) colours = most;
        // Stops where the file ends, so the palette may be short. The pixel readers therefore test
        // an index before using it and paint black for one beyond the table.
        for (uint32_t i = 0; i < colours && paletteAt + size_t(i + 1) * entryBytes <= size; ++i) {
            const unsigned char *e = p + paletteAt + size_t(i) * entryBytes;
            info.palette.push_back(uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0]);
        }
    }
    info.pixels = littleEndian(p + 10, 4);
    // This settles where the pixels start, not that they are complete; the readers check for the
    // end of the data as they go.
    return info.pixels <= size;
}

// Writes 0x00RRGGBB as opaque BGRA bytes: 0xFF8000 becomes 00 80 FF FF.
void putColour(uint8_t *pixel, uint32_t rgb)
{
    pixel[0] = uint8_t(rgb);
    pixel[1] = uint8_t(rgb >> 8);
    pixel[2] = uint8_t(rgb >> 16);
    pixel[3] = 255;
}

// The rows of a plain or bitfield BMP; rows past the end of the data stay clear.
void bmpReadRows(const unsigned char *p, size_t size, const BmpInfo &info, Bitmap &out)
{
    const int width = out.width(), height = out.height();
    // Rows are padded to four bytes: 10 pixels at 24 bits are 30 bytes, and (240 + 31) / 32 * 4
    // gives 32.
    const size_t stride = (size_t(width) * info.bits + 31) / 32 * 4;
    const Channel red(info.masks[0]), green(info.masks[1]), blue(info.masks[2]), alpha(info.masks[3]);
    for (int row = 0; row < height; ++row) {
        size_t at = info.pixels + size_t(row) * stride;
        // The first test keeps size - at from wrapping. Later rows lie further on, so the loop can
        // end here.
        if (at > size || size - at < stride) break;
        const unsigned char *src = p + at;
        // A positive height means that the file's first row is the bottom one.
        uint8_t *dst = static_cast<uint8_t *>(out.getAddr(0, info.height < 0 ? row : height - 1 - row));
        for (int x = 0; x < width; ++x, dst += 4) {
            if (info.bits <= 8) {
                const int perByte = 8 / int(info.bits);
                // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x
                // = 1 by 0.
                const unsigned shift = unsigned(8 - info.bits * (1 + unsigned(x % perByte)));
                uint32_t index = (src[x / perByte] >> shift) & ((1u << info.bits) - 1);
                putColour(dst, index < info.palette.size() ? info.palette[index] : 0);
            } else if (info.bits == 24) {
                putColour(dst, uint32_t(src[3 * x + 2]) << 16 | uint32_t(src[3 * x + 1]) << 8 | src[3 * x]);
            } else {
                uint32_t word = info.bits == 16 ? littleEndian(src + 2 * x, 2) : littleEndian(src + 4 * x, 4);
                dst[0] = blue.of(word);
                dst[1] = green.of(word);
                dst[2] = red.of(word);
                // Without an alpha mask the pixel is opaque. With one, the colours are still
                // straight here and decodeBmp() premultiplies them.
                dst[3] = info.masks[3] ? alpha.of(word) : 255;
            }
        }
    }
}

// The runs of an RLE8 or RLE4 BMP from the bottom row up; pixels no run reaches stay clear.
void bmpReadRuns(const unsigned char *p, size_t size, const BmpInfo &info, Bitmap &out)
{
    const int width = out.width(), height = out.height();
    const bool four = info.compression == kBmpRle4;
    auto colour = [&](uint32_t index) { return index < info.palette.size() ? info.palette[index] : 0; };
    // Takes y counted from the bottom, as the runs do, and drops pixels outside the bitmap.
    auto put = [&](int x, int y, uint32_t index) {
        if (x < width && y < height) putColour(static_cast<uint8_t *>(out.getAddr(x, height - 1 - y)), colour(index));
    };
    size_t at = info.pixels;
    int x = 0, y = 0;
    while (y < height && at + 2 <= size) {
        const unsigned count = p[at], code = p[at + 1];
        at += 2;
        if (count > 0) {
            // A run repeats one index, or in RLE4 the two halves of a byte in turn: count 3 with
            // 0x5A paints 5, 10, 5. What goes past the row's end is dropped, not wrapped.
            for (unsigned i = 0; i < count && x < width; ++i, ++x)
                put(x, y, four ? (i % 2 ? code & 15 : code >> 4) : code);
        } else if (code == 0) {
            x = 0, ++y;
        } else if (code == 1) {
            break;
        } else if (code == 2) {
            if (at + 2 > size) break;
            // A jump right and up. x is held at the width so that repeated jumps can't overflow
            // it; a y past the top ends the loop.
            x = std::min(x + p[at], width), y += p[at + 1];
            at += 2;
        } else {
            // Pixels as they are, padded to a 16-bit boundary.
            const size_t bytes = four ? (code + 1) / 2 : code;
            // Pixels cut off by the end of the data are dropped as a whole, and what was painted
            // so far stays.
            if (bytes > size - at) break;
            for (unsigned i = 0; i < code && x < width; ++i, ++x)
                put(x, y, four ? (i % 2 ? p[at + i / 2] & 15 : p[at + i / 2] >> 4) : p[at + i]);
            // Steps over the full stretch even when the row clipped it, so the next code is read
            // from the right place: 5 pixels in RLE4 take 3 bytes and 1 of padding.
            at += bytes + (bytes & 1);
        }
    }
}

bool decodeBmp(Stream &stream, Bitmap &out)
{
    if (!stream.rewind()) return false;
    QByteArray bytes;
    // Larger files than an uncompressed image at the cap are not read.
    if (!readRest(stream, bytes, qint64(kMaxPixelBytes) + 65536)) return false;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const size_t size = size_t(bytes.size());
    BmpInfo info;
    // Checks the size as well, so the allocation below works with capped dimensions.
    if (!bmpReadInfo(p, size, info)) return false;
    const int width = int(info.width), height = int(info.height < 0 ? -info.height : info.height);
    if (!out.setConfig(PixelConfig::BGRA8888, width, height) || !out.tryAllocPixels()) return false;
    if (info.compression == kBmpRle8 || info.compression == kBmpRle4)
        bmpReadRuns(p, size, info, out);
    else
        bmpReadRows(p, size, info, out);
    // Skipped without an alpha mask, since those pixels were written opaque.
    if (info.masks[3]) premultiply(out);
    return true;
}

}  // namespace

bool decodeStream(Stream &stream, Bitmap &out)
{
    out.reset();
    // The signature and, for PNG, its header chunk's size.
    unsigned char signature[24] = {0};
    // Twenty-four bytes reach through the PNG header's width at offset 16 and height at 20.
    // Shorter files are zero-filled, so got is tested along with the bytes.
    size_t got = readFully(stream, signature, sizeof signature);
    bool ok = false;
    if (got >= 8 && png_sig_cmp(signature, 0, 8) == 0) {
        bool header = got == sizeof signature && std::memcmp(signature + 12, "IHDR", 4) == 0;
        // Refuses an oversized PNG before libpng is set up. The rewind is needed because the
        // decoder reads the signature again; the GIF and BMP decoders rewind for themselves.
        ok = header && decodedSizeAllowed(png_get_uint_32(signature + 16), png_get_uint_32(signature + 20)) &&
             stream.rewind() && decodePng(stream, out);
    } else if (got >= 3 && signature[0] == 0xFF && signature[1] == 0xD8 && signature[2] == 0xFF) {
        ok = stream.rewind() && decodeJpeg(stream, out);
    } else if (got >= 4 && std::memcmp(signature, "GIF8", 4) == 0) {
        ok = decodeGif(stream, out);
    } else if (got >= 2 && signature[0] == 'B' && signature[1] == 'M') {
        ok = decodeBmp(stream, out);
    }
    // A decoder can fail after allocating, so a half-filled bitmap is cleared away here.
    if (!ok) out.reset();
    return ok;
}

namespace {

// Holds the setjmp for the whole write, with its row buffers kept by the caller so that a jump
// skips no destructor. No transforms are set, so the rows must already be 8-bit straight RGBA.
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
        // For these two configurations the image's rows are read as 32-bit premultiplied pixels
        // and divided by alpha here; for the others Qt converts one row at a time.
        if (bitmap.config() == PixelConfig::BGRA8888 || bitmap.config() == PixelConfig::ARGB4444) {
            const QRgb *src = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < bitmap.width(); ++x) {
                QRgb c = src[x];
                unsigned a = qAlpha(c);
                dst[4 * x + 3] = uint8_t(a);
                unsigned rgb[3] = {unsigned(qRed(c)), unsigned(qGreen(c)), unsigned(qBlue(c))};
                // Undoes the premultiplying with rounding: 100 at alpha 128 becomes (25500 + 64) /
                // 128 = 199. A channel larger than its alpha would pass 255, hence the min, and
                // alpha 0 gives black instead of a division by zero.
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
    // The close comes first in the expression so that it runs even after a failed write, and its
    // own failure, such as a full disk at the last flush, counts as well.
    ok = (std::fclose(file) == 0) && ok;
    // Opening the file has already emptied whatever was at this path, so a failed write leaves no
    // file there.
    if (!ok) std::remove(path);
    return ok;
}

}  // namespace gfx
