/*
 * Passes the parser's work on: opening a book unwraps the SDK pointer and wraps it in a BookQuor,
 * while starting, stopping and bundle loading go straight to QuorRendererLibrary.
 */
#include "BookParserQuor.h"

#include <boost/any.hpp>

#include "BookFactory.h"
#include "BookQuor.h"
#include "RendererStart.h"

namespace Vesk {
namespace Plugin {

BookParserQuor::BookParserQuor() { quorsdk::BookFactory::initialize(); }

BookParserQuor::~BookParserQuor() { QuorRendererLibrary::stop(); }

boost::shared_ptr<Core::Book> BookParserQuor::openBook(boost::any &document)
{
    // Casting to a value copies the SDK pointer out, so document still holds its own.
    quorsdk::SharedPtr<quorsdk::IDigitalBook> book =
        boost::any_cast<quorsdk::SharedPtr<quorsdk::IDigitalBook>>(document);
    return BookQuor::create(book);
}

bool BookParserQuor::initializeQuor(int cacheMiB) { return QuorRendererLibrary::start(cacheMiB); }

void BookParserQuor::addResourceBundle(boost::shared_ptr<std::string> path)
{
    if (path) QuorRendererLibrary::addBundle(*path);
}

}  // namespace Plugin
}  // namespace Vesk
