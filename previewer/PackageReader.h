// Opening a book file for the in-process preview.
#ifndef PREVIEWER_PACKAGEREADER_H
#define PREVIEWER_PACKAGEREADER_H

#include <string>

#include "SharedPtr.h"

namespace quorsdk {
class IDigitalBook;
}

// A ulx, quor, tbx8 or tbx9 book file through the SDK's book factory; false on any failure.
bool openBookFile(const std::string &aPath, quorsdk::SharedPtr<quorsdk::IDigitalBook> &aBook);

#endif
