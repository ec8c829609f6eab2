// The page class behind IPDFPage.
#pragma once

#include <atomic>
#include <memory>
#include <shared_mutex>

#include "PDFKit.h"
#include "pdfwrapper/PDFPage.h"

namespace FSPDFWrapper {

class PDFPageWrapper;
class PDFTextPage;

// Holds one kit page, its size and its text page. Copying is disabled because the destructor gives
// up the kit page, and a copy would do so a second time.
class PDFPage : public IPDFPage {
 public:
  explicit PDFPage(FSCRT_PAGE page);
  PDFPage(FSCRT_PAGE page, std::shared_ptr<PDFPageWrapper> wrapper);
  ~PDFPage() override;
  PDFPage(const PDFPage&) = delete;
  PDFPage& operator=(const PDFPage&) = delete;

  void getSize(float& width, float& height) override;
  PDFPageRotation getRotation() override;
  void setRotation(PDFPageRotation rotation) override;
  void render(PDFError& status, const std::shared_ptr<IRenderedPageImage>& image, int32_t width,
              int32_t height) override;
  void render(PDFError& status, const std::shared_ptr<IRenderedPageImage>& image) override;
  void createRenderedPageImage(PDFError& status, const PageRenderOptions& options,
                               std::shared_ptr<IRenderedPageImage>& image) override;
  void parse(PDFError& status) override;
  void getBox(float& left, float& top, float& right, float& bottom, PDFPageBoxType type) override;
  std::shared_ptr<IPDFTextPage> getTextPage() override;
  std::shared_ptr<IPDFPageObjectsIter> getPageObjects() override;

  FSCRT_PAGE kitPage() const { return page_; }

 private:
  void renderAt(PDFError& status, const std::shared_ptr<IRenderedPageImage>& image, float width, float height);

  // Both sides are read once in the constructor; setRotation does not refresh them.
  float width_ = 0;
  float height_ = 0;
  // Null when this object clears page_ itself.
  std::shared_ptr<PDFPageWrapper> wrapper_;
  std::shared_ptr<PDFTextPage> textPage_;
  FSCRT_PAGE page_;
  // Set while a parse runs and kept if it fails; the next parse or the destructor then releases
  // it.
  FSCRT_PROGRESS progress_ = nullptr;
  // Set once parsing has finished and never cleared, which is what lets parse skip parseLock_.
  std::atomic<bool> parsed_{false};
  std::shared_mutex parseLock_;
  std::shared_mutex rotationLock_;
  std::shared_mutex textLock_;
};

}  // namespace FSPDFWrapper
