#pragma once

// The smaller interfaces a book supplies besides Book itself.

#include <Vesk/Core/Export.h>
#include <Vesk/Core/PageElement.h>
#include <Vesk/Types/Dimension2D.h>
#include <Vesk/Types/Position.h>

#include <boost/core/noncopyable.hpp>
#include <boost/shared_ptr.hpp>

#include <list>
#include <string>
#include <vector>

namespace Vesk {
namespace Types {
class NavigationControlNode;
class TreeIterator;
} // namespace Types

namespace Core {

class Book;

// A book spread over several container files.
class VESK_CORE_API ContainerHandler {
public:
    virtual bool attachContainer(std::string const& path) = 0;
    // The containers the content at the position needs that the book does not have yet.
    virtual boost::shared_ptr<std::vector<std::string>> getMissingContainers(Types::Position position) = 0;
    virtual ~ContainerHandler();
};

// Page numbering and page positions of a book.
class VESK_CORE_API PageInfoProvider : private boost::noncopyable {
public:
    typedef std::list<boost::shared_ptr<PageInfo>> PageInfoList;

    PageInfoProvider();
    virtual ~PageInfoProvider();
    virtual Book const& getBook() const = 0;
    // Empty when the index is at or past the page count.
    virtual boost::shared_ptr<PageInfo> getPageInfo(unsigned int pageIndex) const = 0;
    virtual boost::shared_ptr<PageInfo> getPageInfoForPosition(Types::Position const& position) const = 0;
    virtual PageInfoList getPageInfosForLabel(std::string const& label) const = 0;
    virtual Types::Dimension2D const& getPageDimension(unsigned int pageIndex) const = 0;
    virtual unsigned int getPageCount() const = 0;
};

// The elements of the shown page.
class VESK_CORE_API PageElementProvider {
public:
    typedef std::vector<boost::shared_ptr<PageElement const>> ElementList;

    virtual ~PageElementProvider();
    virtual ElementList getPageElements() = 0;
};

// A book's table of contents.
class VESK_CORE_API NavigationControl {
public:
    virtual boost::shared_ptr<Types::NavigationControlNode> findNode(Types::Position const& position) = 0;
    virtual boost::shared_ptr<Types::TreeIterator> getTreeIterator(Types::Position const& position) = 0;
    virtual int getState() = 0;
    virtual ~NavigationControl();
};

// Text for a speech client.
class VESK_CORE_API AccessibilityHandler {
public:
    // Request kinds 0 to 4; empty text for any other kind.
    virtual boost::shared_ptr<std::string> getText(unsigned int unit, bool direction) = 0;
    virtual std::vector<SpeechBreaker>& getSpeechBreakers() = 0;
    virtual ~AccessibilityHandler();
};

// Told about the resources a book asks for; implemented by the application.
class VESK_CORE_API ResourceRequestListener {
public:
    virtual void onResourceRequested(boost::shared_ptr<std::string> containerId, bool urgent) = 0;
    virtual ~ResourceRequestListener();
};

} // namespace Core
} // namespace Vesk
