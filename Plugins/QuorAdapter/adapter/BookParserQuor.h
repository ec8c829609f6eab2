// The adapter's book parser: opens a document-SDK book held in a boost::any as a framework
// book. Its statics start the renderer once per process and take the resource bundles that
// are announced before and after that start.
#ifndef QUORADAPTER_BOOKPARSERQUOR_H
#define QUORADAPTER_BOOKPARSERQUOR_H

#include <string>

#include <boost/shared_ptr.hpp>

#include <Vesk/Core/BookParser.h>

#include "AdapterExport.h"

namespace Vesk {
namespace Plugin {

class QUORADAPTER_API BookParserQuor : public Core::BookParser {
public:
    // Starts the document SDK; a no-op once it runs.
    BookParserQuor();
    // Shuts the renderer down; bundles queued so far are forgotten by the next start.
    ~BookParserQuor() override;

    // The held value must be exactly a quorsdk::SharedPtr<quorsdk::IDigitalBook>, else
    // boost::bad_any_cast; an empty SDK pointer gives an empty book.
    boost::shared_ptr<Core::Book> openBook(boost::any &document) override;

    // Starts the renderer once with the cache budget in MiB; whether it runs.
    static bool initializeQuor(int cacheMiB);
    // Loads the bundle now when the renderer runs, else at its start. A null path is ignored.
    static void addResourceBundle(boost::shared_ptr<std::string> path);
};

}  // namespace Plugin
}  // namespace Vesk

#endif
