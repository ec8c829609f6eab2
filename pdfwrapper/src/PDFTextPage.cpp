/*
 * Reads characters from a kit text page, one at a time or with their position and font size, and
 * exports the whole text to a file. next steps a cursor and shares getCharText with getCharInfo.
 * exportText lets the kit write to a uniquely named temporary file and then appends that to the
 * output, so several pages can build up one file. It reports kit failures through status, while
 * the other methods throw.
 */
#include "PDFTextPageImpl.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

namespace FSPDFWrapper {

IPDFCharInfo::~IPDFCharInfo() = default;
IPDFTextPage::~IPDFTextPage() = default;

// Only 1 to 3 pass. A zeroed record carries 0, so the failed lookup in getCharInfo ends in this
// exception.
int32_t charStateFromKit(int32_t value) {
  throwIfFalse(value >= 1 && value <= 3, "Invalid state for character");
  return value;
}

namespace {

// "%%%%-%%%%-%%%%-%%%%" with each % a random hexadecimal digit.
std::string uniqueName() {
  static const char digits[] = "0123456789abcdef";
  std::random_device device;
  std::mt19937 gen(device());
  std::uniform_int_distribution<int> pick(0, 15);
  std::string name = "%%%%-%%%%-%%%%-%%%%";
  // Only the % signs are replaced, so the dashes stay, as in 3fa0-91bc-07de-c482.
  for (char& c : name)
    if (c == '%')
      c = digits[pick(gen)];
  return name;
}

// Removes the file at PATH (once one is named) on every way out.
struct TempFile {
  std::filesystem::path path;
  ~TempFile() {
    // The error_code overload reports a failed removal here instead of throwing from a destructor.
    std::error_code ec;
    if (!path.empty())
      std::filesystem::remove(path, ec);
  }
};

}  // namespace

PDFTextPage::~PDFTextPage() { FSPDF_TextPage_Release(textPage_); }

int32_t PDFTextPage::countChars() {
  int32_t count = 0;
  throwIfFoxitError(FSPDF_TextPage_CountChars(textPage_, &count), "FSPDF_TextPage_CountChars");
  throwIfFalse(count >= 0, "FSPDF_TextPage_CountChars returned negative no of pages");
  return count;
}

bool PDFTextPage::hasNext() { return position_ + 1 < countChars(); }

std::string PDFTextPage::next() {
  // Moves first and does not check the end, so call hasNext before it.
  ++position_;
  return getCharText(position_);
}

std::string PDFTextPage::getCharText(int32_t index) {
  FSCRT_BSTR str{};
  throwIfFoxitError(FSCRT_BStr_Init(&str), "FSCRT_BStr_Init");
  FS_RESULT r = FSPDF_TextPage_GetChars(textPage_, index, 1, &str);
  if (r < 0) {
    FSCRT_BStr_Clear(&str);
    throwIfFoxitError(r, "FSPDF_TextPage_GetChars");
  }
  if (!str.str || str.len == 0)
    return std::string();
  std::string text;
  try {
    text.assign(str.str, strnlen(str.str, str.len));
  } catch (...) {
    FSCRT_BStr_Clear(&str);
    throw;
  }
  throwIfFoxitError(FSCRT_BStr_Clear(&str), "FSCRT_BStr_Clear");
  return text;
}

std::shared_ptr<IPDFCharInfo> PDFTextPage::getCharInfo(int32_t index) {
  FSPDF_CHARINFO info;
  std::memset(&info, 0, sizeof(info));
  FSPDF_TextPage_GetCharInfo(textPage_, index, &info);  // a failed call leaves the record zeroed
  int32_t state = charStateFromKit(info.flag);
  std::string text = getCharText(index);
  return std::make_shared<PDFCharInfo>(std::move(text), state, info.fontSize, info.originX, info.originY,
                                       info.charBox);
}

void PDFTextPage::exportText(PDFError& status, const std::string& outputPath, const std::string& tempFolder) {
  FSCRT_FILE file = nullptr;
  // Declared outside the try block so that it is destroyed after the streams inside: the file is
  // closed before it is removed.
  TempFile temp;
  try {
    // A page without characters succeeds without creating or touching the output file.
    if (countChars() == 0) {
      status = PDF_SUCCESS;
      return;
    }
    temp.path = std::filesystem::path(tempFolder) / uniqueName();
    FoxitString name(temp.path.string());
    if (FSCRT_File_CreateFromFileName(name.get(), FSCRT_FILEMODE_WRITE, &file) != 0) {
      file = nullptr;
      status = PDF_INVALID_ARGUMENT;
      return;
    }
    throwIfFoxitError(FSPDF_TextPage_ExportToFile(textPage_, file), "Unable to export text to file");
    FSCRT_FILE done = file;
    // Cleared before the release is checked, so the handler below cannot release the same handle
    // twice.
    file = nullptr;
    throwIfFoxitError(FSCRT_File_Release(done), "Unable to release file");

    std::ifstream in(temp.path, std::ios::in);
    throwIfFalse(in.is_open(), "Unable to open temp file");
    std::ofstream out(outputPath, std::ios::out | std::ios::app);
    if (!out.is_open()) {
      status = PDF_FILE_ERROR;  // nothing is appended
      return;
    }
    // Inserting an empty buffer sets the stream's failbit, so an empty temporary file ends as
    // PDF_FILE_ERROR.
    out << in.rdbuf();
    out.flush();
    status = out.good() ? PDF_SUCCESS : PDF_FILE_ERROR;
  } catch (const FoxitWrapperException& e) {
    if (file)
      FSCRT_File_Release(file);
    status = e.getCode();
  }
}

}  // namespace FSPDFWrapper
