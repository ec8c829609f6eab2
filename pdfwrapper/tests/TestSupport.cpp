/*
 * Gives the tests their surroundings: temporary folders, file access, ways to look inside a PDF,
 * and an input stream with adjustable faults. Folder and kit document tie cleanup to object
 * lifetime, so a test that stops early still releases them. Some checks go through the wrapper's
 * own interface, others read the raw bytes or ask the kit directly, which gives a second opinion
 * on what the wrapper wrote.
 */
#include "TestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <zlib.h>

#include "fskit_testhooks.h"
#include "pdfwrapper/PDFPage.h"

namespace pdftest {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "pdfwrapper-XXXXXX").string();
  std::vector<char> name(tmpl.begin(), tmpl.end());
  // mkdtemp replaces the X characters in place, so it needs a writable, zero-terminated copy.
  name.push_back('\0');
  if (!mkdtemp(name.data()))
    throw std::runtime_error("mkdtemp failed");
  path_ = name.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload reports a failed removal through ec instead of throwing a filesystem
  // error out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& name, const std::string& bytes) const {
  std::string p = file(name);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out)
    throw std::runtime_error("cannot write " + p);
  return p;
}

std::vector<std::string> TempDir::list() const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path_))
    names.push_back(e.path().filename().string());
  // Directory iteration has no defined order; sorting lets tests compare with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool exists(const std::string& path) { return std::filesystem::exists(path); }

std::vector<int> pageWidths(FSPDFWrapper::IPDFDocument& doc) {
  std::vector<int> widths;
  int32_t count = doc.countPages();
  for (int32_t i = 0; i < count; ++i) {
    float w = 0, h = 0;
    doc.getPage(static_cast<uint32_t>(i))->getSize(w, h);
    widths.push_back(static_cast<int>(std::lround(w)));
  }
  return widths;
}

std::vector<int> pageWidths(const std::string& path) {
  std::shared_ptr<FSPDFWrapper::IPDFDocument> doc = FSPDFWrapper::createPDFDocument(path);
  if (doc->getStatus() != FSPDFWrapper::PDF_SUCCESS)
    throw std::runtime_error("cannot open " + path);
  return pageWidths(*doc);
}

std::string expandedPdf(const std::string& path) {
  const std::string bytes = readFile(path);
  std::string out = bytes;
  for (size_t at = bytes.find("stream"); at != std::string::npos; at = bytes.find("stream", at + 6)) {
    size_t data = at + 6;
    // A stream keyword must be followed by CRLF or LF. The data begins after that break, and any
    // other match is skipped.
    if (bytes.compare(data, 2, "\r\n") == 0)
      data += 2;
    else if (data < bytes.size() && bytes[data] == '\n')
      data += 1;
    else
      continue;  // "endstream" or a word containing it
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
      continue;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + data));
    // Offers the rest of the file rather than parsing /Length; inflate finds the end of the
    // compressed data itself.
    z.avail_in = static_cast<uInt>(bytes.size() - data);
    char chunk[16384];
    int r = Z_OK;
    // Ends at the end of the stream or at the first error. Data that is not zlib format fails on
    // the first call and adds nothing.
    while (r == Z_OK) {
      z.next_out = reinterpret_cast<Bytef*>(chunk);
      z.avail_out = sizeof(chunk);
      r = inflate(&z, Z_NO_FLUSH);
      if (r == Z_OK || r == Z_STREAM_END)
        out.append(chunk, sizeof(chunk) - z.avail_out);
    }
    inflateEnd(&z);
  }
  return out;
}

std::string mupdfOutline(const std::string& path) {
  FSPDFWrapper::initializeLibrary();
  FSCRT_BSTR text{};
  FS_RESULT r = FSKitTest_LoadOutline(path.c_str(), &text);
  if (r != 0)
    return "error " + std::to_string(r);
  // The text is copied by length before the kit's string is cleared.
  std::string out = text.str ? std::string(text.str, text.len) : std::string();
  FSCRT_BStr_Clear(&text);
  return out;
}

KitDocument::KitDocument(const std::string& path) {
  FSPDFWrapper::initializeLibrary();
  FSPDFWrapper::FoxitString name(path);
  // Loading is tried only once the file exists as a kit object; doc stays null if either step
  // fails, so callers must check it.
  if (FSCRT_File_CreateFromFileName(name.get(), FSCRT_FILEMODE_READONLY, &file) == 0)
    FSPDF_Doc_StartLoad(file, nullptr, &doc, nullptr);
}

KitDocument::~KitDocument() {
  // The document goes before the file it was loaded from.
  if (doc)
    FSPDF_Doc_Close(doc);
  if (file)
    FSCRT_File_Release(file);
}

MemoryStream::~MemoryStream() {
  // Lets a test that shares the flag see when the stream's last owner let go.
  if (destroyed_)
    destroyed_->store(true);
}

bool MemoryStream::seek(int64_t offset) {
  // The end itself is a valid position. Keeping pos_ within 0..size means the subtraction in read
  // cannot wrap around.
  if (offset < 0 || offset > static_cast<int64_t>(bytes_.size()))
    return false;
  pos_ = offset;
  return true;
}

uint32_t MemoryStream::read(void* buffer, uint32_t count) {
  ++reads;
  size_t left = bytes_.size() - static_cast<size_t>(pos_);
  size_t n = std::min<size_t>(count, left);
  // With 100 bytes left, a request for 10 gives 9, and a request for 1 gives 0.
  if (shortReads && n > 0)
    --n;
  std::memcpy(buffer, bytes_.data() + pos_, n);
  pos_ += static_cast<int64_t>(n);
  return static_cast<uint32_t>(n);
}

}  // namespace pdftest
