// The rendered page image: a pixel size for one set of options, drawn into
// the caller's buffer.
#pragma once

#include "PDFKit.h"
#include "pdfwrapper/PDFPage.h"

namespace FSPDFWrapper {

class RenderedPageImage : public IRenderedPageImage {
 public:
  RenderedPageImage(const PageRenderOptions& options, float baseWidth, float baseHeight);
  ~RenderedPageImage() override;
  RenderedPageImage(const RenderedPageImage&) = delete;
  RenderedPageImage& operator=(const RenderedPageImage&) = delete;

  uint8_t* getPixels() override { return pixels_; }
  void setPixels(uint8_t* pixels) override { pixels_ = pixels; }
  int32_t getWidth() override { return width_; }
  int32_t getHeight() override { return height_; }
  void save(PDFError& status, const std::string& path, PDFImageType type) override;

  void renderInto(FSCRT_PAGE page, float baseWidth, float baseHeight);
  void releaseKitHandles() noexcept;

  // The image size for these options and base size; false when a product is
  // not finite, a side of the image falls outside 1..16384 or the clip
  // origin does not fit a 32-bit integer.
  static bool imageSize(const PageRenderOptions& options, float baseWidth, float baseHeight, int32_t& width,
                        int32_t& height);

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  uint8_t* pixels_ = nullptr;
  FSCRT_BITMAP bitmap_ = nullptr;
  FSCRT_RENDERER renderer_ = nullptr;
  FSPDF_RENDERCONTEXT context_ = nullptr;
  FSCRT_PROGRESS progress_ = nullptr;
  PageRenderOptions options_;
};

}  // namespace FSPDFWrapper
