// The framework's container handler of an opened book spread over several container files:
// attaches further files to the book, and tells which containers the content at a position
// needs that the book does not have yet. It keeps the book alive and takes no lock of its own;
// the book guards its storage.
#ifndef QUORADAPTER_CONTAINERHANDLERQUOR_H
#define QUORADAPTER_CONTAINERHANDLERQUOR_H

#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include <Vesk/Core/BookHandlers.h>
#include <Vesk/Types/Position.h>

#include "IDigitalBook.h"
#include "SharedPtr.h"

namespace Vesk {
namespace Plugin {

class ContainerHandlerQuor : public Core::ContainerHandler {
public:
    // Empty for an empty book.
    static boost::shared_ptr<ContainerHandlerQuor> create(quorsdk::SharedPtr<quorsdk::IDigitalBook> book);

    explicit ContainerHandlerQuor(quorsdk::SharedPtr<quorsdk::IDigitalBook> book);
    ~ContainerHandlerQuor() override;

    // True when the book attached the container file at the path; the SDK logs failures.
    bool attachContainer(std::string const& path) override;
    // The names, in the book's order, of the containers that the section holding the position
    // needs and the book lacks; empty for a position outside every section. Prints an error
    // line when the book has no position information.
    boost::shared_ptr<std::vector<std::string>> getMissingContainers(Types::Position position) override;

private:
    quorsdk::SharedPtr<quorsdk::IDigitalBook> m_book;
};

}  // namespace Plugin
}  // namespace Vesk

#endif
