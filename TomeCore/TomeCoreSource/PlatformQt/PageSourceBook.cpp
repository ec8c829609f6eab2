/*
 * Supplies PageSource with pages taken from a book, putting off each read until its result is
 * needed. forBook finds or makes the source, whose constructor opens a Reader and takes the
 * reading order. page() then fetches a section on first use and caches it in fKnown, pdfNamed
 * gives its PDF a place in fPdfs, and pdfOf loads the bytes when a drawing needs them. fMutex
 * guards these lists but is not held during the reads; each Pdf has its own lock for loading.
 */
#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>

#include "IBookContent.h"
#include "IDigitalBook.h"
#include "IReadingOrder.h"
#include "IStructure.h"
#include "PageLayouts.h"
#include "PageRenderPdf.h"
#include "PropertyList.h"
#include "Resource.h"
#include "SimpleIStream.h"
#include "StoryLine.h"
#include "DocSection.h"
#include "UlxSymbols.h"

namespace quordoc {

namespace {

using quorsdk::SharedPtr;

// Deeper trees are not pages the conversion writes.
const int kMaxDepth = 32;
// A stored PDF larger than this is not read into memory.
const int64_t kMaxPdfBytes = int64_t(1) << 30;

quorsdk::PropertyValue property(const SharedPtr<quorsdk::__PropertyList> &aList, quorsdk::SymbolID aId)
{
    return aList ? aList->getProperty(aId) : quorsdk::PropertyValue();
}

quorsdk::PropertyValue propertyOf(const SharedPtr<quorsdk::IResource> &aResource, quorsdk::SymbolID aId)
{
    return property(aResource->getPropertyList(), aId);
}

bool isPdf(const SharedPtr<quorsdk::IResource> &aResource)
{
    const quorsdk::PropertyValue format = propertyOf(aResource, quorsdk::kSym_format);
    return format.isSymbol() && format.getPayload() == quorsdk::kSym_pdf;
}

}  // namespace

// Reads pages out of a book: its default reading order, and for one section the PDF
// resource its page shows. Any thread; the book's content serialises its own lookups.
class PageSource::Reader {
public:
    explicit Reader(const SharedPtr<quorsdk::IDigitalBook> &aBook) : fBook(aBook) {}

    // Must succeed before the other methods are called, since they use fContent without testing
    // it. The PageSource constructor keeps only a reader that opened.
    bool open()
    {
        SharedPtr<quorsdk::IReadingOrder> order;
        if (fBook->getBookContent(fContent) != 0 || !fContent) return false;
        return fContent->getDefaultReadingOrder(order) == 0 && order;
    }

    // The section of each entry of the book's reading order as it is now.
    std::vector<int32_t> order()
    {
        std::vector<int32_t> ids;
        SharedPtr<quorsdk::IReadingOrder> order;
        if (fContent->getDefaultReadingOrder(order) != 0 || !order) return ids;
        const int32_t count = order->getSectionCount();
        // A negative count would become a huge unsigned size in the cast, hence the clamp to 0.
        ids.reserve(static_cast<std::size_t>(std::max(count, 0)));
        for (int32_t i = 0; i < count; ++i) ids.push_back(order->getSectionAt(i));
        return ids;
    }

    // The page of the section: its size and PDF page, the PDF's stream name in aName and
    // the resource that holds it in aResource (empty for a page without a PDF).
    void readPage(int32_t aSection, Page &aPage, std::string &aName, SharedPtr<quorsdk::IResource> &aResource)
    {
        SharedPtr<quorsdk::IResource> resource = pageResource(aSection);
        // Without a PDF resource the outputs stay as they came in, so the page keeps size 0 x 0
        // and pdf -1.
        if (!resource) return;
        const quorsdk::PropertyValue index = propertyOf(resource, quorsdk::kSym_page_index);
        // Anything but an integer gives -1, which renderPdfPage refuses.
        aPage.pdfIndex = index.isIntegerKind() ? index.getInt() : -1;
        const float width = propertyOf(resource, quorsdk::kSym_resource_width).getFloat();
        const float height = propertyOf(resource, quorsdk::kSym_resource_height).getFloat();
        if (width > 0 && height > 0) {
            aPage.width = width;
            aPage.height = height;
        }
        const char *location = resource->getLocation();
        aName = location ? location : "";
        aResource = resource;
    }

    // Returns the whole stream or an empty string, which openPdfBytes turns into a null document.
    std::string readStream(const SharedPtr<quorsdk::IResource> &aResource)
    {
        SharedPtr<quorsdk::__ISimpleIStream> stream;
        if (aResource->getContentStream(stream) != 0 || !stream || !stream->isValid()) return std::string();
        const int64_t size = stream->getSize();
        if (size <= 0 || size > kMaxPdfBytes || !stream->seek(0)) return std::string();
        std::string bytes(static_cast<std::size_t>(size), '\0');
        int64_t done = 0;
        // Each request is at most 1 MiB, which fits the int count, and may be answered with less,
        // so 2.5 MiB takes at least three reads. A read that gives nothing before the end discards
        // the whole result.
        while (done < size) {
            const int n = stream->read(&bytes[static_cast<std::size_t>(done)],
                                       static_cast<int>(std::min<int64_t>(size - done, 1 << 20)));
            if (n <= 0) return std::string();
            done += n;
        }
        return bytes;
    }

private:
    // The PDF resource that section shows; empty when it has none.
    SharedPtr<quorsdk::IResource> pageResource(int32_t aSection)
    {
        SharedPtr<quorsdk::IDocSection> section;
        if (fContent->getSection(section, aSection) != 0 || !section) return {};
        for (const auto &layout : section->getPageTemplates()) {
            if (!layout) continue;
            // Each template starts with a new set, so a storyline searched under one template is
            // searched again under the next.
            std::set<quorsdk::SymbolID> stories;
            if (SharedPtr<quorsdk::IResource> found = search(layout->getStructure(), stories, 0)) return found;
        }
        return {};
    }

    // Depth first: the first structure that names a PDF resource, through the storylines
    // the structures name (each storyline once).
    SharedPtr<quorsdk::IResource> search(const SharedPtr<quorsdk::IStructure> &aNode,
                                         std::set<quorsdk::SymbolID> &aStories, int aDepth)
    {
        // The root has depth 0, so nodes down to depth 32 are examined. Following a storyline and
        // stepping to a child both add one.
        if (!aNode || aDepth > kMaxDepth) return {};
        const SharedPtr<quorsdk::__PropertyList> &properties = aNode->getPropertyList();
        const quorsdk::PropertyValue name = property(properties, quorsdk::kSym_resource_name);
        if (name.isSymbol() && name.getPayload() != 0) {
            SharedPtr<quorsdk::IResource> resource;
            // A resource that is absent or not a PDF does not end the search; the storyline and
            // then the children are tried.
            if (fContent->getResource(resource, name.getPayload()) == 0 && resource && isPdf(resource)) return resource;
        }
        const quorsdk::PropertyValue story = property(properties, quorsdk::kSym_story_name);
        // insert reports false for a name seen before, which breaks cycles of storylines that
        // refer to each other.
        if (story.isSymbol() && story.getPayload() != 0 && aStories.insert(story.getPayload()).second) {
            SharedPtr<quorsdk::IStoryLine> line;
            if (fContent->getStoryLine(line, story.getPayload()) == 0 && line)
                if (SharedPtr<quorsdk::IResource> found = search(line->getStructure(), aStories, aDepth + 1))
                    return found;
        }
        for (const auto &child : aNode->getChildren())
            if (SharedPtr<quorsdk::IResource> found = search(child, aStories, aDepth + 1)) return found;
        return {};
    }

    SharedPtr<quorsdk::IDigitalBook> fBook;
    SharedPtr<quorsdk::IBookContent> fContent;
};

PageSource::PageSource() {}

// Defined here, where Reader is complete, because unique_ptr needs the full type to delete it.
PageSource::~PageSource() {}

PageSource::PageSource(const boost::any &aBook)
{
    // any_cast on a pointer gives null instead of throwing when the type differs. The page list of
    // a prepared source is copied, while its Pdf objects stay shared.
    if (const auto *prepared = boost::any_cast<boost::shared_ptr<PageSource>>(&aBook)) {
        if (*prepared) {
            std::lock_guard<std::mutex> lock((*prepared)->fMutex);
            fPages = (*prepared)->fPages;
            fPdfs = (*prepared)->fPdfs;
        }
        return;
    }
    const SharedPtr<quorsdk::IDigitalBook> *book = boost::any_cast<SharedPtr<quorsdk::IDigitalBook>>(&aBook);
    if (!book || !*book) return;
    try {
        // Held locally until the order has been read, so a non-null fReader means an opened book,
        // and a failure leaves a source without pages.
        std::unique_ptr<Reader> reader(new Reader(*book));
        if (!reader->open()) return;
        fOrder = reader->order();
        fReader = std::move(reader);
    } catch (const std::exception &) {
        fOrder.clear();
        fReader.reset();
    }
}

boost::shared_ptr<PageSource> PageSource::forBook(const boost::any &aBook)
{
    if (const auto *prepared = boost::any_cast<boost::shared_ptr<PageSource>>(&aBook))
        if (*prepared) return *prepared;
    const SharedPtr<quorsdk::IDigitalBook> *book = boost::any_cast<SharedPtr<quorsdk::IDigitalBook>>(&aBook);
    // Without a usable book the caller gets a new source with no pages, which is not entered in
    // the map.
    if (!book || !*book) return boost::make_shared<PageSource>(aBook);
    // The sources of the books open now; a source holds its book, so an address is not
    // reused while its source lives. Never destroyed: views may close after exit handlers.
    static std::mutex *mutex = new std::mutex;
    static auto *sources = new std::map<quorsdk::IDigitalBook *, boost::weak_ptr<PageSource>>;
    // Stays locked while a source is made, so two threads opening the same book get the same one.
    std::lock_guard<std::mutex> lock(*mutex);
    for (auto it = sources->begin(); it != sources->end();) it = it->second.expired() ? sources->erase(it) : std::next(it);
    boost::weak_ptr<PageSource> &slot = (*sources)[book->get()];
    if (boost::shared_ptr<PageSource> live = slot.lock()) return live;
    boost::shared_ptr<PageSource> made = boost::make_shared<PageSource>(aBook);
    slot = made;
    return made;
}

void PageSource::refresh()
{
    if (!fReader) return;
    std::vector<int32_t> order;
    try {
        // Read before fMutex is taken, so pages stay available meanwhile.
        order = fReader->order();
    } catch (const std::exception &) {
        return;
    }
    std::lock_guard<std::mutex> lock(fMutex);
    if (order == fOrder) return;
    fOrder.swap(order);
    // When the order goes from 5, 7, 9 to 7, 9, 11, section 5 is dropped, 7 and 9 keep their
    // pages, and 11 is read on first use. fPdfs is left alone, since pages refer to it by index.
    std::unordered_set<int32_t> kept(fOrder.begin(), fOrder.end());
    for (auto it = fKnown.begin(); it != fKnown.end();) it = kept.count(it->first) ? std::next(it) : fKnown.erase(it);
}

bool PageSource::page(unsigned aIndex, Page &aPage) const
{
    int32_t section = 0;
    {
        std::lock_guard<std::mutex> lock(fMutex);
        if (!fReader) {
            if (aIndex >= fPages.size()) return false;
            aPage = fPages[aIndex];
            return true;
        }
        if (aIndex >= fOrder.size()) return false;
        section = fOrder[aIndex];
        auto known = fKnown.find(section);
        if (known != fKnown.end()) {
            aPage = known->second;
            return true;
        }
        ++fSectionReads;
    }
    // Read without the lock: other pages stay available meanwhile.
    Page read;
    std::string name;
    SharedPtr<quorsdk::IResource> resource;
    try {
        fReader->readPage(section, read, name, resource);
    } catch (const std::exception &) {
        // A failed read is cached as a page without size or PDF, so it is not tried again while
        // the section stays known.
        read = Page();
        resource.reset();
    }
    // pdfNamed locks fMutex itself and std::mutex is not recursive, so this call has to stay
    // outside the locked scopes.
    if (resource) read.pdf = pdfNamed(name, resource);
    std::lock_guard<std::mutex> lock(fMutex);
    // Another thread may have read the same section meanwhile; emplace keeps the first entry, and
    // both callers get that one.
    aPage = fKnown.emplace(section, read).first->second;
    return true;
}

int PageSource::pdfNamed(const std::string &aName, const SharedPtr<quorsdk::IResource> &aResource) const
{
    std::lock_guard<std::mutex> lock(fMutex);
    for (std::size_t p = 0; p < fPdfs.size(); ++p)
        if (fPdfs[p]->name == aName) return static_cast<int>(p);
    boost::shared_ptr<Pdf> pdf(new Pdf);
    pdf->name = aName;
    pdf->resource = aResource;
    // Entries are appended and never removed, because Page::pdf holds indexes that must stay
    // valid.
    fPdfs.push_back(pdf);
    return static_cast<int>(fPdfs.size() - 1);
}

boost::shared_ptr<PageSource::Pdf> PageSource::pdfOf(const Page &aPage, bool aRead) const
{
    boost::shared_ptr<Pdf> pdf;
    {
        std::lock_guard<std::mutex> lock(fMutex);
        if (aPage.pdf < 0 || static_cast<std::size_t>(aPage.pdf) >= fPdfs.size()) return pdf;
        // The pointer is copied out so that the entry can be used after fMutex is released, even
        // if fPdfs grows.
        pdf = fPdfs[aPage.pdf];
    }
    // This acquire pairs with the release store below, so a thread that sees loaded set also sees
    // the finished document.
    if (pdf->loaded.load(std::memory_order_acquire)) return pdf;
    if (!aRead) return boost::shared_ptr<Pdf>();
    // One reader of a PDF at a time; the others wait for its document.
    std::lock_guard<std::mutex> loading(pdf->loading);
    // Tested again, as another thread may have loaded the PDF while this one waited.
    if (!pdf->loaded.load(std::memory_order_acquire)) {
        try {
            if (fReader && pdf->resource) pdf->document = openPdfBytes(fReader->readStream(pdf->resource));
        } catch (const std::exception &) {
            pdf->document.reset();
        }
        pdf->resource.reset();
        // Set after a failure too: the document is then null and the PDF is not read again.
        pdf->loaded.store(true, std::memory_order_release);
    }
    return pdf;
}

}  // namespace quordoc
