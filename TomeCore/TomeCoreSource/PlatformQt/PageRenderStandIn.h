// Page rendering until the document-view library and the previewer are part of the
// program: the same names and calls, drawn with the PDF access layer. A book's pages are
// the sections of its default reading order; each page shows the PDF page its resource
// names (format pdf, page_index) from the PDF stored in the book, at the page's size.
// UI thread only, except ThumbnailRenderer, whose calls are serialised by its lock.
#ifndef QUORDOC_PAGERENDERSTANDIN_H
#define QUORDOC_PAGERENDERSTANDIN_H

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/any.hpp>
#include <boost/shared_ptr.hpp>

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "EventDispatcher.h"
#include "SharedPtr.h"
#include "Vesk/Core/ViewSettings.h"
#include "Vesk/Types/Dimension2D.h"

namespace quorsdk {
class IDigitalBook;
class IResource;
}

namespace quordoc {

typedef int Result;
enum { kResultSuccess = 0, kResultFailure = 1 };

// The pages of one book: count, sizes and images. Built from a boost::any holding a
// quorsdk::SharedPtr<quorsdk::IDigitalBook> (a book it cannot read has no pages) or a
// boost::shared_ptr<PageSource> prepared by the caller (its pages are shared).
// Over a book, only the reading order is read up front: a page's section (and the PDF it
// shows) is read when the page is first measured or drawn, and kept by section id until
// the section leaves the reading order. Safe to use from several threads.
class PageSource {
public:
    PageSource();
    explicit PageSource(const boost::any &aBook);
    ~PageSource();
    PageSource(const PageSource &) = delete;
    PageSource &operator=(const PageSource &) = delete;

    // The one page source of an opened book, shared by every view of it while any holds
    // it; a prepared source is handed back as it is. Never null.
    static boost::shared_ptr<PageSource> forBook(const boost::any &aBook);

    // Appends a page that shows page aPdfIndex of the PDF stored as aName; the bytes are
    // read only for the first page of a name.
    void addPdfPage(const std::string &aName, const std::string &aBytes, int aPdfIndex, float aWidth, float aHeight);
    unsigned pageCount() const;
    // False for an index outside the pages.
    bool pageSize(unsigned aIndex, float &aWidth, float &aHeight) const;
    // The page drawn into aWidth x aHeight pixels; a null image when it cannot be drawn.
    // Reads the page's PDF first when it is not read yet.
    QImage render(unsigned aIndex, int aWidth, int aHeight) const;
    // As render, but false (aImage untouched) when the page's PDF is not read yet, instead
    // of reading it.
    bool renderIfRead(unsigned aIndex, int aWidth, int aHeight, QImage &aImage) const;
    // Reads the page's section and PDF, when not read yet.
    void prepare(unsigned aIndex) const;
    // Takes the book's reading order again after an edit: the pages of sections already
    // read stay as they are, sections that left the order are forgotten, new ones are read
    // when their page is needed. Nothing is read for an unchanged order.
    void refresh();
    // Sections read so far (each read of a section's page counts once).
    std::size_t sectionReads() const;

    struct Page {
        float width = 0;
        float height = 0;
        int pdfIndex = -1;
        int pdf = -1;  // index into fPdfs
    };
    struct Pdf;
    class Reader;

private:
    // The page of the entry, read from the book when not known yet; false without one.
    bool page(unsigned aIndex, Page &aPage) const;
    // The index in fPdfs of the PDF stored under the name; a new one is read later from
    // the resource.
    int pdfNamed(const std::string &aName, const quorsdk::SharedPtr<quorsdk::IResource> &aResource) const;
    // The PDF of the page; with aRead it is read first when it is not, else it is null
    // until it is read.
    boost::shared_ptr<Pdf> pdfOf(const Page &aPage, bool aRead) const;

    mutable std::mutex fMutex;
    // Over a book: the section of each page, and the pages read so far by section.
    std::vector<int32_t> fOrder;
    mutable std::unordered_map<int32_t, Page> fKnown;
    // Prepared pages, in order.
    std::vector<Page> fPages;
    mutable std::vector<boost::shared_ptr<Pdf>> fPdfs;
    std::unique_ptr<Reader> fReader;
    mutable std::size_t fSectionReads = 0;
};

// The page information of an opened book: its page count and the size of each page in
// whole points. Shares the pages it was made from.
class PageInfoProvider {
public:
    explicit PageInfoProvider(boost::shared_ptr<const PageSource> aPages) : fPages(std::move(aPages)) {}
    unsigned int getPageCount() const;
    // 0 x 0 for an index at or past the page count and for a page without a size.
    Vesk::Types::Dimension2D getPageDimension(unsigned int aIndex) const;

private:
    boost::shared_ptr<const PageSource> fPages;
};

// Told when a navigation of the view has completed.
class NavigationListener {
public:
    virtual ~NavigationListener() {}
    virtual void onGotoTransitionEnd() = 0;
};

// Publishes the navigation-finished event (kEventDocViewNavigated) for each completed go-to.
class EventNavigationListener : public NavigationListener {
public:
    explicit EventNavigationListener(const quorsdk::SharedPtr<tomecore::EventDispatcher> &aDispatcher)
        : fDispatcher(aDispatcher)
    {
    }
    void onGotoTransitionEnd() override;

private:
    quorsdk::SharedPtr<tomecore::EventDispatcher> fDispatcher;
};

class QuorDocView : public QWidget {
    Q_OBJECT

public:
    // Once per process; later calls do nothing.
    static void initialize(const std::string &aPluginFolder, const std::string &aResourceBundle);

    QuorDocView(const Vesk::Core::ViewSettings &aSettings, bool aUserActions, bool aNavigation, QWidget *aParent);
    ~QuorDocView() override;

    Result openBook(const boost::any &aBook, int aStartPage);
    void addNavigationListener(const boost::shared_ptr<NavigationListener> &aListener);
    unsigned pageCount() const;
    // Empty before a book is open.
    boost::shared_ptr<PageInfoProvider> getPageInfoProvider() const;
    // Layout 1 fits the page into the widget, 2 fits its width, both enlarged by the
    // content zoom; the default layout draws the page at its own size times the zoom.
    Result setSectionLayout(Vesk::Core::ViewSettings::eSectionLayout aLayout);
    Result setContentZoom(float aZoom);
    // 1 when no book is open.
    Result applySettings();
    // 1 when no book is open or the index is outside it.
    Result gotoSection(unsigned aIndex);
    void pause();
    void resume(bool aForce);
    Result refresh();
    void enableUserAction(bool aEnabled) { fUserActions = aEnabled; }

    unsigned currentSection() const { return fCurrent; }
    float appliedZoom() const { return fApplied.getContentZoom(); }
    // The image painted for the current page (null before a book is open).
    const QImage &pageImage() const { return fImage; }

signals:
    // A page's PDF was read on the loader thread (queued to the view's own thread).
    void pageRead();

protected:
    void paintEvent(QPaintEvent *aEvent) override;
    void resizeEvent(QResizeEvent *aEvent) override;

private:
    // Draws the current page; a page whose PDF is not read yet is drawn once the loader
    // has read it, the background shown meanwhile.
    void renderCurrent();
    void readInBackground(unsigned aIndex);

    Vesk::Core::ViewSettings fSettings;
    Vesk::Core::ViewSettings fApplied;
    bool fUserActions;
    boost::shared_ptr<PageSource> fPages;
    std::vector<boost::shared_ptr<NavigationListener>> fListeners;
    unsigned fCurrent = 0;
    bool fPaused = false;
    QImage fImage;
    // Reads one page's PDF at a time; joined before the view goes.
    std::thread fLoader;
    std::atomic<bool> fLoading{false};
};

class ThumbnailRenderer {
public:
    ThumbnailRenderer();
    ~ThumbnailRenderer();
    Result initBook(const std::string &aPluginFolder, const std::string &aResourceBundle, boost::any &aBook,
                    const boost::shared_ptr<Vesk::Core::ViewSettings> &aSettings);
    unsigned pageCount();
    // The page fitted into aWidth x aHeight keeping its aspect ratio; empty when the page
    // has no size or cannot be drawn.
    QPixmap thumbnailImageOfSize(unsigned aWidth, unsigned aHeight, unsigned aIndex);
    void refresh();

private:
    std::mutex fMutex;
    boost::shared_ptr<Vesk::Core::ViewSettings> fSettings;
    boost::shared_ptr<PageSource> fPages;
};

}  // namespace quordoc

#endif
