// The text of a parsed page, character by character.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pdfwrapper/Export.h"
#include "pdfwrapper/PDFError.h"

namespace FSPDFWrapper {

// Gives access to the text of a page in two ways: in sequence through hasNext and next, or by
// character index with countChars as the bound. Position, size, box and state of one character
// come from a separate IPDFCharInfo object.
FSPDFWRAPPER_API int32_t charStateFromKit(int32_t value);

class FSPDFWRAPPER_API IPDFCharInfo {
 public:
  virtual ~IPDFCharInfo();
  virtual float getFontSize() = 0;
  virtual float getOriginX() = 0;
  virtual float getOriginY() = 0;
  virtual int32_t getState() = 0;
  virtual std::string getText() = 0;
  virtual void getCharBox(float& left, float& top, float& right, float& bottom) = 0;
};

class FSPDFWRAPPER_API IPDFTextPage {
 public:
  virtual ~IPDFTextPage();
  virtual int32_t countChars() = 0;
  virtual bool hasNext() = 0;
  virtual std::string next() = 0;
  // Returns a string, not a char, since one character may need several bytes.
  virtual std::string getCharText(int32_t index) = 0;
  virtual std::shared_ptr<IPDFCharInfo> getCharInfo(int32_t index) = 0;
  virtual void exportText(PDFError& status, const std::string& outputPath, const std::string& tempFolder) = 0;
};

}  // namespace FSPDFWrapper
