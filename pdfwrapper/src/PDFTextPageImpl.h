// Text page and character information over a kit text page.
#pragma once

#include <memory>
#include <string>

#include "PDFKit.h"
#include "pdfwrapper/PDFTextPage.h"

namespace FSPDFWrapper {

// A copy of one character's data, taken when getCharInfo runs. It holds no kit handle, so it stays
// valid after the text page is released.
class PDFCharInfo : public IPDFCharInfo {
 public:
  PDFCharInfo(std::string text, int32_t state, float fontSize, float originX, float originY, FSCRT_RECTF box)
      : text_(std::move(text)), state_(state), fontSize_(fontSize), originX_(originX), originY_(originY), box_(box) {}
  float getFontSize() override { return fontSize_; }
  float getOriginX() override { return originX_; }
  float getOriginY() override { return originY_; }
  int32_t getState() override { return state_; }
  std::string getText() override { return text_; }
  void getCharBox(float& left, float& top, float& right, float& bottom) override {
    left = box_.left;
    top = box_.top;
    right = box_.right;
    bottom = box_.bottom;
  }

 private:
  std::string text_;
  int32_t state_;
  float fontSize_;
  float originX_;
  float originY_;
  FSCRT_RECTF box_;
};

// Owns the kit text page from construction on and releases it in the destructor, so the caller
// must not release the handle afterwards. Copying is disabled because two owners would release it
// twice.
class PDFTextPage : public IPDFTextPage {
 public:
  explicit PDFTextPage(FSPDF_TEXTPAGE textPage) : textPage_(textPage) {}
  ~PDFTextPage() override;
  PDFTextPage(const PDFTextPage&) = delete;
  PDFTextPage& operator=(const PDFTextPage&) = delete;

  int32_t countChars() override;
  bool hasNext() override;
  std::string next() override;
  std::string getCharText(int32_t index) override;
  std::shared_ptr<IPDFCharInfo> getCharInfo(int32_t index) override;
  void exportText(PDFError& status, const std::string& outputPath, const std::string& tempFolder) override;

 private:
  // Index of the last character that next moved to; -1 before the first call. getCharText and
  // getCharInfo take their own index and leave it alone.
  int32_t position_ = -1;
  FSPDF_TEXTPAGE textPage_;
};

}  // namespace FSPDFWrapper
