/*
 * Turns kit results into exceptions and holds image helpers that several classes share. A negative
 * result goes through throwIfFoxitError, which picks a PDFError with toPDFError; a failed check of
 * the layer's own goes through throwIfFalse. Image names and numbers map onto PDFImageType, and
 * saveBufferToImageFile wraps a pixel buffer with createBitmap and hands it to saveBitmapToFile.
 * The save helpers return false for ordinary write failures, but building the kit file name can
 * still throw.
 */
#include "pdfwrapper/PDFError.h"

#include "PDFKit.h"

#include <utility>

namespace FSPDFWrapper {

FoxitWrapperException::FoxitWrapperException(PDFError code, std::string message)
    : code_(code), message_(std::move(message)) {}

FoxitWrapperException::~FoxitWrapperException() = default;

const char* FoxitWrapperException::what() const noexcept { return message_.c_str(); }

// Any code without its own case folds into PDF_SDK_ERROR.
PDFError toPDFError(int32_t kitResult) {
  switch (kitResult) {
    case FSCRT_ERR_FILE:
      return PDF_FILE_ERROR;
    case FSCRT_ERR_FORMAT:
      return PDF_FORMAT_ERROR;
    case FSCRT_ERR_PASSWORD:
      return PDF_PASSWORD_ERROR;
    default:
      return PDF_SDK_ERROR;
  }
}

// Zero and positive results count as success; only a negative one throws.
void throwIfFoxitError(int32_t kitResult, const std::string& name) {
  if (kitResult >= 0)
    return;
  throw FoxitWrapperException(toPDFError(kitResult), "Foxit SDK call to " + name + " failed with error code " +
                                                         std::to_string(kitResult));
}

void throwIfFalse(bool condition, const std::string& message, bool wrapperError) {
  if (condition)
    return;
  throw FoxitWrapperException(wrapperError ? PDF_WRAPPER_ERROR : PDF_UNKNOWN_ERROR, message);
}

namespace {
// Indexed by PDFImageType minus one, so the order must follow the enum: "png" at index 2 is type
// 3.
const char* const kImageNames[] = {"bmp", "jpg", "png", "gif", "tiff", "jpx"};
}

// The match is case-sensitive. "jpeg" is an extra alias, so it comes back from imageTypeName as
// "jpg".
PDFImageType imageTypeFromName(const std::string& name) {
  if (name == "jpeg")
    return PDF_IMAGE_JPG;
  for (int i = 0; i < 6; ++i)
    if (name == kImageNames[i])
      return static_cast<PDFImageType>(i + 1);
  return PDF_IMAGE_UNKNOWN;
}

std::string imageTypeName(PDFImageType type) {
  if (type >= PDF_IMAGE_BMP && type <= PDF_IMAGE_JPX)
    return kImageNames[type - 1];
  return std::string();
}

PDFImageType imageTypeFromInt(int32_t value) {
  if (value >= 1 && value <= 6)
    return static_cast<PDFImageType>(value);
  return PDF_IMAGE_UNKNOWN;
}

FoxitString::FoxitString(const std::string& bytes) {
  throwIfFoxitError(FSCRT_BStr_Init(&str_), "FSCRT_BStr_Init");
  throwIfFoxitError(FSCRT_BStr_Set(&str_, bytes.data(), static_cast<uint32_t>(bytes.size())), "FSCRT_BStr_Set");
}

FoxitString::~FoxitString() { FSCRT_BStr_Clear(&str_); }

bool createBitmap(int32_t width, int32_t height, uint8_t* pixels, FSCRT_BITMAP& bitmap) {
  bitmap = nullptr;
  FS_RESULT r = FSCRT_Bitmap_Create(width, height, FSCRT_BITMAPFORMAT_BGRA_PREMUL, pixels, width * 4, &bitmap);
  return r >= 0 && bitmap != nullptr;
}

bool saveBitmapToFile(const std::string& path, PDFImageType type, FSCRT_BITMAP bitmap) {
  if (!bitmap)
    return false;
  FoxitString name(path);
  FSCRT_FILE file = nullptr;
  if (FSCRT_File_CreateFromFileName(name.get(), FSCRT_FILEMODE_WRITE, &file) < 0 || !file)
    return false;
  bool ok = false;
  if (type != PDF_IMAGE_UNKNOWN) {
    FSCRT_IMAGEFILE writer = nullptr;
    if (FSCRT_ImageFile_Create(file, type, 1, &writer) >= 0 && writer) {
      bool added = FSCRT_ImageFile_AddFrame(writer, bitmap) >= 0;
      // The writer is released even when adding the frame failed, and before the file it writes
      // to. A failed release also fails the save.
      bool released = FSCRT_ImageFile_Release(writer) >= 0;
      ok = added && released;
    }
  }
  bool fileReleased = FSCRT_File_Release(file) >= 0;
  return ok && fileReleased;
}

bool saveBufferToImageFile(const std::string& path, PDFImageType type, int32_t width, int32_t height,
                           uint8_t* pixels) {
  FSCRT_BITMAP bitmap = nullptr;
  if (!createBitmap(width, height, pixels, bitmap))
    return false;
  bool ok = false;
  // saveBitmapToFile can throw while building the kit string, and the bitmap must be released on
  // that path too.
  try {
    ok = saveBitmapToFile(path, type, bitmap);
  } catch (...) {
    FSCRT_Bitmap_Release(bitmap);
    throw;
  }
  FSCRT_Bitmap_Release(bitmap);
  return ok;
}

}  // namespace FSPDFWrapper
