#pragma once

#include <Vesk/Core/Decoration.h>
#include <Vesk/Core/Export.h>
#include <Vesk/Core/ViewSettings.h>
#include <Vesk/Types/Color.h>
#include <Vesk/Types/Position.h>

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

namespace Vesk {
namespace Types {
class WordIterator;
}

namespace Core {

class BookInfo;
class ContainerHandler;
class ContentViewer;
class NavigationControl;
class PageInfoProvider;
class ResourceRequestListener;
class ThumbnailRenderer;

// An opened book as the framework sees it; supplied by the plug-in library of its format and
// always held through a shared pointer.
class VESK_CORE_API Book {
public:
    enum eDefaultDecorationStyle { eDefaultDecorationStyleHighlight = 0 };

    Book();
    Book(Book const& other);
    Book& operator=(Book const& other);

    virtual boost::shared_ptr<ContainerHandler> getContainerHandler() const = 0;
    virtual boost::shared_ptr<BookInfo> getBookInfo() const = 0;
    // From an invalid position: the book starts where it chooses.
    virtual boost::shared_ptr<Types::WordIterator> createWordIterator() const;
    virtual boost::shared_ptr<Types::WordIterator> createWordIterator(boost::shared_ptr<Types::Position> position) const = 0;
    // With default view settings.
    virtual boost::shared_ptr<ContentViewer> createContentViewer() const;
    virtual boost::shared_ptr<ContentViewer> createContentViewer(boost::shared_ptr<ViewSettings> settings) const = 0;
    virtual boost::shared_ptr<ThumbnailRenderer> createThumbnailRenderer(
        boost::shared_ptr<ViewSettings> settings, boost::shared_ptr<PageInfoProvider const> pages) const = 0;
    virtual boost::shared_ptr<PageInfoProvider> createPageInfoProvider() const = 0;
    virtual boost::shared_ptr<NavigationControl> getNavigationControl() = 0;
    virtual void setResourceRequestListener(boost::shared_ptr<ResourceRequestListener> listener) = 0;
    virtual Types::Position const createPositionFromLongPosition(boost::shared_ptr<std::string> longPosition) = 0;
    virtual Types::Position const createPositionFromShortPosition(int64_t shortPosition) = 0;
    virtual Types::Position const createPositionFromPoint(PageInfoProvider const& pages, unsigned int pageIndex,
                                                          double x, double y) const = 0;
    // False when the position has no point.
    virtual bool extractPointFromPosition(Types::Position const& position, double& x, double& y) const = 0;
    virtual void setDecorationDataProvider(boost::shared_ptr<DecorationDataProvider> provider) = 0;
    virtual boost::shared_ptr<DecorationStyle> createGraphicalHighlightStyle(Types::Color const& color, float width1,
                                                                             float width2) = 0;
    virtual boost::shared_ptr<DecorationStyle> createDecorationStyle(Types::Color const& first,
                                                                     Types::Color const& second,
                                                                     Types::Color const& third, float width1,
                                                                     float width2) = 0;
    virtual boost::shared_ptr<DecorationStyle> createDefaultDecorationStyle(eDefaultDecorationStyle style) = 0;
    virtual void modifyDecorationStyle(boost::shared_ptr<DecorationStyle> style, Types::Color const& first,
                                       Types::Color const& second, Types::Color const& third, float width1,
                                       float width2) = 0;
    virtual ~Book();
};

} // namespace Core
} // namespace Vesk
