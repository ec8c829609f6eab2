#pragma once

#include <Vesk/Core/Export.h>

#include <boost/any.hpp>
#include <boost/shared_ptr.hpp>

namespace Vesk {
namespace Core {

class Book;

// Opens the documents of one book format. Registered with the BookFactory by the plug-in
// library that brings the format.
class VESK_CORE_API BookParser {
public:
    // A null pointer when the document is not one this parser opens.
    virtual boost::shared_ptr<Book> openBook(boost::any& document) = 0;
    virtual ~BookParser();
};

} // namespace Core
} // namespace Vesk
