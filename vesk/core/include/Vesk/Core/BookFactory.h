#pragma once

#include <Vesk/Core/Export.h>

#include <boost/any.hpp>
#include <boost/core/noncopyable.hpp>
#include <boost/shared_ptr.hpp>

#include <list>

namespace Vesk {
namespace Core {

class Book;
class BookParser;

// The process-wide list of book parsers. The factory does not own the parsers: whoever adds
// one keeps it alive until it is removed. The list is changed at library initialisation;
// openBook may run on any thread once it is settled.
class VESK_CORE_API BookFactory : private boost::noncopyable {
public:
    typedef std::list<BookParser*> ParserList;

    // Made on first use, kept until the process ends.
    static BookFactory& getInstance();

    // Appends the parser; a null parser is ignored.
    void addParser(BookParser* parser);
    // Removes every occurrence of the parser.
    void removeParser(BookParser* parser);
    void clearParsers();
    ParserList const& getParsers() const;

    // Asks the parsers in registration order; the first book wins and later parsers are not
    // asked. Throws UnknownFormat when none opens the document; a parser's own exception
    // passes through.
    boost::shared_ptr<Book> openBook(boost::any& document);

    ~BookFactory();

private:
    BookFactory();

    ParserList m_parsers;
};

} // namespace Core
} // namespace Vesk
