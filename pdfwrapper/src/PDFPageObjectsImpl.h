// Page objects and their cursor over kit handles (owned by the page).
#pragma once

#include <memory>

#include "PDFKit.h"
#include "pdfwrapper/PDFPageObjects.h"

namespace FSPDFWrapper {

// Common part of the concrete objects: the handles, the type and the bounds. Virtual inheritance
// keeps a single IPDFPageObject when a concrete class also reaches it through its typed interface,
// so the definitions here serve both sides. The conversions throw unless a derived class overrides
// them.
class PDFPageObject : public virtual IPDFPageObject {
 public:
  PDFPageObject(FSCRT_PAGE page, FSPDF_PAGEOBJECT object, PDFPageObjectType type);
  PDFPageObjectType getType() override { return type_; }
  void getBounds(float& left, float& top, float& right, float& bottom) override;
  void asTextObject(std::shared_ptr<IPDFTextPageObject>& out) override;
  void asPathObject(std::shared_ptr<IPDFPathPageObject>& out) override;
  void asImageObject(std::shared_ptr<IPDFImagePageObject>& out) override;
  void asShadingObject(std::shared_ptr<IPDFShadingPageObject>& out) override;
  void asFormXObject(std::shared_ptr<IPDFFormXPageObject>& out) override;

 protected:
  // Both handles are borrowed and not released here, so an object must not be used after its page
  // is gone. The constructor refuses null for either.
  FSCRT_PAGE page_;
  FSPDF_PAGEOBJECT object_;
  PDFPageObjectType type_;
};

// Must be owned by a shared_ptr, as getObject arranges with make_shared: asTextObject returns
// shared_from_this, which throws std::bad_weak_ptr otherwise. The typed pointer shares ownership
// with the original one. The other concrete classes follow the same pattern.
class PDFTextPageObject : public IPDFTextPageObject,
                          public PDFPageObject,
                          public std::enable_shared_from_this<PDFTextPageObject> {
 public:
  PDFTextPageObject(FSCRT_PAGE page, FSPDF_PAGEOBJECT object) : PDFPageObject(page, object, PDF_OBJECT_TEXT) {}
  void asTextObject(std::shared_ptr<IPDFTextPageObject>& out) override { out = shared_from_this(); }
  std::string getText() override;
  PDFTextState getTextState() override;
};

// Adds only its own conversion; type and bounds come from PDFPageObject.
class PDFPathPageObject : public IPDFPathPageObject,
                          public PDFPageObject,
                          public std::enable_shared_from_this<PDFPathPageObject> {
 public:
  PDFPathPageObject(FSCRT_PAGE page, FSPDF_PAGEOBJECT object) : PDFPageObject(page, object, PDF_OBJECT_PATH) {}
  void asPathObject(std::shared_ptr<IPDFPathPageObject>& out) override { out = shared_from_this(); }
};

// Keeps no image data between calls: each of its queries clones the kit bitmap anew, so repeated
// calls repeat that work.
class PDFImagePageObject : public IPDFImagePageObject,
                           public PDFPageObject,
                           public std::enable_shared_from_this<PDFImagePageObject> {
 public:
  PDFImagePageObject(FSCRT_PAGE page, FSPDF_PAGEOBJECT object) : PDFPageObject(page, object, PDF_OBJECT_IMAGE) {}
  void asImageObject(std::shared_ptr<IPDFImagePageObject>& out) override { out = shared_from_this(); }
  void saveBitmap(const std::string& path, PDFImageType type) override;
  PDFImageType getImageType() override;
  void getImageSize(int32_t& width, int32_t& height) override;
};

class PDFShadingPageObject : public IPDFShadingPageObject,
                             public PDFPageObject,
                             public std::enable_shared_from_this<PDFShadingPageObject> {
 public:
  PDFShadingPageObject(FSCRT_PAGE page, FSPDF_PAGEOBJECT object)
      : PDFPageObject(page, object, PDF_OBJECT_SHADING) {}
  void asShadingObject(std::shared_ptr<IPDFShadingPageObject>& out) override { out = shared_from_this(); }
};

// A container object: getObjects opens a cursor over what it holds, using the same page handle.
class PDFFormXPageObject : public IPDFFormXPageObject,
                           public PDFPageObject,
                           public std::enable_shared_from_this<PDFFormXPageObject> {
 public:
  PDFFormXPageObject(FSCRT_PAGE page, FSPDF_PAGEOBJECT object) : PDFPageObject(page, object, PDF_OBJECT_FORMX) {}
  void asFormXObject(std::shared_ptr<IPDFFormXPageObject>& out) override { out = shared_from_this(); }
  std::shared_ptr<IPDFPageObjectsIter> getObjects() override;
};

// Keeps six independent cursors, one for each kind, so walking the images does not disturb a walk
// over the text. There is no rewind; a fresh walk needs a new iterator, or getObject with an
// index.
class PDFPageObjectsIter : public IPDFPageObjectsIter {
 public:
  PDFPageObjectsIter(FSCRT_PAGE page, FSPDF_PAGEOBJECTS objects);
  int32_t count(PDFPageObjectType kind) override;
  bool hasNext(PDFPageObjectType kind) override;
  void next(PDFPageObjectType kind, std::shared_ptr<IPDFPageObject>& out) override;
  void getObject(PDFPageObjectType kind, int32_t index, std::shared_ptr<IPDFPageObject>& out) override;

 private:
  // Validates the kind and returns it as an array index.
  int kindIndex(PDFPageObjectType kind) const;

  FSCRT_PAGE page_;
  FSPDF_PAGEOBJECTS objects_;
  int32_t counts_[6] = {};
  // Last index returned for each kind; -1 means none yet, so the first next yields index 0.
  int32_t positions_[6] = {-1, -1, -1, -1, -1, -1};
};

}  // namespace FSPDFWrapper
