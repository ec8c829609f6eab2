// Page rendering until the document-view library and the previewer are part of the
// program: the same names and calls, drawn with the PDF access layer. A book's pages are
// the sections of its default reading order; each page shows the PDF page its resource
// names (format pdf, page_index) from the PDF stored in the book, at the page's size.
// UI thread only, except ThumbnailRenderer, whose calls are serialised by its lock.
#ifndef QUORDOC_PAGERENDERSTANDIN_H
#define QUORDOC_PAGERENDERSTANDIN_H

#include <mutex>
#include <string>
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
}

namespace quordoc {

typedef int Result;
enum { kResultSuccess = 0, kResultFailure = 1 };

// The pages of one book: count, sizes and images. Built from a boost::any holding a
// quorsdk::SharedPtr<quorsdk::IDigitalBook> (a book it cannot read has no pages) or a
// boost::shared_ptr<PageSource> prepared by the caller (its pages are shared).
class PageSource {
public:
    PageSource() {}
    explicit PageSource(const boost::any &aBook);
    ~PageSource();
    // Appends a page that shows page aPdfIndex of the PDF stored as aName; the bytes are
    // read only for the first page of a name.
    void addPdfPage(const std::string &aName, const std::string &aBytes, int aPdfIndex, float aWidth, float aHeight);
    unsigned pageCount() const { return static_cast<unsigned>(fPages.size()); }
    // False for an index outside the pages.
    bool pageSize(unsigned aIndex, float &aWidth, float &aHeight) const;
    // The page drawn into aWidth x aHeight pixels; a null image when it cannot be drawn.
    QImage render(unsigned aIndex, int aWidth, int aHeight) const;

    struct Page {
        float width = 0;
        float height = 0;
        int pdfIndex = -1;
        int pdf = -1;  // index into fPdfs
    };
    struct Pdf;

private:
    std::vector<Page> fPages;
    std::vector<boost::shared_ptr<Pdf>> fPdfs;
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

protected:
    void paintEvent(QPaintEvent *aEvent) override;
    void resizeEvent(QResizeEvent *aEvent) override;

private:
    void renderCurrent();

    Vesk::Core::ViewSettings fSettings;
    Vesk::Core::ViewSettings fApplied;
    bool fUserActions;
    boost::any fBook;
    boost::shared_ptr<PageSource> fPages;
    std::vector<boost::shared_ptr<NavigationListener>> fListeners;
    unsigned fCurrent = 0;
    bool fPaused = false;
    QImage fImage;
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
    boost::any fBook;
    boost::shared_ptr<Vesk::Core::ViewSettings> fSettings;
    std::unique_ptr<PageSource> fPages;
};

}  // namespace quordoc

#endif
