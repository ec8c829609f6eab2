/*
 * Finds a parser for a document. One shared factory keeps a list of parser pointers in the order
 * they were added, and openBook offers the document to them in turn until one returns a book.
 */
#include <Vesk/Core/BookFactory.h>

#include <Vesk/Core/Book.h>
#include <Vesk/Core/BookParser.h>
#include <Vesk/Core/Exception.h>

namespace Vesk {
namespace Core {

BookParser::~BookParser() {}

BookFactory& BookFactory::getInstance()
{
    static BookFactory instance;
    return instance;
}

BookFactory::BookFactory() {}
BookFactory::~BookFactory() {}

void BookFactory::addParser(BookParser* parser)
{
    if (parser)
        m_parsers.push_back(parser);
}

// Drops every entry equal to the pointer; the parser itself is not deleted.
void BookFactory::removeParser(BookParser* parser) { m_parsers.remove(parser); }

void BookFactory::clearParsers() { m_parsers.clear(); }

BookFactory::ParserList const& BookFactory::getParsers() const { return m_parsers; }

boost::shared_ptr<Book> BookFactory::openBook(boost::any& document)
{
    for (BookParser* parser : m_parsers) {
        if (boost::shared_ptr<Book> book = parser->openBook(document))
            return book;
    }
    // Also reached when no parser is registered.
    throw UnknownFormat();
}

} // namespace Core
} // namespace Vesk
