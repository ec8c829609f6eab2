#include "BitmapStore.h"

#include <boost/make_shared.hpp>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include <jpeglib.h>
#include <png.h>

namespace Vesk {
namespace Feature {

namespace {

// Decoded images have at most this many pixels a side and this many bytes of pixels: a
// header that claims more is refused before anything is set aside for it.
uint64_t const kMaxImageSide = 16384;
uint64_t const kMaxPixelBytes = uint64_t(256) << 20;

// Byte counts of width x height pixels of 4 bytes; false for an empty image or one over
// the bounds.
bool pixelBytes(uint64_t width, uint64_t height, size_t& out)
{
    if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide)
        return false;
    uint64_t const bytes = width * height * 4;
    if (bytes > kMaxPixelBytes || bytes > std::numeric_limits<size_t>::max())
        return false;
    out = static_cast<size_t>(bytes);
    return true;
}

void premultiply(std::vector<unsigned char>& bgra)
{
    for (size_t i = 0; i + 3 < bgra.size(); i += 4) {
        unsigned const a = bgra[i + 3];
        if (a == 255)
            continue;
        for (int c = 0; c < 3; ++c)
            bgra[i + c] = static_cast<unsigned char>((bgra[i + c] * a + 127) / 255);
    }
}

boost::shared_ptr<PixelStore> decodePng(unsigned char const* bytes, size_t size)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes, size))
        return boost::shared_ptr<PixelStore>();
    image.format = PNG_FORMAT_BGRA;
    boost::shared_ptr<PixelStore> store = boost::make_shared<PixelStore>();
    size_t count = 0;
    if (!pixelBytes(image.width, image.height, count)) {
        png_image_free(&image);
        return boost::shared_ptr<PixelStore>();
    }
    try {
        store->bytes.resize(count);
    } catch (std::exception const&) {
        png_image_free(&image);
        return boost::shared_ptr<PixelStore>();
    }
    if (!png_image_finish_read(&image, nullptr, store->bytes.data(), 0, nullptr)) {
        png_image_free(&image);
        return boost::shared_ptr<PixelStore>();
    }
    store->width = image.width;
    store->height = image.height;
    premultiply(store->bytes);
    return store;
}

struct JpegError {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

void jpegErrorExit(j_common_ptr info)
{
    JpegError* error = reinterpret_cast<JpegError*>(info->err);
    std::longjmp(error->jump, 1);
}

void jpegQuiet(j_common_ptr, int) {}
void jpegNoOutput(j_common_ptr) {}

// No C++ object with a destructor is made between setjmp and the last libjpeg call: the
// store is made before, and the rows are written through a plain pointer.
bool decodeJpegInto(unsigned char const* bytes, size_t size, PixelStore& store)
{
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegErrorExit;
    error.manager.emit_message = jpegQuiet;
    error.manager.output_message = jpegNoOutput;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, const_cast<unsigned char*>(bytes), static_cast<unsigned long>(size));
    size_t count = 0;
    // Checked before libjpeg sets aside its own buffers, which grow with the image.
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || !pixelBytes(info.image_width, info.image_height, count)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    if (info.output_components != 4 || !pixelBytes(info.output_width, info.output_height, count)
        || store.bytes.max_size() < count) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Set aside before decoding (a failed resize throws outside the libjpeg calls below).
    unsigned char* pixels = nullptr;
    try {
        store.bytes.resize(count);
        pixels = store.bytes.data();
    } catch (...) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    size_t const stride = static_cast<size_t>(info.output_width) * 4;
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels + stride * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    store.width = info.output_width;
    store.height = info.output_height;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

boost::shared_ptr<PixelStore> decodeJpeg(unsigned char const* bytes, size_t size)
{
    boost::shared_ptr<PixelStore> store = boost::make_shared<PixelStore>();
    if (!decodeJpegInto(bytes, size, *store))
        return boost::shared_ptr<PixelStore>();
    return store; // JPEG has no alpha: already premultiplied
}

} // namespace

boost::shared_ptr<PixelStore> decodeImage(unsigned char const* bytes, size_t size)
{
    static unsigned char const kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    static unsigned char const kJpeg[] = {0xFF, 0xD8, 0xFF};
    if (!bytes)
        return boost::shared_ptr<PixelStore>();
    if (size >= sizeof kPng && std::memcmp(bytes, kPng, sizeof kPng) == 0)
        return decodePng(bytes, size);
    if (size >= sizeof kJpeg && std::memcmp(bytes, kJpeg, sizeof kJpeg) == 0)
        return decodeJpeg(bytes, size);
    return boost::shared_ptr<PixelStore>();
}

} // namespace Feature
} // namespace Vesk
