// Result codes, the layer's exception and the image file types.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "pdfwrapper/Export.h"

namespace FSPDFWrapper {

// Declares the layer's error vocabulary: status codes that methods return or fill in, and an
// exception that carries one such code with a message. Kit results use other numbers, negative on
// failure, so they need converting before they can be compared with these codes. Image types and
// the image-file helpers are declared here too, for pages and image objects alike.
enum PDFError : int32_t {
  PDF_SUCCESS = 0,
  PDF_FORMAT_ERROR = 2,
  PDF_FILE_ERROR = 3,
  PDF_PASSWORD_ERROR = 4,
  PDF_SDK_ERROR = 5,
  PDF_WRAPPER_ERROR = 6,
  PDF_INVALID_ARGUMENT = 7,
  PDF_UNKNOWN_ERROR = 8,
};

class FSPDFWRAPPER_API FoxitWrapperException : public std::exception {
 public:
  FoxitWrapperException(PDFError code, std::string message);
  ~FoxitWrapperException() override;
  FoxitWrapperException(const FoxitWrapperException&) = default;
  FoxitWrapperException& operator=(const FoxitWrapperException&) = default;
  const char* what() const noexcept override;
  PDFError getCode() const noexcept { return code_; }
  // The reference points into the exception object, so copy the string if it must outlive the
  // catch block.
  const std::string& getMessage() const noexcept { return message_; }

 private:
  PDFError code_;
  std::string message_;
};

// Kit results are 32-bit codes: 0 and above succeed, negative ones fail.
FSPDFWRAPPER_API PDFError toPDFError(int32_t kitResult);
// For kit results the sign decides, not equality with 0: FSCRT_PROGRESS_FINISHED (2) is a success,
// FSCRT_ERR_PASSWORD (-6) a failure.
FSPDFWRAPPER_API void throwIfFoxitError(int32_t kitResult, const std::string& name);
FSPDFWRAPPER_API void throwIfFalse(bool condition, const std::string& message, bool wrapperError = true);

// The numbers equal the kit's FSCRT_IMAGETYPE values, so keep both lists in step. Unknown is 7,
// not 0, so a zeroed variable matches no listed type.
enum PDFImageType : int32_t {
  PDF_IMAGE_BMP = 1,
  PDF_IMAGE_JPG = 2,
  PDF_IMAGE_PNG = 3,
  PDF_IMAGE_GIF = 4,
  PDF_IMAGE_TIFF = 5,
  PDF_IMAGE_JPX = 6,
  PDF_IMAGE_UNKNOWN = 7,
};

FSPDFWRAPPER_API PDFImageType imageTypeFromName(const std::string& name);
FSPDFWRAPPER_API std::string imageTypeName(PDFImageType type);
FSPDFWRAPPER_API PDFImageType imageTypeFromInt(int32_t value);

// Writes a caller's buffer of width*height*4 bytes as an image file.
FSPDFWRAPPER_API bool saveBufferToImageFile(const std::string& path, PDFImageType type, int32_t width,
                                            int32_t height, uint8_t* pixels);

}  // namespace FSPDFWrapper
