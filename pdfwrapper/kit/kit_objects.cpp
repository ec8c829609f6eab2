// Page objects of the PDF kit: MuPDF has no page-object model, so a recording
// device replays the page's display list and keeps one object per drawing
// call (text, path, image, shading). Form XObjects never reach a device:
// their contents are counted under their own kinds.
#include "kit_internal.h"

#include <cmath>
#include <cstring>
#include <new>

using fskit::threadContext;

namespace {

struct Recorder {
  FSKitPageObjects* out = nullptr;
  fz_matrix toPdf{};
  std::vector<fz_rect> clips;
  const void* lastShape = nullptr;  // the text of the last object
  bool lastWasFill = false;         // the last object was a filled path ...
  fz_rect lastFill{};               // ... with this outline
  int hidden = 0;                   // inside a soft mask or a tile
  bool failed = false;
};

struct RecordingDevice {
  fz_device super;
  Recorder* rec;
};

Recorder* rec(fz_device* dev) { return reinterpret_cast<RecordingDevice*>(dev)->rec; }

fz_rect currentClip(const Recorder* r) { return r->clips.empty() ? fz_infinite_rect : r->clips.back(); }

// Adds an object; never throws.
FSKitPageObject* add(Recorder* r, int32_t kind, fz_rect bounds, const void* shape) noexcept {
  if (r->failed)
    return nullptr;
  try {
    auto* o = new FSKitPageObject;
    o->owner = r->out;
    o->kind = kind;
    o->rect = fskit::toKitRect(bounds, r->toPdf);
    try {
      r->out->all.push_back(o);
    } catch (...) {
      delete o;
      throw;
    }
    r->out->byKind[kind].push_back(o);
    r->lastShape = shape;
    r->lastWasFill = false;
    return o;
  } catch (...) {
    r->failed = true;
    return nullptr;
  }
}

void addText(fz_device* dev, const fz_text* text, fz_rect bounds, int mode) noexcept {
  Recorder* r = rec(dev);
  if (r->hidden)
    return;
  FSKitPageObject* o = add(r, FSPDF_PAGEOBJECT_TEXT, bounds, text);
  if (!o)
    return;
  try {
    o->state.textMode = mode;
    o->state.charSpace = 0;
    o->state.wordSpace = 0;
    o->state.horzScale = 100;
    o->state.textRise = 0;
    bool first = true;
    for (const fz_text_span* span = text->head; span; span = span->next) {
      if (first) {
        fz_matrix t = span->trm;
        float size = std::sqrt(t.c * t.c + t.d * t.d);
        o->state.font = span->font;
        o->state.fontSize = size;
        if (size > 0) {
          o->state.textMatrix[0] = t.a / size;
          o->state.textMatrix[1] = t.b / size;
          o->state.textMatrix[2] = t.c / size;
          o->state.textMatrix[3] = t.d / size;
        }
        first = false;
      }
      for (int i = 0; i < span->len; ++i)
        if (span->items[i].ucs >= 0)
          fskit::appendUtf8(o->text, span->items[i].ucs);
    }
  } catch (...) {
    r->failed = true;
  }
}

void pushClip(fz_device* dev, fz_rect area) noexcept {
  Recorder* r = rec(dev);
  try {
    r->clips.push_back(fz_intersect_rect(area, currentClip(r)));
  } catch (...) {
    r->failed = true;
  }
}

void checkFailed(fz_context* ctx, fz_device* dev) {
  if (rec(dev)->failed)
    fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory recording page objects");
}

// Each callback makes its MuPDF calls first (they may longjmp) and then hands
// plain values to the noexcept recorders above.
void recFillPath(fz_context* ctx, fz_device* dev, const fz_path* path, int, fz_matrix ctm, fz_colorspace*,
                 const float*, float, fz_color_params) {
  fz_rect b = fz_bound_path(ctx, path, nullptr, ctm);
  Recorder* r = rec(dev);
  if (!r->hidden && add(r, FSPDF_PAGEOBJECT_PATH, b, path)) {
    r->lastWasFill = true;
    r->lastFill = b;
  }
  checkFailed(ctx, dev);
}

void recStrokePath(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                   fz_matrix ctm, fz_colorspace*, const float*, float, fz_color_params) {
  Recorder* r = rec(dev);
  if (r->hidden)
    return;
  fz_rect outline = fz_bound_path(ctx, path, nullptr, ctm);
  if (r->lastWasFill && memcmp(&outline, &r->lastFill, sizeof(outline)) == 0) {
    r->lastWasFill = false;  // fill and stroke of one path: one object
    return;
  }
  // The outline widened by half the line width.
  float half = (stroke ? stroke->linewidth : 1.0f) * 0.5f * fz_matrix_expansion(ctm);
  fz_rect b = fz_expand_rect(outline, half);
  add(r, FSPDF_PAGEOBJECT_PATH, b, path);
  checkFailed(ctx, dev);
}

void recClipStrokePath(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                       fz_matrix ctm, fz_rect) {
  fz_rect b = fz_bound_path(ctx, path, stroke, ctm);
  pushClip(dev, b);
  checkFailed(ctx, dev);
}

void recClipPath(fz_context* ctx, fz_device* dev, const fz_path* path, int, fz_matrix ctm, fz_rect scissor) {
  recClipStrokePath(ctx, dev, path, nullptr, ctm, scissor);
}

// The text just recorded is also stroked or clipped: its mode grows by ADD.
void updateMode(fz_device* dev, int add) {
  Recorder* r = rec(dev);
  if (!r->out->byKind[FSPDF_PAGEOBJECT_TEXT].empty())
    r->out->byKind[FSPDF_PAGEOBJECT_TEXT].back()->state.textMode += add;
}

void recFillText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace*,
                 const float*, float, fz_color_params) {
  fz_rect b = fz_bound_text(ctx, text, nullptr, ctm);
  addText(dev, text, b, 0);
  checkFailed(ctx, dev);
}

void recStrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                   fz_matrix ctm, fz_colorspace*, const float*, float, fz_color_params) {
  Recorder* r = rec(dev);
  if (r->hidden)
    return;
  if (r->lastShape == text) {
    updateMode(dev, 2);  // fill then stroke: mode 2
    return;
  }
  fz_rect b = fz_bound_text(ctx, text, stroke, ctm);
  addText(dev, text, b, 1);
  checkFailed(ctx, dev);
}

void recClipStrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                       fz_matrix ctm, fz_rect) {
  fz_rect b = fz_bound_text(ctx, text, stroke, ctm);
  Recorder* r = rec(dev);
  if (!r->hidden) {
    if (r->lastShape == text)
      updateMode(dev, 4);
    else
      addText(dev, text, b, 7);
  }
  pushClip(dev, b);
  checkFailed(ctx, dev);
}

void recClipText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect scissor) {
  recClipStrokeText(ctx, dev, text, nullptr, ctm, scissor);
}

void recIgnoreText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
  fz_rect b = fz_bound_text(ctx, text, nullptr, ctm);
  addText(dev, text, b, 3);  // invisible text
  checkFailed(ctx, dev);
}

void recFillShade(fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix ctm, float, fz_color_params) {
  fz_rect b = fz_bound_shade(ctx, shade, ctm);
  Recorder* r = rec(dev);
  if (!r->hidden)
    add(r, FSPDF_PAGEOBJECT_SHADING, fz_intersect_rect(b, currentClip(r)), shade);
  checkFailed(ctx, dev);
}

void addImage(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm) {
  Recorder* r = rec(dev);
  if (r->hidden)
    return;
  fz_rect b = fz_transform_rect(fz_unit_rect, ctm);
  FSKitPageObject* o = add(r, FSPDF_PAGEOBJECT_IMAGE, b, image);
  if (o)
    o->image = fz_keep_image(ctx, image);
  checkFailed(ctx, dev);
}

void recFillImage(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, float, fz_color_params) {
  addImage(ctx, dev, image, ctm);
}

void recFillImageMask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_colorspace*,
                      const float*, float, fz_color_params) {
  addImage(ctx, dev, image, ctm);
}

void recClipImageMask(fz_context* ctx, fz_device* dev, fz_image*, fz_matrix ctm, fz_rect) {
  pushClip(dev, fz_transform_rect(fz_unit_rect, ctm));
  checkFailed(ctx, dev);
}

void recPopClip(fz_context*, fz_device* dev) {
  Recorder* r = rec(dev);
  if (!r->clips.empty())
    r->clips.pop_back();
}

void recBeginMask(fz_context*, fz_device* dev, fz_rect, int, fz_colorspace*, const float*, fz_color_params) {
  ++rec(dev)->hidden;
}

void recEndMask(fz_context* ctx, fz_device* dev) {
  Recorder* r = rec(dev);
  if (r->hidden > 0)
    --r->hidden;
  pushClip(dev, currentClip(r));  // removed again by pop_clip
  checkFailed(ctx, dev);
}

int recBeginTile(fz_context*, fz_device* dev, fz_rect, fz_rect, float, float, fz_matrix, int) {
  ++rec(dev)->hidden;
  return 0;
}

void recEndTile(fz_context*, fz_device* dev) {
  Recorder* r = rec(dev);
  if (r->hidden > 0)
    --r->hidden;
}

FS_RESULT record(fz_context* ctx, fz_display_list* list, Recorder* r) {
  fz_device* dev = nullptr;
  FS_RESULT code = FSCRT_ERR_SUCCESS;
  fz_var(dev);
  fz_var(code);
  fz_try(ctx) {
    dev = fz_new_device_of_size(ctx, sizeof(RecordingDevice));
    reinterpret_cast<RecordingDevice*>(dev)->rec = r;
    dev->fill_path = recFillPath;
    dev->stroke_path = recStrokePath;
    dev->clip_path = recClipPath;
    dev->clip_stroke_path = recClipStrokePath;
    dev->fill_text = recFillText;
    dev->stroke_text = recStrokeText;
    dev->clip_text = recClipText;
    dev->clip_stroke_text = recClipStrokeText;
    dev->ignore_text = recIgnoreText;
    dev->fill_shade = recFillShade;
    dev->fill_image = recFillImage;
    dev->fill_image_mask = recFillImageMask;
    dev->clip_image_mask = recClipImageMask;
    dev->pop_clip = recPopClip;
    dev->begin_mask = recBeginMask;
    dev->end_mask = recEndMask;
    dev->begin_tile = recBeginTile;
    dev->end_tile = recEndTile;
    fz_run_display_list(ctx, list, dev, fz_identity, fz_infinite_rect, nullptr);
    fz_close_device(ctx, dev);
  }
  fz_always(ctx) fz_drop_device(ctx, dev);
  fz_catch(ctx) code = fskit::caughtCode(ctx);
  return code;
}

// The objects of KIND in OBJECTS of PAGE (all of them for FSPDF_PAGEOBJECT_ALL);
// null for a bad kind or objects of another page.
const std::vector<FSKitPageObject*>* objectsOfKind(FSCRT_PAGE page, FSPDF_PAGEOBJECTS objects, int32_t kind) {
  if (!page || !objects || objects->page != page || kind < FSPDF_PAGEOBJECT_ALL ||
      kind > FSPDF_PAGEOBJECT_FORMXOBJECT)
    return nullptr;
  return kind == FSPDF_PAGEOBJECT_ALL ? &objects->all : &objects->byKind[kind];
}

// An object of PAGE, of KIND unless KIND is FSPDF_PAGEOBJECT_ALL.
bool validObject(FSCRT_PAGE page, FSPDF_PAGEOBJECT object, int32_t kind = FSPDF_PAGEOBJECT_ALL) {
  return page && object && object->owner && object->owner->page == page &&
         (kind == FSPDF_PAGEOBJECT_ALL || object->kind == kind);
}

// Copies FIELD of a valid OBJECT of KIND to OUT.
template <class T>
FS_RESULT readField(FSCRT_PAGE page, FSPDF_PAGEOBJECT object, int32_t kind, T FSKitPageObject::*field, T* out) {
  if (!validObject(page, object, kind) || !out)
    return FSCRT_ERR_PARAM;
  *out = object->*field;
  return FSCRT_ERR_SUCCESS;
}

FS_RESULT imageToBitmap(fz_context* ctx, fz_image* image, FSKitBitmap* bmp) {
  fz_pixmap* pix = nullptr;
  fz_pixmap* bgr = nullptr;
  FS_RESULT code = FSCRT_ERR_SUCCESS;
  fz_var(pix);
  fz_var(bgr);
  fz_var(code);
  fz_try(ctx) {
    pix = fz_get_pixmap_from_image(ctx, image, nullptr, nullptr, nullptr, nullptr);
    if (pix->w > FSCRT_BITMAP_MAXSIDE || pix->h > FSCRT_BITMAP_MAXSIDE) {
      code = FSCRT_ERR_UNSUPPORTED;
    } else {
      // An image mask (no colour space) is alpha only: black where it paints.
      if (pix->colorspace)
        bgr = fz_convert_pixmap(ctx, pix, fz_device_bgr(ctx), nullptr, nullptr, fz_default_color_params, 1);
      const fz_pixmap* src = bgr ? bgr : pix;
      const size_t width = static_cast<size_t>(src->w);
      size_t bytes = width * 4 * static_cast<size_t>(src->h);
      bmp->data = static_cast<uint8_t*>(malloc(bytes ? bytes : 1));
      if (!bmp->data)
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
      bmp->owned = true;
      bmp->width = src->w;
      bmp->height = src->h;
      bmp->stride = src->w * 4;
      for (int y = 0; y < src->h; ++y) {
        const unsigned char* s = src->samples + static_cast<size_t>(y) * src->stride;
        uint8_t* d = bmp->data + static_cast<size_t>(y) * static_cast<size_t>(bmp->stride);
        if (!bgr) {
          for (size_t x = 0; x < width; ++x, d += 4) {
            d[0] = d[1] = d[2] = 0;
            d[3] = s[x * static_cast<size_t>(src->n)];
          }
        } else if (src->alpha) {
          memcpy(d, s, width * 4);
        } else {
          for (size_t x = 0; x < width; ++x, d += 4, s += 3) {
            memcpy(d, s, 3);
            d[3] = 255;
          }
        }
      }
    }
  }
  fz_always(ctx) {
    fz_drop_pixmap(ctx, pix);
    fz_drop_pixmap(ctx, bgr);
  }
  fz_catch(ctx) code = fskit::caughtCode(ctx);
  return code;
}

int32_t imageFileType(fz_context* ctx, fz_image* image) {
  fz_compressed_buffer* cb = fz_compressed_image_buffer(ctx, image);
  if (!cb)
    return FSCRT_IMAGETYPE_UNKNOWN;
  switch (cb->params.type) {
    case FZ_IMAGE_BMP:
      return FSCRT_IMAGETYPE_BMP;
    case FZ_IMAGE_JPEG:
      return FSCRT_IMAGETYPE_JPG;
    case FZ_IMAGE_PNG:
      return FSCRT_IMAGETYPE_PNG;
    case FZ_IMAGE_GIF:
      return FSCRT_IMAGETYPE_GIF;
    case FZ_IMAGE_TIFF:
      return FSCRT_IMAGETYPE_TIFF;
    case FZ_IMAGE_JPX:
      return FSCRT_IMAGETYPE_JPX;
    default:
      return FSCRT_IMAGETYPE_UNKNOWN;
  }
}

}  // namespace

FSKitPageObjects::~FSKitPageObjects() {
  fz_context* ctx = threadContext();
  for (FSKitPageObject* o : all) {
    if (o->image && ctx)
      fz_drop_image(ctx, o->image);
    delete o;
  }
}

FS_RESULT FSPDF_Page_GetPageObjects(FSCRT_PAGE page, FSPDF_PAGEOBJECTS* objects) {
  FSKIT_ENTER("FSPDF_Page_GetPageObjects");
  if (!page || !objects)
    return FSCRT_ERR_PARAM;
  *objects = nullptr;
  fz_context* ctx = threadContext();
  if (!ctx)
    return FSCRT_ERR_NOTINITIALIZED;
  std::lock_guard<std::mutex> lock(page->objectsMutex);
  if (page->objects) {
    *objects = page->objects;
    return FSCRT_ERR_SUCCESS;
  }
  FS_RESULT code;
  fz_display_list* list = page->keepList(ctx, &code);
  if (!list)
    return code;
  auto* objs = new (std::nothrow) FSKitPageObjects;
  Recorder* r = new (std::nothrow) Recorder;
  if (!objs || !r) {
    if (objs)
      objs->unref();
    delete r;
    fz_drop_display_list(ctx, list);
    return FSCRT_ERR_OUTOFMEMORY;
  }
  objs->page = page;
  r->out = objs;
  {
    std::lock_guard<std::recursive_mutex> docLock(page->document->mutex);
    r->toPdf = page->toPdf;
  }
  code = record(ctx, list, r);
  delete r;
  fz_drop_display_list(ctx, list);
  if (code != FSCRT_ERR_SUCCESS) {
    objs->unref();
    return code;
  }
  page->objects = objs;
  *objects = objs;
  return FSCRT_ERR_SUCCESS;
}

FS_RESULT FSPDF_PageObjects_CountObjects(FSCRT_PAGE page, FSPDF_PAGEOBJECTS objects, int32_t kind,
                                         int32_t* count) {
  FSKIT_ENTER("FSPDF_PageObjects_CountObjects");
  const auto* list = objectsOfKind(page, objects, kind);
  if (!list || !count)
    return FSCRT_ERR_PARAM;
  *count = static_cast<int32_t>(list->size());
  return FSCRT_ERR_SUCCESS;
}

FS_RESULT FSPDF_PageObjects_GetObject(FSCRT_PAGE page, FSPDF_PAGEOBJECTS objects, int32_t kind, int32_t index,
                                      FSPDF_PAGEOBJECT* object) {
  FSKIT_ENTER("FSPDF_PageObjects_GetObject");
  const auto* list = objectsOfKind(page, objects, kind);
  if (!list || !object)
    return FSCRT_ERR_PARAM;
  *object = nullptr;
  if (index < 0 || static_cast<size_t>(index) >= list->size())
    return FSCRT_ERR_NOTFOUND;
  *object = (*list)[static_cast<size_t>(index)];
  return FSCRT_ERR_SUCCESS;
}

FS_RESULT FSPDF_PageObject_GetType(FSCRT_PAGE page, FSPDF_PAGEOBJECT object, int32_t* kind) {
  FSKIT_ENTER("FSPDF_PageObject_GetType");
  return readField(page, object, FSPDF_PAGEOBJECT_ALL, &FSKitPageObject::kind, kind);
}

FS_RESULT FSPDF_PageObject_GetRect(FSCRT_PAGE page, FSPDF_PAGEOBJECT object, FSCRT_RECTF* rect) {
  FSKIT_ENTER("FSPDF_PageObject_GetRect");
  return readField(page, object, FSPDF_PAGEOBJECT_ALL, &FSKitPageObject::rect, rect);
}

FS_RESULT FSPDF_TextObject_GetUnicodeString(FSCRT_PAGE page, FSPDF_PAGEOBJECT object, FSCRT_BSTR* text) {
  FSKIT_ENTER("FSPDF_TextObject_GetUnicodeString");
  if (!validObject(page, object, FSPDF_PAGEOBJECT_TEXT) || !text)
    return FSCRT_ERR_PARAM;
  if (object->text.empty()) {
    FSCRT_BStr_Clear(text);
    return FSCRT_ERR_SUCCESS;
  }
  return FSCRT_BStr_Set(text, object->text.data(), static_cast<uint32_t>(object->text.size()));
}

FS_RESULT FSPDF_TextObject_GetTextState(FSCRT_PAGE page, FSPDF_PAGEOBJECT object, FSPDF_TEXTSTATE* state) {
  FSKIT_ENTER("FSPDF_TextObject_GetTextState");
  return readField(page, object, FSPDF_PAGEOBJECT_TEXT, &FSKitPageObject::state, state);
}

FS_RESULT FSPDF_ImageObject_CloneBitmap(FSCRT_PAGE page, FSPDF_PAGEOBJECT object, FSCRT_BITMAP* bitmap) {
  FSKIT_ENTER("FSPDF_ImageObject_CloneBitmap");
  if (!validObject(page, object, FSPDF_PAGEOBJECT_IMAGE) || !bitmap || !object->image)
    return FSCRT_ERR_PARAM;
  *bitmap = nullptr;
  fz_context* ctx = threadContext();
  if (!ctx)
    return FSCRT_ERR_NOTINITIALIZED;
  auto* b = new (std::nothrow) FSKitBitmap;
  if (!b)
    return FSCRT_ERR_OUTOFMEMORY;
  FS_RESULT code;
  {
    std::lock_guard<std::recursive_mutex> lock(page->document->mutex);
    code = imageToBitmap(ctx, object->image, b);
    b->imageType = imageFileType(ctx, object->image);
  }
  if (code != FSCRT_ERR_SUCCESS) {
    b->unref();
    return code;
  }
  *bitmap = b;
  return FSCRT_ERR_SUCCESS;
}

FS_RESULT FSPDF_FormXObject_GetObjects(FSCRT_PAGE page, FSPDF_PAGEOBJECT object, FSPDF_PAGEOBJECTS* objects) {
  FSKIT_ENTER("FSPDF_FormXObject_GetObjects");
  if (!validObject(page, object) || !objects)
    return FSCRT_ERR_PARAM;
  *objects = nullptr;
  // No object is ever of the form kind: forms are flattened into their contents.
  return FSCRT_ERR_NOTFOUND;
}
