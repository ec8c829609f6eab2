// Bitmaps, rendering and image files of the PDF kit.
#include "kit_internal.h"

#include <cstring>
#include <new>

using fskit::threadContext;

namespace {

// Both accepted layouts take 4 bytes per pixel, which the stride check in FSCRT_Bitmap_Create and
// the offsets in FSCRT_Bitmap_FillRect rely on.
bool validFormat(int32_t format) {
  return format == FSCRT_BITMAPFORMAT_BGRA || format == FSCRT_BITMAPFORMAT_BGRA_PREMUL;
}

// Wraps the bitmap's own memory in a pixmap, so the device draws straight into that buffer without
// a copy back. Nothing is cleared first: the page goes over whatever pixels are there. MuPDF
// errors come back as a code and do not leave this function as a throw.
FS_RESULT drawList(fz_context* ctx, fz_display_list* list, FSKitBitmap* bmp, fz_matrix ctm) {
  fz_pixmap* pix = nullptr;
  fz_device* dev = nullptr;
  FS_RESULT code = FSCRT_ERR_SUCCESS;
  // fz_try is built on setjmp, so locals changed inside it and read after a throw need fz_var;
  // otherwise the cleanup could see stale null pointers and leak.
  fz_var(pix);
  fz_var(dev);
  fz_var(code);
  fz_try(ctx) {
    // The null argument means no separations and the 1 asks for an alpha channel, giving B, G, R,
    // A per pixel.
    pix = fz_new_pixmap_with_data(ctx, fz_device_bgr(ctx), bmp->width, bmp->height, nullptr, 1, bmp->stride,
                                  bmp->data);
    dev = fz_new_draw_device(ctx, fz_identity, pix);
    // The device has the identity matrix, so ctm is applied just once, here. The infinite
    // rectangle leaves clipping to the pixmap, and without a cookie the run cannot be cancelled.
    fz_run_display_list(ctx, list, dev, ctm, fz_infinite_rect, nullptr);
    // Closing flushes pending drawing and may throw, so it belongs inside the try; the drop below
    // does not finish the drawing.
    fz_close_device(ctx, dev);
  }
  // Runs on success and on failure. Dropping null is allowed, so it does not matter which of the
  // two creations failed. The pixmap does not own the samples, so the bitmap keeps its buffer.
  fz_always(ctx) {
    fz_drop_device(ctx, dev);
    fz_drop_pixmap(ctx, pix);
  }
  fz_catch(ctx) code = fskit::caughtCode(ctx);
  return code;
}

}  // namespace

// Keeps the caller's pointer and copies no pixels, so the buffer must stay valid as long as the
// bitmap is used, including by a renderer that still refers to it. The output handle is nulled
// before the other checks, so a failure after that leaves null.
FS_RESULT FSCRT_Bitmap_Create(int32_t width, int32_t height, int32_t format, uint8_t* buffer, int32_t stride,
                              FSCRT_BITMAP* bitmap) {
  FSKIT_ENTER("FSCRT_Bitmap_Create");
  if (!bitmap)
    return FSCRT_ERR_PARAM;
  *bitmap = nullptr;
  if (width <= 0 || height <= 0 || !validFormat(format))
    return FSCRT_ERR_PARAM;
  if (width > FSCRT_BITMAP_MAXSIDE || height > FSCRT_BITMAP_MAXSIDE)
    return FSCRT_ERR_UNSUPPORTED;
  // Rows may be padded but not short: a width of 100 needs a stride of at least 400 bytes.
  // Negative strides fail here too, so the casts to size_t in FSCRT_Bitmap_FillRect are sound.
  if (!buffer || stride < width * 4)
    return FSCRT_ERR_PARAM;
  auto* b = new (std::nothrow) FSKitBitmap;
  if (!b)
    return FSCRT_ERR_OUTOFMEMORY;
  b->width = width;
  b->height = height;
  b->data = buffer;
  b->stride = stride;
  *bitmap = b;
  return FSCRT_ERR_SUCCESS;
}

FS_RESULT FSCRT_Bitmap_Release(FSCRT_BITMAP bitmap) {
  FSKIT_ENTER("FSCRT_Bitmap_Release");
  if (!bitmap)
    return FSCRT_ERR_PARAM;
  // Gives up the caller's reference only; a renderer made on this bitmap took its own.
  bitmap->unref();
  return FSCRT_ERR_SUCCESS;
}

FS_RESULT FSCRT_Bitmap_GetSize(FSCRT_BITMAP bitmap, int32_t* width, int32_t* height) {
  FSKIT_ENTER("FSCRT_Bitmap_GetSize");
  if (!bitmap || !width || !height)
    return FSCRT_ERR_PARAM;
  *width = bitmap->width;
  *height = bitmap->height;
  return FSCRT_ERR_SUCCESS;
}

FS_RESULT FSCRT_Bitmap_GetLineStride(FSCRT_BITMAP bitmap, int32_t* stride) {
  FSKIT_ENTER("FSCRT_Bitmap_GetLineStride");
  if (!bitmap || !stride)
    return FSCRT_ERR_PARAM;
  *stride = bitmap->stride;
  return FSCRT_ERR_SUCCESS;
}

FS_RESULT FSCRT_Bitmap_GetImageType(FSCRT_BITMAP bitmap, int32_t* type) {
  FSKIT_ENTER("FSCRT_Bitmap_GetImageType");
  if (!bitmap || !type)
    return FSCRT_ERR_PARAM;
  *type = bitmap->imageType;
  return FSCRT_ERR_SUCCESS;
}

FS_RESULT FSCRT_Bitmap_GetBuffer(FSCRT_BITMAP bitmap, uint8_t** buffer) {
  FSKIT_ENTER("FSCRT_Bitmap_GetBuffer");
  if (!bitmap || !buffer)
    return FSCRT_ERR_PARAM;
  *buffer = bitmap->data;
  return FSCRT_ERR_SUCCESS;
}

// Overwrites pixels, alpha included, with no blending. A null rectangle means the whole bitmap;
// otherwise it is clipped, with right and bottom exclusive. On a 100-pixel-wide bitmap, left -5
// and right 10 give x0 = 0 and x1 = 10, so 40 bytes per row.
FS_RESULT FSCRT_Bitmap_FillRect(FSCRT_BITMAP bitmap, uint32_t argb, const FSCRT_RECT* rect) {
  FSKIT_ENTER("FSCRT_Bitmap_FillRect");
  if (!bitmap)
    return FSCRT_ERR_PARAM;
  int32_t x0 = 0, y0 = 0, x1 = bitmap->width, y1 = bitmap->height;
  if (rect) {
    x0 = rect->left > 0 ? rect->left : 0;
    y0 = rect->top > 0 ? rect->top : 0;
    x1 = rect->right < bitmap->width ? rect->right : bitmap->width;
    y1 = rect->bottom < bitmap->height ? rect->bottom : bitmap->height;
  }
  // The colour is 0xAARRGGBB; in memory that is B, G, R, A.
  const uint8_t px[4] = {static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 8),
                         static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 24)};
  // An inverted rectangle or one outside the bitmap is a successful no-op. This must come before
  // the casts below, where a negative width would turn into a huge size.
  if (x0 >= x1 || y0 >= y1)
    return FSCRT_ERR_SUCCESS;
  const size_t stride = static_cast<size_t>(bitmap->stride);
  const size_t bytes = static_cast<size_t>(x1 - x0) * 4;
  uint8_t* first = bitmap->data + static_cast<size_t>(y0) * stride + static_cast<size_t>(x0) * 4;
  // With four equal bytes, as in 0xFFFFFFFF or 0, memset can fill the rows. It goes row by row so
  // that padding after the rectangle is left alone.
  if (px[0] == px[1] && px[1] == px[2] && px[2] == px[3]) {
    for (int32_t y = y0; y < y1; ++y)
      memset(first + static_cast<size_t>(y - y0) * stride, px[0], bytes);
    return FSCRT_ERR_SUCCESS;
  }
  // Builds the top row pixel by pixel; the loop after it copies that row down, starting at y0 + 1
  // because y0 is the source.
  for (size_t x = 0; x < bytes; x += 4)
    memcpy(first + x, px, 4);
  for (int32_t y = y0 + 1; y < y1; ++y)
    memcpy(first + static_cast<size_t>(y - y0) * stride, first, bytes);
  return FSCRT_ERR_SUCCESS;
}

FS_RESULT FSCRT_Renderer_CreateOnBitmap(FSCRT_BITMAP bitmap, FSCRT_RENDERER* renderer) {
  FSKIT_ENTER("FSCRT_Renderer_CreateOnBitmap");
  if (!bitmap || !renderer)
    return FSCRT_ERR_PARAM;
  auto* r = new (std::nothrow) FSKitRenderer;
  if (!r)
    return FSCRT_ERR_OUTOFMEMORY;
  // The renderer holds its own reference, so the caller may release the bitmap first.
  bitmap->ref();
  r->bitmap = bitmap;
  *renderer = r;
  return FSCRT_ERR_SUCCESS;
}

FS_RESULT FSCRT_Renderer_Release(FSCRT_RENDERER renderer) {
  FSKIT_ENTER("FSCRT_Renderer_Release");
  if (!renderer)
    return FSCRT_ERR_PARAM;
  renderer->unref();
  return FSCRT_ERR_SUCCESS;
}

FS_RESULT FSPDF_RenderContext_Create(FSPDF_RENDERCONTEXT* context) {
  FSKIT_ENTER("FSPDF_RenderContext_Create");
  if (!context)
    return FSCRT_ERR_PARAM;
  *context = new (std::nothrow) FSKitRenderContext;
  return *context ? FSCRT_ERR_SUCCESS : FSCRT_ERR_OUTOFMEMORY;
}

FS_RESULT FSPDF_RenderContext_Release(FSPDF_RENDERCONTEXT context) {
  FSKIT_ENTER("FSPDF_RenderContext_Release");
  if (!context)
    return FSCRT_ERR_PARAM;
  context->unref();
  return FSCRT_ERR_SUCCESS;
}

FS_RESULT FSPDF_RenderContext_SetMatrix(FSPDF_RENDERCONTEXT context, const FSCRT_MATRIX* matrix) {
  FSKIT_ENTER("FSPDF_RenderContext_SetMatrix");
  if (!context || !matrix)
    return FSCRT_ERR_PARAM;
  context->matrix = *matrix;
  return FSCRT_ERR_SUCCESS;
}

// Draws nothing itself: it records the job in a progress object, which fskit::runRender later
// takes as its input. The unnamed flags argument is ignored.
FS_RESULT FSPDF_RenderContext_StartPage(FSPDF_RENDERCONTEXT context, FSCRT_RENDERER renderer, FSCRT_PAGE page,
                                        uint32_t, FSCRT_PROGRESS* progress) {
  FSKIT_ENTER("FSPDF_RenderContext_StartPage");
  if (!context || !renderer || !page || !progress)
    return FSCRT_ERR_PARAM;
  *progress = nullptr;
  auto* p = new (std::nothrow) FSKitProgress;
  if (!p)
    return FSCRT_ERR_OUTOFMEMORY;
  p->job = FSKitProgress::Render;
  // Page and renderer are referenced because the caller may release both before the job runs.
  page->ref();
  p->page = page;
  renderer->ref();
  p->renderer = renderer;
  // Copied by value, so a later FSPDF_RenderContext_SetMatrix does not affect a job already
  // started.
  p->matrix = context->matrix;
  *progress = p;
  return FSCRT_ERR_SUCCESS;
}

FS_RESULT fskit::runRender(fz_context* ctx, FSKitProgress* p) {
  FS_RESULT code;
  // The code is read only when no list comes back; on success drawList supplies it.
  fz_display_list* list = p->page->keepList(ctx, &code);
  if (!list)
    return code;
  fz_matrix toPdf;
  {
    // The lock covers just the copy of the matrix, so the document is not held by this function
    // while it draws.
    std::lock_guard<std::recursive_mutex> lock(p->page->document->mutex);
    toPdf = p->page->toPdf;
  }
  // fz_concat applies its left operand first: a point goes through toPdf and then through this
  // matrix.
  const FSCRT_MATRIX& k = p->matrix;
  // The display list is in page space; the kit matrix maps PDF space.
  fz_matrix ctm = fz_concat(toPdf, fz_make_matrix(k.a, k.b, k.c, k.d, k.e, k.f));
  code = drawList(ctx, list, p->renderer->bitmap, ctm);
  fz_drop_display_list(ctx, list);
  return code;
}

// ---- Image files ---------------------------------------------------------------

FS_RESULT FSCRT_ImageFile_Create(FSCRT_FILE file, int32_t imageType, int32_t frameCount,
                                 FSCRT_IMAGEFILE* imageFile) {
  FSKIT_ENTER("FSCRT_ImageFile_Create");
  if (!file || !imageFile || frameCount < 1)
    return FSCRT_ERR_PARAM;
  *imageFile = nullptr;
  if (file->mode != FSKitFile::Write || file->finished)
    return FSCRT_ERR_PARAM;
  if (imageType != FSCRT_IMAGETYPE_BMP && imageType != FSCRT_IMAGETYPE_JPG && imageType != FSCRT_IMAGETYPE_PNG)
    return FSCRT_ERR_UNSUPPORTED;
  // A count below 1 was already a parameter error, while 2 or more is reported as unsupported.
  if (frameCount != 1)
    return FSCRT_ERR_UNSUPPORTED;
  auto* w = new (std::nothrow) FSKitImageFile;
  if (!w)
    return FSCRT_ERR_OUTOFMEMORY;
  file->ref();
  w->file = file;
  w->type = imageType;
  w->frames = frameCount;
  *imageFile = w;
  return FSCRT_ERR_SUCCESS;
}

FS_RESULT FSCRT_ImageFile_AddFrame(FSCRT_IMAGEFILE imageFile, FSCRT_BITMAP bitmap) {
  FSKIT_ENTER("FSCRT_ImageFile_AddFrame");
  if (!imageFile || !bitmap)
    return FSCRT_ERR_PARAM;
  if (imageFile->added >= imageFile->frames)
    return FSCRT_ERR_PARAM;
  fz_context* ctx = threadContext();
  if (!ctx)
    return FSCRT_ERR_NOTINITIALIZED;
  // The image goes to the file's temporary path; whether it counts is decided in
  // FSCRT_ImageFile_Release.
  if (!fskit::writeBitmapFile(ctx, bitmap, imageFile->type, imageFile->file->temp.c_str())) {
    // This flag is not reset here, so a later successful frame still ends in an error on release.
    imageFile->failed = true;
    return FSCRT_ERR_FILE;
  }
  ++imageFile->added;
  return FSCRT_ERR_SUCCESS;
}

FS_RESULT FSCRT_ImageFile_Release(FSCRT_IMAGEFILE imageFile) {
  FSKIT_ENTER("FSCRT_ImageFile_Release");
  if (!imageFile)
    return FSCRT_ERR_PARAM;
  FS_RESULT r = FSCRT_ERR_SUCCESS;
  // Commits the file only when the promised frame was written and no attempt failed. Releasing
  // without adding a frame gives FSCRT_ERR_ERROR.
  if (!imageFile->failed && imageFile->added == imageFile->frames)
    imageFile->file->committed = true;
  else
    r = imageFile->failed ? FSCRT_ERR_FILE : FSCRT_ERR_ERROR;
  // The result is worked out first because this may destroy the object. The handle is given up
  // even when an error is returned, so the caller must not release it again.
  imageFile->unref();
  return r;
}
