#pragma once

// Page thumbnails of a book as pixmaps fitted into a box, without a window or a content
// viewer. pageCount, thumbnailImageOfSize and refresh are serialised by the renderer's own
// mutex, so one renderer may be asked from several threads once it is set up; the initBook
// forms take no lock and run before the renderer is shared.

#include <quordoc/Export.h>

#include <boost/any.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/mutex.hpp>

#include <QPixmap>

#include <string>

namespace Vesk {
namespace Core {
class Book;
class BookInfo;
class ViewSettings;
class ThumbnailRenderer;
} // namespace Core
} // namespace Vesk

namespace quordoc {

class QUORDOC_API ThumbnailRenderer {
public:
    ThumbnailRenderer();
    // Always destroyed through its own type.
    ~ThumbnailRenderer();
    ThumbnailRenderer(ThumbnailRenderer const&) = delete;
    ThumbnailRenderer& operator=(ThumbnailRenderer const&) = delete;

    // Releases the book held before, then takes this one and makes the book's renderer for
    // the settings (shared with the caller; empty settings are replaced by defaults). An
    // empty book leaves the renderer without one.
    virtual void initBook(boost::shared_ptr<Vesk::Core::Book> const& book,
                          boost::shared_ptr<Vesk::Core::ViewSettings> settings);
    // Starts the platform (InitializePlatform), opens the document and takes its book. A
    // document that no parser opens throws Vesk::Core::UnknownFormat and keeps what the
    // renderer held.
    virtual void initBook(std::string const& pluginFolder, std::string const& bundlePath, boost::any& document,
                          boost::shared_ptr<Vesk::Core::ViewSettings> settings);
    // 0 without a book.
    virtual unsigned int pageCount();
    // The page fitted into width x height, keeping its proportions; an empty pixmap when the
    // page has no size or cannot be drawn.
    virtual QPixmap thumbnailImageOfSize(unsigned int width, unsigned int height, unsigned int index);
    // A new book renderer for the held book and settings.
    virtual void refresh();

private:
    void cleanUp();

    boost::shared_ptr<Vesk::Core::Book> book;
    boost::shared_ptr<Vesk::Core::BookInfo> bookInfo;
    boost::shared_ptr<Vesk::Core::ViewSettings> settings;
    boost::shared_ptr<Vesk::Core::ThumbnailRenderer> pageRenderer;
    boost::mutex rendererMutex;
};

} // namespace quordoc
