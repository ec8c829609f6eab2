/*
 * Tells which containers an opened book still lacks for the content at a position, and attaches
 * further ones. A lookup goes from the framework position to the SDK position, from its element to
 * a section and from that section to container names, keeping those the book does not report as
 * attached. Nothing is cached, so each call asks the book afresh and a lookup after an attach
 * works with the new state.
 */
#include "ContainerHandlerQuor.h"

#include <cstdio>

#include <boost/make_shared.hpp>

#include "BookPositionInfo.h"
#include "PositionQuor.h"
#include "StringTable.h"

namespace Vesk {
namespace Plugin {
namespace {

// The entity map's list of both the mandatory and the optional containers of an entity.
int const kAllContainers = 2;

}  // namespace

boost::shared_ptr<ContainerHandlerQuor> ContainerHandlerQuor::create(quorsdk::SharedPtr<quorsdk::IDigitalBook> book)
{
    if (!book) return boost::shared_ptr<ContainerHandlerQuor>();
    return boost::make_shared<ContainerHandlerQuor>(book);
}

ContainerHandlerQuor::ContainerHandlerQuor(quorsdk::SharedPtr<quorsdk::IDigitalBook> book) : m_book(book) {}

ContainerHandlerQuor::~ContainerHandlerQuor() {}

bool ContainerHandlerQuor::attachContainer(std::string const& path)
{
    return m_book && m_book->attachContainer(path.c_str()) == 0;
}

boost::shared_ptr<std::vector<std::string>> ContainerHandlerQuor::getMissingContainers(Types::Position position)
{
    // The early returns all hand back this empty list instead of a null pointer, so a failed query
    // looks the same to the caller as a position with nothing missing.
    boost::shared_ptr<std::vector<std::string>> missing = boost::make_shared<std::vector<std::string>>();
    quorsdk::SharedPtr<quorsdk::IBookPositionInfo> info;
    if (!m_book || m_book->getBookPositionInfo(info) != 0 || !info) {
        std::printf("ERROR:  Unable to get Book Position Info\n");
        std::fflush(stdout);
        return missing;
    }
    quorsdk::Position const sdkPosition = PositionQuor::createQuorPositionFromVeskPosition(position, *m_book);
    uint32_t section = 0;
    if (info->getSectionIdForElement(sdkPosition.elementId, section) != 0) return missing;
    std::vector<quorsdk::ImmutableString> containers;
    if (m_book->queryEntityMap(containers, static_cast<quorsdk::SymbolID>(section), kAllContainers) != 0) return missing;
    for (quorsdk::ImmutableString const& name : containers) {
        char const* text = name.c_str();
        // An answer of 0 means attached; any other code lists the container as missing. A name
        // without text is listed as an empty string and never passed to the book.
        if (!text || m_book->isContainerAttached(text) != 0) missing->push_back(text ? std::string(text) : std::string());
    }
    return missing;
}

}  // namespace Plugin
}  // namespace Vesk
