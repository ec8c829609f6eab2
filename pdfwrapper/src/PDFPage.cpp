/*
 * Starts and stops the kit library and implements a page over one kit page handle. Text, page
 * objects and rendering need parsed content, so getTextPage, getPageObjects and renderAt call
 * parse first; once it has succeeded, later calls return at once. To draw, createRenderedPageImage
 * works out the bitmap size, then render fills that image through renderAt and must be given a
 * matching base size. Rotation, parsing and text page creation each have their own lock.
 */
#include "PDFPageImpl.h"

#include <mutex>
#include <typeinfo>
#include <utility>

#include "PDFDocumentImpl.h"
#include "PDFPageObjectsImpl.h"
#include "PDFTextPageImpl.h"
#include "RenderedPageImageImpl.h"

namespace FSPDFWrapper {

IPDFPage::~IPDFPage() = default;

namespace {
// Conversion and the renderer open documents on different threads.
std::mutex g_libraryMutex;
// Read and written with g_libraryMutex held.
bool g_initialised = false;

// The caller holds g_libraryMutex, which is not recursive, so this must not lock it again. The
// module goes before the manager, the reverse of start-up.
void finalizeLocked() noexcept {
  FSCRT_PDFModule_Finalize();
  FSCRT_Library_DestroyDefaultMgr();
  g_initialised = false;
}
}  // namespace

void initializeLibrary() {
  std::lock_guard<std::mutex> lock(g_libraryMutex);
  if (g_initialised)
    return;
  throwIfFoxitError(FSCRT_Library_CreateDefaultMgr(), "FSCRT_Library_CreateDefaultMgr");
  // A failed module start takes the manager down too, so a later call can start over.
  try {
    throwIfFoxitError(FSCRT_PDFModule_Initialize(), "FSCRT_PDFModule_Initialize");
  } catch (...) {
    finalizeLocked();
    throw;
  }
  g_initialised = true;
}

void finalizeLibrary() noexcept {
  std::lock_guard<std::mutex> lock(g_libraryMutex);
  finalizeLocked();
}

PDFPage::PDFPage(FSCRT_PAGE page) : PDFPage(page, nullptr) {}

// When the size query throws, the destructor does not run, so the page handle stays with the
// caller.
PDFPage::PDFPage(FSCRT_PAGE page, std::shared_ptr<PDFPageWrapper> wrapper)
    : wrapper_(std::move(wrapper)), page_(page) {
  throwIfFoxitError(FSPDF_Page_GetSize(page_, &width_, &height_), "FSPDF_Page_GetSize");
}

PDFPage::~PDFPage() {
  textPage_.reset();
  // With a wrapper, letting go of the kit page is left to it; without one, this object clears the
  // page itself.
  if (wrapper_) {
    wrapper_->releaseIdleKitPage();
    page_ = nullptr;
  } else if (page_) {
    FSPDF_Page_Clear(page_);
    page_ = nullptr;
  }
  if (progress_)
    FSCRT_Progress_Release(progress_);
}

void PDFPage::getSize(float& width, float& height) {
  width = width_;
  height = height_;
}

PDFPageRotation PDFPage::getRotation() {
  std::shared_lock<std::shared_mutex> lock(rotationLock_);
  int32_t value = -1;
  throwIfFoxitError(FSPDF_Page_GetRotation(page_, &value), "FSPDF_Page_GetRotation");
  // Values other than 0 to 3 become PDF_ROTATION_INVALID instead of being cast to an enum value
  // that may not exist.
  if (value >= 0 && value <= 3)
    return static_cast<PDFPageRotation>(value);
  return PDF_ROTATION_INVALID;
}

void PDFPage::setRotation(PDFPageRotation rotation) {
  std::unique_lock<std::shared_mutex> lock(rotationLock_);
  throwIfFalse(rotation != PDF_ROTATION_INVALID, "Invalid rotation value passed:");
  throwIfFoxitError(FSPDF_Page_SetRotation(page_, rotation), "FSPDF_Page_SetRotation");
}

// The acquire load pairs with the release store below, so a parsed page needs no lock, and the
// second load under the lock stops two threads from parsing twice. A kit failure goes into status
// and leaves parsed_ false, so a later call tries again.
void PDFPage::parse(PDFError& status) {
  if (parsed_.load(std::memory_order_acquire)) {
    status = PDF_SUCCESS;
    return;
  }
  std::unique_lock<std::shared_mutex> lock(parseLock_);
  try {
    if (!parsed_.load(std::memory_order_acquire)) {
      if (progress_) {  // left by a failed attempt
        FSCRT_Progress_Release(progress_);
        progress_ = nullptr;
      }
      throwIfFoxitError(FSPDF_Page_StartParse(page_, 0, &progress_), "FSPDF_Page_StartParse");
      throwIfFoxitError(FSCRT_Progress_Continue(progress_, nullptr), "FSCRT_Progress_Continue");
      throwIfFoxitError(FSCRT_Progress_Release(progress_), "FSCRT_Progress_Release");
      progress_ = nullptr;
      parsed_.store(true, std::memory_order_release);
    }
    status = PDF_SUCCESS;
  } catch (const FoxitWrapperException& e) {
    status = e.getCode();
  }
}

void PDFPage::getBox(float& left, float& top, float& right, float& bottom, PDFPageBoxType type) {
  throwIfFalse(type >= 0 && type <= 4, "Invalid PDFPageBoxType");
  FSCRT_RECTF r{};
  throwIfFoxitError(FSPDF_Page_GetBox(page_, type, &r), "FSPDF_Page_GetBox");
  left = r.left;
  top = r.top;
  right = r.right;
  bottom = r.bottom;
}

std::shared_ptr<IPDFTextPage> PDFPage::getTextPage() {
  PDFError status = PDF_SUCCESS;
  parse(status);
  throwIfFalse(status == PDF_SUCCESS, "Unable to parse PDF page");
  std::unique_lock<std::shared_mutex> lock(textLock_);
  if (textPage_)
    return textPage_;
  FSPDF_TEXTPAGE handle = nullptr;
  throwIfFoxitError(FSPDF_TextPage_Load(page_, &handle), "FSPDF_TextPage_Load");
  // Until the PDFTextPage exists nothing else owns the handle, so a failed allocation must release
  // it here.
  try {
    textPage_ = std::make_shared<PDFTextPage>(handle);
  } catch (...) {
    FSPDF_TextPage_Release(handle);
    throw;
  }
  return textPage_;
}

std::shared_ptr<IPDFPageObjectsIter> PDFPage::getPageObjects() {
  PDFError status = PDF_SUCCESS;
  parse(status);
  throwIfFalse(status == PDF_SUCCESS, "Unable to parse PDF page");
  FSPDF_PAGEOBJECTS objects = nullptr;
  throwIfFoxitError(FSPDF_Page_GetPageObjects(page_, &objects), "Unable to get page objects");
  throwIfFalse(objects != nullptr, "FSPDF_Page_GetPageObjects failed to set FSPDF_PAGEOBJECTS object");
  return std::make_shared<PDFPageObjectsIter>(page_, objects);
}

void PDFPage::createRenderedPageImage(PDFError& status, const PageRenderOptions& options,
                                      std::shared_ptr<IRenderedPageImage>& image) {
  float baseWidth = width_, baseHeight = height_;
  // The target size counts only when both sides are set: 800 by -1 falls back to the page's own
  // size.
  if (options.targetWidth != -1 && options.targetHeight != -1) {
    baseWidth = static_cast<float>(options.targetWidth);
    baseHeight = static_cast<float>(options.targetHeight);
  }
  int32_t w = 0, h = 0;
  if (!RenderedPageImage::imageSize(options, baseWidth, baseHeight, w, h)) {
    // Not finite, a bitmap side outside 1..16384 or a clip origin out of
    // range: no image is made.
    image.reset();
    status = PDF_SDK_ERROR;
    return;
  }
  image = std::make_shared<RenderedPageImage>(options, baseWidth, baseHeight);
  status = PDF_SUCCESS;
}

void PDFPage::render(PDFError& status, const std::shared_ptr<IRenderedPageImage>& image, int32_t width,
                     int32_t height) {
  renderAt(status, image, static_cast<float>(width), static_cast<float>(height));
}

void PDFPage::render(PDFError& status, const std::shared_ptr<IRenderedPageImage>& image) {
  renderAt(status, image, width_, height_);
}

void PDFPage::renderAt(PDFError& status, const std::shared_ptr<IRenderedPageImage>& image, float width,
                       float height) {
  if (!image) {
    status = PDF_INVALID_ARGUMENT;
    return;
  }
  const IRenderedPageImage& given = *image;
  // The static_cast below does no check of its own, so the exact type is compared first; a class
  // derived from RenderedPageImage is refused too.
  if (typeid(given) != typeid(RenderedPageImage)) {
    status = PDF_INVALID_ARGUMENT;
    return;
  }
  parse(status);
  if (status != PDF_SUCCESS)
    return;
  // Only FoxitWrapperException becomes a status; the std::invalid_argument that renderInto throws
  // for an unsupported bitmap format goes on to the caller.
  try {
    static_cast<RenderedPageImage&>(*image).renderInto(page_, width, height);
    status = PDF_SUCCESS;
  } catch (const FoxitWrapperException& e) {
    status = e.getCode();
  }
}

}  // namespace FSPDFWrapper
