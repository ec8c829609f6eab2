/*
 * Works out the size of a rendered page, draws the page into a pixel buffer and saves that buffer
 * as an image file. geometry and usable turn the options and a base size into checked integers;
 * imageSize, the constructor and renderInto share geometry, so they agree on the rounding.
 * renderInto wraps the pixels in a kit bitmap, fills the background, sets the page matrix and
 * draws. The kit handles live only for that work, while the pixels stay, so save can wrap them
 * again.
 */
#include "RenderedPageImageImpl.h"

#include <cmath>
#include <stdexcept>

namespace FSPDFWrapper {

IRenderedPageImage::~IRenderedPageImage() = default;

namespace {

constexpr int32_t kMaxSide = FSCRT_BITMAP_MAXSIDE;

// Nearest integer, halves away from zero; false when not finite or too large.
bool iround(float value, int32_t& out) {
  if (!std::isfinite(value))
    return false;
  float r = std::round(value);
  // The upper test excludes 2^31 itself because a float cannot hold 2147483647, and casting
  // anything larger would be undefined.
  if (r < -2147483648.0f || r >= 2147483648.0f)
    return false;
  out = static_cast<int32_t>(r);
  return true;
}

// Sizes in pixels after scaling. In clip mode the image is a window onto the larger full page;
// otherwise both sizes are the same.
struct Geometry {
  bool clip = false;
  float scale = 1;
  int32_t fullWidth = 0;   // W
  int32_t fullHeight = 0;  // H
  int32_t width = 0;       // image width
  int32_t height = 0;      // image height
};

bool geometry(const PageRenderOptions& o, float baseWidth, float baseHeight, Geometry& g) {
  g.scale = o.scale == 0 ? 1.0f : o.scale;
  // A clip counts only when enlarging and with both sides set. At scale 2, a 612 by 792 page
  // becomes 1224 by 1584, and a 100 by 50 clip gives a 200 by 100 image.
  g.clip = o.scale > 1 && o.clipWidth != 0 && o.clipHeight != 0;
  if (!iround(g.scale * baseWidth, g.fullWidth) || !iround(g.scale * baseHeight, g.fullHeight))
    return false;
  if (g.clip)
    return iround(o.clipWidth * g.scale, g.width) && iround(o.clipHeight * g.scale, g.height);
  g.width = g.fullWidth;
  g.height = g.fullHeight;
  return true;
}

bool sideOk(int32_t v) { return v >= 1 && v <= kMaxSide; }

// Toward zero; false when not finite or outside the 32-bit range.
bool itrunc(float value, int32_t& out) {
  if (!std::isfinite(value) || value <= -2147483649.0f || value >= 2147483648.0f)
    return false;
  out = static_cast<int32_t>(value);
  return true;
}

// Where the page's origin lands on the bitmap: the clip origin moved onto
// the first pixel in clip mode.
bool origin(const PageRenderOptions& o, const Geometry& g, int32_t& x, int32_t& y) {
  x = y = 0;
  if (!g.clip)
    return true;
  // Negative because the page is shifted left and up: clipX 10 at scale 2 puts the page's origin
  // at x = -20.
  return itrunc(-(o.clipX * g.scale), x) && itrunc(-(o.clipY * g.scale), y);
}

// Only the bitmap is allocated: its sides stay within the kit's range, while
// the whole page at this scale (in clip mode) need only be a positive size.
bool usable(const PageRenderOptions& o, const Geometry& g) {
  int32_t x = 0, y = 0;
  return sideOk(g.width) && sideOk(g.height) && g.fullWidth >= 1 && g.fullHeight >= 1 && origin(o, g, x, y);
}

}  // namespace

bool RenderedPageImage::imageSize(const PageRenderOptions& options, float baseWidth, float baseHeight,
                                  int32_t& width, int32_t& height) {
  Geometry g;
  if (!geometry(options, baseWidth, baseHeight, g))
    return false;
  // The size is written before the last check, so it may be set even when the result is false.
  width = g.width;
  height = g.height;
  return usable(options, g);
}

// Only records the options and the size. The same calculation as in imageSize gives the size that
// the caller has already checked.
RenderedPageImage::RenderedPageImage(const PageRenderOptions& options, float baseWidth, float baseHeight)
    : options_(options) {
  Geometry g;
  if (geometry(options, baseWidth, baseHeight, g)) {
    width_ = g.width;
    height_ = g.height;
  }
}

RenderedPageImage::~RenderedPageImage() { releaseKitHandles(); }

// Goes in reverse order of creation, since the later handles were built on the earlier ones. Each
// is nulled, so calling this again does nothing.
void RenderedPageImage::releaseKitHandles() noexcept {
  if (progress_) {
    FSCRT_Progress_Release(progress_);
    progress_ = nullptr;
  }
  if (context_) {
    FSPDF_RenderContext_Release(context_);
    context_ = nullptr;
  }
  if (renderer_) {
    FSCRT_Renderer_Release(renderer_);
    renderer_ = nullptr;
  }
  if (bitmap_) {
    FSCRT_Bitmap_Release(bitmap_);
    bitmap_ = nullptr;
  }
}

void RenderedPageImage::renderInto(FSCRT_PAGE page, float baseWidth, float baseHeight) {
  throwIfFalse(pixels_ != nullptr, "Invalid bitmap for rendering");
  throwIfFalse(width_ != 0 && height_ != 0, "Invalid bitmap metrics");
  int32_t format = 0;
  if (options_.bitmapFormat == 0)
    format = FSCRT_BITMAPFORMAT_BGRA;
  else if (options_.bitmapFormat == 1)
    format = FSCRT_BITMAPFORMAT_BGRA_PREMUL;
  else
    throw std::invalid_argument("RenderedPageImage::render - Unsupported DIB format");

  Geometry g;
  // The base size may differ from the one the image was made with, so it is worked out afresh and
  // must round to the same sides. An image made for 612 by 792 refuses 800 by 600.
  bool sizeOk = geometry(options_, baseWidth, baseHeight, g) && usable(options_, g);
  if (!sizeOk)
    throw FoxitWrapperException(PDF_SDK_ERROR, "Invalid render size");
  if (g.clip) {
    throwIfFalse(g.width == width_, "Incorrect target bitmapWidth - 1");
    throwIfFalse(g.height == height_, "Incorrect target bitmapHeight - 1");
  } else {
    throwIfFalse(g.fullWidth == width_, "Incorrect target bitmapWidth - 2");
    throwIfFalse(g.fullHeight == height_, "Incorrect target bitmapHeight - 2");
  }

  // The bitmap draws straight into pixels_, at four bytes a pixel with no padding between rows.
  throwIfFoxitError(FSCRT_Bitmap_Create(width_, height_, format, pixels_, width_ * 4, &bitmap_),
                    "FSCRT_Bitmap_Create");
  throwIfFalse(bitmap_ != nullptr, "Bitmap handler not set by FSCRT_Bitmap_Create");
  int32_t bw = 0, bh = 0, stride = 0;
  throwIfFoxitError(FSCRT_Bitmap_GetSize(bitmap_, &bw, &bh), "FSCRT_Bitmap_GetSize");
  throwIfFoxitError(FSCRT_Bitmap_GetLineStride(bitmap_, &stride), "FSCRT_Bitmap_GetLineStride");

  // Opaque white unless exactly four background components are given. The first goes into the
  // lowest byte: 0x10, 0x20, 0x30, 0xFF give 0xFF302010.
  uint32_t colour = 0xFFFFFFFFu;
  if (options_.background.size() == 4) {
    colour = 0;
    for (int i = 0; i < 4; ++i)
      colour |= (static_cast<uint32_t>(options_.background[static_cast<size_t>(i)]) & 0xFFu) << (8 * i);
  }
  FSCRT_RECT all{0, 0, width_, height_};
  throwIfFoxitError(FSCRT_Bitmap_FillRect(bitmap_, colour, &all), "FSCRT_Bitmap_FillRect");

  throwIfFoxitError(FSCRT_Renderer_CreateOnBitmap(bitmap_, &renderer_), "FSCRT_Renderer_CreateOnBitmap");
  throwIfFalse(renderer_ != nullptr, "Renderer handle not set by FSCRT_Renderer_CreateOnBitmap");
  throwIfFoxitError(FSPDF_RenderContext_Create(&context_), "FSPDF_RenderContext_Create");
  throwIfFalse(context_ != nullptr, "RenderContext handle not set by FSPDF_RenderContext_Create");

  int32_t x = 0, y = 0;
  origin(options_, g, x, y);  // checked with the size
  FSCRT_MATRIX matrix{};
  // The matrix is for the whole page at full scale, even in clip mode; the negative origin moves
  // the wanted part onto the bitmap.
  throwIfFoxitError(FSPDF_Page_GetMatrix(page, x, y, g.fullWidth, g.fullHeight, 0, &matrix),
                    "FSPDF_Page_GetMatrix");
  throwIfFoxitError(FSPDF_RenderContext_SetMatrix(context_, &matrix), "FSPDF_RenderContext_SetMatrix");
  throwIfFoxitError(FSPDF_RenderContext_StartPage(context_, renderer_, page, 0, &progress_),
                    "FSPDF_RenderContext_StartPage");
  throwIfFoxitError(FSCRT_Progress_Continue(progress_, nullptr), "FSCRT_Progress_Continue");
  // Drops the kit's objects but not the pixels, which now hold the finished page.
  releaseKitHandles();
}

void RenderedPageImage::save(PDFError& status, const std::string& path, PDFImageType type) {
  bool ok = false;
  try {
    // A finished render has released its bitmap, so a new one is normally put over the same
    // pixels.
    if (bitmap_ || createBitmap(width_, height_, pixels_, bitmap_))
      ok = saveBitmapToFile(path, type, bitmap_);
  } catch (const FoxitWrapperException&) {
    ok = false;
  }
  // Runs whether or not the save worked, so no handle outlives the call.
  releaseKitHandles();
  status = ok ? PDF_SUCCESS : PDF_SDK_ERROR;
}

}  // namespace FSPDFWrapper
