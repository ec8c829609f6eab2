// Shared helpers of the PDF layer tests.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "PDFKit.h"
#include "pdfwrapper/PDFDocument.h"

namespace pdftest {

// A fresh folder under the system temporary folder, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Writes bytes to a file in the folder and returns its path.
  std::string write(const std::string& name, const std::string& bytes) const;
  std::vector<std::string> list() const;

 private:
  std::string path_;
};

std::string readFile(const std::string& path);
bool exists(const std::string& path);

// The widths of all pages, rounded to whole points.
std::vector<int> pageWidths(FSPDFWrapper::IPDFDocument& doc);
// The widths of the pages of the PDF at PATH, opened anew.
std::vector<int> pageWidths(const std::string& path);
// The bytes of the file at PATH followed by the inflated data of each of its
// streams that inflates, so text in compressed streams can be searched.
std::string expandedPdf(const std::string& path);
// MuPDF's own reading of the outline of the PDF at PATH (one line a
// bookmark: indent, title, " -> ", page), or "error N" when it fails.
std::string mupdfOutline(const std::string& path);

// A kit document opened straight from the PDF at PATH (doc stays null when
// that fails); closed with its file at the end.
struct KitDocument {
  explicit KitDocument(const std::string& path);
  ~KitDocument();
  KitDocument(const KitDocument&) = delete;
  KitDocument& operator=(const KitDocument&) = delete;
  FSCRT_FILE file = nullptr;
  FSCRT_DOCUMENT doc = nullptr;
};

// An input stream over bytes in memory. shortReads makes every read return
// one byte less than asked; fakeSize reports another size.
class MemoryStream : public FSPDFWrapper::SimpleInputStream {
 public:
  explicit MemoryStream(std::string bytes, std::shared_ptr<std::atomic<bool>> destroyed = nullptr)
      : bytes_(std::move(bytes)), destroyed_(std::move(destroyed)) {}
  ~MemoryStream() override;
  bool isOpen() override { return true; }
  int64_t tell() override { return pos_; }
  int64_t size() override { return fakeSize >= 0 ? fakeSize : static_cast<int64_t>(bytes_.size()); }
  bool seek(int64_t offset) override;
  uint32_t read(void* buffer, uint32_t count) override;

  bool shortReads = false;
  int64_t fakeSize = -1;
  std::atomic<int64_t> reads{0};

 private:
  std::string bytes_;
  int64_t pos_ = 0;
  std::shared_ptr<std::atomic<bool>> destroyed_;
};

}  // namespace pdftest
