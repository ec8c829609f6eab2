// The framework's book over one opened SDK book. It owns the SDK book and hands out the
// objects that read it: its information, container handler, page information providers, its
// table of contents and, for fixed-layout books, thumbnail renderers. It makes the renderer
// document over the SDK book on first need and answers the document's container requests
// by passing them to the application's listener, and builds content viewers over that
// document, and converts between framework positions and the SDK's (points in hundredths,
// as 16.16 numbers), makes word iterators over its default reading order and registers
// decoration styles with the document.
#ifndef QUORADAPTER_BOOKQUOR_H
#define QUORADAPTER_BOOKQUOR_H

#include <cstdint>
#include <memory>
#include <string>

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/mutex.hpp>

#include <Vesk/Core/Book.h>

#include "IDigitalBook.h"
#include "SharedPtr.h"
#include "interface/Document.h"

namespace Vesk {
namespace Plugin {

class BookInfoQuor;
class ContainerHandlerQuor;
class DocumentDecorationProvider;
class NavigationControlQuor;

class BookQuor : public boost::enable_shared_from_this<BookQuor>,
                 public Core::Book,
                 public quor::Callbacks::Resource::Handler {
public:
    // Empty for an empty SDK book.
    static boost::shared_ptr<BookQuor> create(quorsdk::SharedPtr<quorsdk::IDigitalBook> book);

    explicit BookQuor(quorsdk::SharedPtr<quorsdk::IDigitalBook> book);
    ~BookQuor() override;

    // A copy of the SDK book pointer; no lock.
    quorsdk::SharedPtr<quorsdk::IDigitalBook const> getSDKBook() const;

    // The renderer document, made once (starting the renderer first) and shared with its
    // viewers; it closes when its last holder lets go. Empty, after a message, while the
    // renderer refuses it: the next call tries again.
    std::shared_ptr<quor::IDocument> getQuorDocument() const;

    // From the renderer: hands the container id to the listener, if one is set. The listener
    // is called outside the book's lock, so it may replace itself.
    void requestContainer(quorsdk::ImmutableString const& name, bool urgent) override;

    // Made on the first call and kept.
    boost::shared_ptr<Core::ContainerHandler> getContainerHandler() const override;
    // Made on the first call and kept; when it cannot be made, empty, and tried again next time.
    boost::shared_ptr<Core::BookInfo> getBookInfo() const override;
    using Core::Book::createWordIterator;
    // A new iterator at the start position, or at the first word when there is none or it is
    // not found; empty, after a message, when the content offers no iterator.
    boost::shared_ptr<Types::WordIterator> createWordIterator(boost::shared_ptr<Types::Position> position) const override;
    using Core::Book::createContentViewer;
    // A plug-in host holding the book, the viewer's handlers and, in stage 0, the adapter
    // plug-in (registered as "VeskQuorAdapter"), the marginal plug-in when shown and the
    // selection plug-in. Empty, after a message, without settings or book information; a bare
    // host, after a message, when the renderer refuses the document, its view or the plug-in.
    // A plug-in ID that is not registered throws std::invalid_argument.
    boost::shared_ptr<Core::ContentViewer> createContentViewer(boost::shared_ptr<Core::ViewSettings> settings) const override;
    // A new initialised renderer; empty without settings, for a book that is not fixed-layout
    // and when the renderer refuses its view.
    boost::shared_ptr<Core::ThumbnailRenderer> createThumbnailRenderer(
        boost::shared_ptr<Core::ViewSettings> settings, boost::shared_ptr<Core::PageInfoProvider const> pages) const override;
    // A new loaded provider at each call; empty when the book has no pages.
    boost::shared_ptr<Core::PageInfoProvider> createPageInfoProvider() const override;
    // Made on the first call that can make it and kept; empty, after a message, while the SDK
    // book answers no navigation information or no content.
    boost::shared_ptr<Core::NavigationControl> getNavigationControl() override;
    void setResourceRequestListener(boost::shared_ptr<Core::ResourceRequestListener> listener) override;
    Types::Position const createPositionFromLongPosition(boost::shared_ptr<std::string> longPosition) override;
    Types::Position const createPositionFromShortPosition(int64_t shortPosition) override;
    // Empty for a coordinate outside 0 ... 655.35 (or NaN), an unknown page or a provider of
    // another kind of book.
    Types::Position const createPositionFromPoint(Core::PageInfoProvider const& pages, unsigned int pageIndex, double x,
                                                  double y) const override;
    bool extractPointFromPosition(Types::Position const& position, double& x, double& y) const override;
    // The document keeps the first provider's adapter for its life; later providers retarget it.
    void setDecorationDataProvider(boost::shared_ptr<Core::DecorationDataProvider> provider) override;
    // The style operations make the document when needed and answer empty without one, or
    // when it registers nothing. Decoration styles are custom type 0x1000000, graphical
    // highlights 0x2000000; colours travel as ARGB.
    boost::shared_ptr<Core::DecorationStyle> createGraphicalHighlightStyle(Types::Color const& color, float width1,
                                                                           float width2) override;
    boost::shared_ptr<Core::DecorationStyle> createDecorationStyle(Types::Color const& first, Types::Color const& second,
                                                                   Types::Color const& third, float width1,
                                                                   float width2) override;
    boost::shared_ptr<Core::DecorationStyle> createDefaultDecorationStyle(eDefaultDecorationStyle style) override;
    void modifyDecorationStyle(boost::shared_ptr<Core::DecorationStyle> style, Types::Color const& first,
                               Types::Color const& second, Types::Color const& third, float width1,
                               float width2) override;

private:
    quorsdk::SharedPtr<quorsdk::IDigitalBook> m_book;
    // Outlives the document: the document's deleter holds it too.
    boost::shared_ptr<DocumentDecorationProvider> m_decorations;
    mutable boost::mutex m_documentMutex;
    mutable std::shared_ptr<quor::IDocument> m_document;
    mutable boost::mutex m_infoMutex;
    mutable boost::shared_ptr<BookInfoQuor> m_info;
    mutable boost::mutex m_containerMutex;
    mutable boost::shared_ptr<ContainerHandlerQuor> m_containers;
    boost::mutex m_navigationMutex;
    boost::shared_ptr<NavigationControlQuor> m_navigation;
    boost::mutex m_listenerMutex;
    boost::shared_ptr<Core::ResourceRequestListener> m_resourceListener;
};

}  // namespace Plugin
}  // namespace Vesk

#endif
