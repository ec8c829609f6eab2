// PDF pages, library start-up and rendered page images.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdfwrapper/Export.h"
#include "pdfwrapper/PDFError.h"

namespace FSPDFWrapper {

// Declares the page interface and the image a page is rendered into. The caller describes the
// wanted output in PageRenderOptions, gets an image from createRenderedPageImage, passes it to
// render and then reads its pixels or saves it. Text and page objects are reached from the same
// page, through interfaces that are only forward-declared here.
class IPDFTextPage;
class IPDFPageObjectsIter;

FSPDFWRAPPER_API void initializeLibrary();
// Since this is noexcept, a shutdown failure cannot reach the caller as an exception; one that
// escaped would end the process through std::terminate.
FSPDFWRAPPER_API void finalizeLibrary() noexcept;

enum PDFPageBoxType : int32_t {
  PDF_BOX_MEDIA = 0,
  PDF_BOX_CROP = 1,
  PDF_BOX_TRIM = 2,
  PDF_BOX_ART = 3,
  PDF_BOX_BLEED = 4,
};

// Values 0 to 3 count quarter turns, so value times 90 gives the degrees: 3 is 270. The invalid
// value 4 lies outside that rule.
enum PDFPageRotation : int32_t {
  PDF_ROTATION_0 = 0,
  PDF_ROTATION_90 = 1,
  PDF_ROTATION_180 = 2,
  PDF_ROTATION_270 = 3,
  PDF_ROTATION_INVALID = 4,
};

struct PageRenderOptions {
  float scale = 1.0f;
  float clipX = 0.0f;
  float clipY = 0.0f;
  float clipWidth = 0.0f;
  float clipHeight = 0.0f;
  int32_t bitmapFormat = 0;
  int32_t targetWidth = -1;
  int32_t targetHeight = -1;
  // The kit's bitmap fill takes a single argb word instead, in which the entries 10, 20, 30, 255
  // read 0xFF1E140A.
  std::vector<int32_t> background;  // B, G, R, A when it has four entries
};

class FSPDFWRAPPER_API IRenderedPageImage {
 public:
  virtual ~IRenderedPageImage();
  // The pointer carries no length. Kit bitmaps use 4 bytes a pixel, so 100 by 50 pixels take 20000
  // bytes before any row padding.
  virtual uint8_t* getPixels() = 0;
  virtual void setPixels(uint8_t* pixels) = 0;
  virtual int32_t getWidth() = 0;
  virtual int32_t getHeight() = 0;
  virtual void save(PDFError& status, const std::string& path, PDFImageType type) = 0;
};

class FSPDFWRAPPER_API IPDFPage {
 public:
  virtual ~IPDFPage();
  virtual void getSize(float& width, float& height) = 0;
  virtual PDFPageRotation getRotation() = 0;
  virtual void setRotation(PDFPageRotation rotation) = 0;
  virtual void render(PDFError& status, const std::shared_ptr<IRenderedPageImage>& image, int32_t width,
                      int32_t height) = 0;
  virtual void render(PDFError& status, const std::shared_ptr<IRenderedPageImage>& image) = 0;
  virtual void createRenderedPageImage(PDFError& status, const PageRenderOptions& options,
                                       std::shared_ptr<IRenderedPageImage>& image) = 0;
  // Text pages and page objects are those of a parsed page, so parse before asking for either.
  virtual void parse(PDFError& status) = 0;
  virtual void getBox(float& left, float& top, float& right, float& bottom, PDFPageBoxType type) = 0;
  virtual std::shared_ptr<IPDFTextPage> getTextPage() = 0;
  virtual std::shared_ptr<IPDFPageObjectsIter> getPageObjects() = 0;
};

}  // namespace FSPDFWrapper
