#include "PackageReader.h"

#include "BookFactory.h"
#include "IDigitalBook.h"

bool openBookFile(const std::string &aPath, quorsdk::SharedPtr<quorsdk::IDigitalBook> &aBook)
{
    quorsdk::SharedPtr<quorsdk::IDigitalBook> book;
    if (aPath.empty() || quorsdk::BookFactory::openTextBook(aPath.c_str(), book) != 0 || !book) return false;
    aBook = book;
    return true;
}
