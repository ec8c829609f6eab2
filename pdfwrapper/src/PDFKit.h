// The kit's C interface as the layer's classes use it, with the small kit
// helpers they share. Not part of the public headers: the shipped library
// keeps every kit symbol hidden.
#pragma once

#include <cstdint>
#include <string>

#include "fskit.h"
#include "pdfwrapper/PDFError.h"

namespace FSPDFWrapper {

// Owns one kit byte string.
class FoxitString {
 public:
  explicit FoxitString(const std::string& bytes);
  ~FoxitString();
  FoxitString(const FoxitString&) = delete;
  FoxitString& operator=(const FoxitString&) = delete;
  const FSCRT_BSTR* get() const { return &str_; }

 private:
  FSCRT_BSTR str_{};
};

// A kit bitmap (format 7) over a caller's buffer of width*height*4 bytes.
bool createBitmap(int32_t width, int32_t height, uint8_t* pixels, FSCRT_BITMAP& bitmap);
bool saveBitmapToFile(const std::string& path, PDFImageType type, FSCRT_BITMAP bitmap);

}  // namespace FSPDFWrapper
