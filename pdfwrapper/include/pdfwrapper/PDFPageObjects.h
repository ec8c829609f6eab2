// Page objects of a parsed page: text, path, image, shading and form XObject.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pdfwrapper/Export.h"
#include "pdfwrapper/PDFError.h"

namespace FSPDFWrapper {

// Presents the content of a page as typed objects handed out by an iterator. The caller names a
// kind, receives IPDFPageObject pointers, checks getType and asks for the matching interface
// through one of the conversion methods. A form XObject returns an iterator over its own objects,
// so nested content can be walked by recursion. The kinds share their numbers with the kit's
// FSPDF_PAGEOBJECT values, where 0 is a filter that selects every kind.
enum PDFPageObjectType : int32_t {
  PDF_OBJECT_ALL = 0,
  PDF_OBJECT_TEXT = 1,
  PDF_OBJECT_PATH = 2,
  PDF_OBJECT_IMAGE = 3,
  PDF_OBJECT_SHADING = 4,
  PDF_OBJECT_FORMX = 5,
};

FSPDFWRAPPER_API PDFPageObjectType pageObjectTypeFromInt(int32_t value);

// Leaves out the font pointer and text matrix of the kit's FSPDF_TEXTSTATE, so a copy depends on
// no kit handle. The fields have no default values and are indeterminate until set.
struct PDFTextState {
  float fontSize;
  float charSpace;
  float wordSpace;
  float horzScale;
  float textRise;
  int32_t textMode;
};

// Needed ahead of the base class, because its conversion methods name interfaces that themselves
// derive from it.
class IPDFTextPageObject;
class IPDFPathPageObject;
class IPDFImagePageObject;
class IPDFShadingPageObject;
class IPDFFormXPageObject;
class IPDFPageObjectsIter;

class FSPDFWRAPPER_API IPDFPageObject {
 public:
  virtual ~IPDFPageObject();
  virtual PDFPageObjectType getType() = 0;
  virtual void getBounds(float& left, float& top, float& right, float& bottom) = 0;
  // C++ does not allow a static_cast down from a virtual base, so these methods offer a way to the
  // derived interfaces without a dynamic_cast in the caller.
  virtual void asTextObject(std::shared_ptr<IPDFTextPageObject>& out) = 0;
  virtual void asPathObject(std::shared_ptr<IPDFPathPageObject>& out) = 0;
  virtual void asImageObject(std::shared_ptr<IPDFImagePageObject>& out) = 0;
  virtual void asShadingObject(std::shared_ptr<IPDFShadingPageObject>& out) = 0;
  virtual void asFormXObject(std::shared_ptr<IPDFFormXPageObject>& out) = 0;
};

// With virtual inheritance, a class that implements several of these interfaces still holds one
// IPDFPageObject, and converting it to the base stays unambiguous.
class FSPDFWRAPPER_API IPDFTextPageObject : public virtual IPDFPageObject {
 public:
  virtual std::string getText() = 0;
  virtual PDFTextState getTextState() = 0;
};

// Adds no methods, so type and bounds are all that can be read from a path object.
class FSPDFWRAPPER_API IPDFPathPageObject : public virtual IPDFPageObject {};

class FSPDFWRAPPER_API IPDFShadingPageObject : public virtual IPDFPageObject {};

class FSPDFWRAPPER_API IPDFImagePageObject : public virtual IPDFPageObject {
 public:
  virtual void saveBitmap(const std::string& path, PDFImageType type) = 0;
  virtual PDFImageType getImageType() = 0;
  virtual void getImageSize(int32_t& width, int32_t& height) = 0;
};

class FSPDFWRAPPER_API IPDFFormXPageObject : public virtual IPDFPageObject {
 public:
  // In the kit, a form's objects belong to the page, so the page has to outlive their use.
  virtual std::shared_ptr<IPDFPageObjectsIter> getObjects() = 0;
};

class FSPDFWRAPPER_API IPDFPageObjectsIter {
 public:
  virtual ~IPDFPageObjectsIter();
  virtual int32_t count(PDFPageObjectType kind) = 0;
  // The kind is an argument of each call, not a property of the iterator, so pass the same one
  // here and to next.
  virtual bool hasNext(PDFPageObjectType kind) = 0;
  virtual void next(PDFPageObjectType kind, std::shared_ptr<IPDFPageObject>& out) = 0;
  virtual void getObject(PDFPageObjectType kind, int32_t index, std::shared_ptr<IPDFPageObject>& out) = 0;
};

}  // namespace FSPDFWrapper
