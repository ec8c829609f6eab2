/*
 * Walks the objects on a page or inside a form and wraps each kit handle in the class for its
 * type. The cursor reads the counts when it is built; next moves one kind's position forward and
 * lets getObject fetch the handle and choose the class. Callers get a typed interface from the
 * result through the as...Object methods. Image queries work on a temporary clone of the bitmap
 * that is released before they return. Kit failures throw.
 */
#include "PDFPageObjectsImpl.h"

#include <cstring>

namespace FSPDFWrapper {

IPDFPageObject::~IPDFPageObject() = default;
IPDFPageObjectsIter::~IPDFPageObjectsIter() = default;

// The range is checked before the cast, so an unknown number throws instead of becoming an invalid
// enum value.
PDFPageObjectType pageObjectTypeFromInt(int32_t value) {
  throwIfFalse(value >= 0 && value <= 5, "Unable to get PDFPageObjectType for the given integer value");
  return static_cast<PDFPageObjectType>(value);
}

// ---- Cursor ----------------------------------------------------------------------

PDFPageObjectsIter::PDFPageObjectsIter(FSCRT_PAGE page, FSPDF_PAGEOBJECTS objects) : page_(page), objects_(objects) {
  // Counts are taken once for each of the six kinds, and hasNext relies on them without asking the
  // kit again. A negative count is stored as 0, so that kind looks empty.
  for (int kind = 0; kind < 6; ++kind) {
    int32_t n = 0;
    throwIfFoxitError(FSPDF_PageObjects_CountObjects(page_, objects_, kind, &n), "Unable to get pdf object count");
    counts_[kind] = n < 0 ? 0 : n;
  }
}

// Keeps a kind outside 0 to 5 from indexing past the six-element arrays.
int PDFPageObjectsIter::kindIndex(PDFPageObjectType kind) const {
  throwIfFalse(kind >= 0 && kind <= 5, "Failed to get number of FSPDF_PAGEOBJECT object");
  return static_cast<int>(kind);
}

int32_t PDFPageObjectsIter::count(PDFPageObjectType kind) { return counts_[kindIndex(kind)]; }

bool PDFPageObjectsIter::hasNext(PDFPageObjectType kind) {
  int k = kindIndex(kind);
  // The position is the last index handed out, -1 at first. With three objects it goes 0, 1, 2,
  // and then 2 + 1 < 3 fails.
  return positions_[k] + 1 < counts_[k];
}

void PDFPageObjectsIter::next(PDFPageObjectType kind, std::shared_ptr<IPDFPageObject>& out) {
  if (!hasNext(kind)) {
    out.reset();
    return;
  }
  int k = kindIndex(kind);
  // The cursor moves before the fetch, so if getObject throws, the following call goes on to the
  // next object.
  ++positions_[k];
  getObject(kind, positions_[k], out);
}

// Random access that leaves the cursors alone. The index goes to the kit unchecked, and out stays
// empty if anything here throws.
void PDFPageObjectsIter::getObject(PDFPageObjectType kind, int32_t index, std::shared_ptr<IPDFPageObject>& out) {
  out.reset();
  FSPDF_PAGEOBJECT object = nullptr;
  throwIfFoxitError(FSPDF_PageObjects_GetObject(page_, objects_, kind, index, &object), "Unable to get a page object");
  throwIfFalse(object != nullptr, "FSPDF_PageObjects_GetObject failed to set FSPDF_PAGEOBJECT object");
  int32_t actual = kind;
  // A request for all kinds does not tell what this object is, so the kit is asked; otherwise the
  // requested kind is taken as the type.
  if (kind == PDF_OBJECT_ALL)
    throwIfFoxitError(FSPDF_PageObject_GetType(page_, object, &actual), "Unable to get a page object type");
  switch (actual) {
    case PDF_OBJECT_TEXT:
      out = std::make_shared<PDFTextPageObject>(page_, object);
      break;
    case PDF_OBJECT_PATH:
      out = std::make_shared<PDFPathPageObject>(page_, object);
      break;
    case PDF_OBJECT_IMAGE:
      out = std::make_shared<PDFImagePageObject>(page_, object);
      break;
    case PDF_OBJECT_SHADING:
      out = std::make_shared<PDFShadingPageObject>(page_, object);
      break;
    case PDF_OBJECT_FORMX:
      out = std::make_shared<PDFFormXPageObject>(page_, object);
      break;
    default:
      throwIfFalse(false, "Invalid page object type");
  }
}

// ---- Objects ---------------------------------------------------------------------

PDFPageObject::PDFPageObject(FSCRT_PAGE page, FSPDF_PAGEOBJECT object, PDFPageObjectType type)
    : page_(page), object_(object), type_(type) {
  throwIfFalse(page != nullptr, "invalid page object");
  throwIfFalse(object != nullptr, "invalid page object");
}

void PDFPageObject::getBounds(float& left, float& top, float& right, float& bottom) {
  FSCRT_RECTF r{};
  throwIfFoxitError(FSPDF_PageObject_GetRect(page_, object_, &r), "Unable to get bounds for the given page object");
  left = r.left;
  top = r.top;
  right = r.right;
  bottom = r.bottom;
}

// The base versions of the as...Object methods throw and leave the argument untouched; each
// concrete class overrides the one that matches its type.
void PDFPageObject::asTextObject(std::shared_ptr<IPDFTextPageObject>&) {
  throwIfFalse(false, "Unable to get text page object");
}
void PDFPageObject::asPathObject(std::shared_ptr<IPDFPathPageObject>&) {
  throwIfFalse(false, "Unable to get path page object");
}
void PDFPageObject::asImageObject(std::shared_ptr<IPDFImagePageObject>&) {
  throwIfFalse(false, "Unable to get image page object");
}
void PDFPageObject::asShadingObject(std::shared_ptr<IPDFShadingPageObject>&) {
  throwIfFalse(false, "Unable to get shading page object");
}
void PDFPageObject::asFormXObject(std::shared_ptr<IPDFFormXPageObject>&) {
  throwIfFalse(false, "Unable to get formX page object");
}

std::string PDFTextPageObject::getText() {
  FSCRT_BSTR str{};
  FSCRT_BStr_Init(&str);
  throwIfFoxitError(FSPDF_TextObject_GetUnicodeString(page_, object_, &str), "Unable to get content from object");
  if (!str.str || str.len == 0)
    return std::string();
  // The length is an upper bound: strnlen stops at the first NUL, so four bytes holding "abc" and
  // a terminator give "abc".
  std::string text(str.str, strnlen(str.str, str.len));
  throwIfFoxitError(FSCRT_BStr_Clear(&str), "FSCRT_BStr_Clear");
  return text;
}

PDFTextState PDFTextPageObject::getTextState() {
  FSPDF_TEXTSTATE s{};
  throwIfFoxitError(FSPDF_TextObject_GetTextState(page_, object_, &s),
                    "Unable to get object state for the given page object");
  // Filled by position, so the order here must match the fields of PDFTextState.
  return PDFTextState{s.fontSize, s.charSpace, s.wordSpace, s.horzScale, s.textRise, s.textMode};
}

void PDFImagePageObject::saveBitmap(const std::string& path, PDFImageType type) {
  FSCRT_BITMAP bitmap = nullptr;
  throwIfFoxitError(FSPDF_ImageObject_CloneBitmap(page_, object_, &bitmap),
                    "Unable to get bitmap for the given image object");
  bool written = false;
  // The clone belongs to this method, so it is released on the throwing path as well.
  try {
    written = saveBitmapToFile(path, type, bitmap);
  } catch (...) {
    FSCRT_Bitmap_Release(bitmap);
    throw;
  }
  FS_RESULT released = FSCRT_Bitmap_Release(bitmap);
  // The bitmap is already gone, so both checks may throw. A failed write is reported ahead of a
  // failed release.
  throwIfFalse(written, "Unable to save bitmap image");
  throwIfFoxitError(released, "Unable to release bitmap for the given image object");
}

PDFImageType PDFImagePageObject::getImageType() {
  FSCRT_BITMAP bitmap = nullptr;
  throwIfFoxitError(FSPDF_ImageObject_CloneBitmap(page_, object_, &bitmap),
                    "Unable to get bitmap for the given image object");
  int32_t value = 0;
  // The result is kept and checked after the release, so that a failed query does not leak the
  // clone.
  FS_RESULT queried = FSCRT_Bitmap_GetImageType(bitmap, &value);
  throwIfFoxitError(FSCRT_Bitmap_Release(bitmap), "Unable to release bitmap for the given image object");
  throwIfFoxitError(queried, "Unable to get type for the given image object");
  return imageTypeFromInt(value);
}

void PDFImagePageObject::getImageSize(int32_t& width, int32_t& height) {
  // Callers see -1 by -1 if cloning fails.
  width = -1;
  height = -1;
  FSCRT_BITMAP bitmap = nullptr;
  throwIfFoxitError(FSPDF_ImageObject_CloneBitmap(page_, object_, &bitmap),
                    "Unable to get bitmap for the given image object");
  FS_RESULT sized = FSCRT_Bitmap_GetSize(bitmap, &width, &height);
  throwIfFoxitError(FSCRT_Bitmap_Release(bitmap), "Unable to release bitmap for the given image object");
  throwIfFoxitError(sized, "Unable to get size for the given image object");
}

// Gives a new cursor over the form's own objects, with counts and positions separate from the
// page's. A form found inside can be opened the same way.
std::shared_ptr<IPDFPageObjectsIter> PDFFormXPageObject::getObjects() {
  FSPDF_PAGEOBJECTS objects = nullptr;
  throwIfFoxitError(FSPDF_FormXObject_GetObjects(page_, object_, &objects),
                    "Unable to get Objects from FormX object using FSPDF_FormXObject_GetObjects");
  return std::make_shared<PDFPageObjectsIter>(page_, objects);
}

}  // namespace FSPDFWrapper
