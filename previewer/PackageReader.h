// Opening a book file for the in-process preview, and the previewer's private folder.
#ifndef PREVIEWER_PACKAGEREADER_H
#define PREVIEWER_PACKAGEREADER_H

#include <cstdint>
#include <string>

#include "FileSystemHelper.h"
#include "SharedPtr.h"

namespace quorsdk {
class IDigitalBook;
}

// The most a package may unpack to.
constexpr uint64_t kMaxUnpackedBytes = 681574400;

// Unpacks the resources/** entries of an .ovb package into a new folder under the private
// folder and answers that folder. Refuses the whole package (empty answer) for an entry name
// with "..", an absolute name, a NUL, a link, or more than kMaxUnpackedBytes in all, and one
// whose entry list does not read to its end (nothing is unpacked from it).
std::string unpackPackageResources(const std::string &aPackage);

// ulx, quor, tbx8 and tbx9 files through the SDK's book factory; an .ovb package through its
// unpacked resources/book.ovlb. False on any failure.
bool openBookFile(const std::string &aPath, quorsdk::SharedPtr<quorsdk::IDigitalBook> &aBook);

#endif
