#include <algorithm>
#include <set>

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

class BookReader {
public:
    explicit BookReader(quorsdk::IDigitalBook &aBook) : fBook(aBook) {}

    bool open()
    {
        if (fBook.getBookContent(fContent) != 0 || !fContent) return false;
        return fContent->getDefaultReadingOrder(fOrder) == 0 && fOrder;
    }
    int32_t sectionCount() { return fOrder->getSectionCount(); }

    // The PDF resource that section shows; empty when it has none.
    SharedPtr<quorsdk::IResource> pageResource(int32_t aIndex)
    {
        SharedPtr<quorsdk::IDocSection> section;
        if (fContent->getSection(section, fOrder->getSectionAt(aIndex)) != 0 || !section) return {};
        for (const auto &layout : section->getPageTemplates()) {
            if (!layout) continue;
            std::set<quorsdk::SymbolID> stories;
            if (SharedPtr<quorsdk::IResource> found = search(layout->getStructure(), stories, 0)) return found;
        }
        return {};
    }

    std::string readStream(const SharedPtr<quorsdk::IResource> &aResource)
    {
        SharedPtr<quorsdk::__ISimpleIStream> stream;
        if (aResource->getContentStream(stream) != 0 || !stream || !stream->isValid()) return std::string();
        const int64_t size = stream->getSize();
        if (size <= 0 || size > kMaxPdfBytes || !stream->seek(0)) return std::string();
        std::string bytes(static_cast<std::size_t>(size), '\0');
        int64_t done = 0;
        while (done < size) {
            const int n = stream->read(&bytes[static_cast<std::size_t>(done)],
                                       static_cast<int>(std::min<int64_t>(size - done, 1 << 20)));
            if (n <= 0) return std::string();
            done += n;
        }
        return bytes;
    }

private:
    // Depth first: the first structure that names a PDF resource, through the storylines
    // the structures name (each storyline once).
    SharedPtr<quorsdk::IResource> search(const SharedPtr<quorsdk::IStructure> &aNode,
                                         std::set<quorsdk::SymbolID> &aStories, int aDepth)
    {
        if (!aNode || aDepth > kMaxDepth) return {};
        const SharedPtr<quorsdk::__PropertyList> &properties = aNode->getPropertyList();
        const quorsdk::PropertyValue name = property(properties, quorsdk::kSym_resource_name);
        if (name.isSymbol() && name.getPayload() != 0) {
            SharedPtr<quorsdk::IResource> resource;
            if (fContent->getResource(resource, name.getPayload()) == 0 && resource && isPdf(resource)) return resource;
        }
        const quorsdk::PropertyValue story = property(properties, quorsdk::kSym_story_name);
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

    static bool isPdf(const SharedPtr<quorsdk::IResource> &aResource)
    {
        const quorsdk::PropertyValue format = property(aResource->getPropertyList(), quorsdk::kSym_format);
        return format.isSymbol() && format.getPayload() == quorsdk::kSym_pdf;
    }

    quorsdk::IDigitalBook &fBook;
    SharedPtr<quorsdk::IBookContent> fContent;
    SharedPtr<quorsdk::IReadingOrder> fOrder;
};

}  // namespace

PageSource::PageSource(const boost::any &aBook)
{
    if (const auto *prepared = boost::any_cast<boost::shared_ptr<PageSource>>(&aBook)) {
        if (*prepared) {
            fPages = (*prepared)->fPages;
            fPdfs = (*prepared)->fPdfs;
        }
        return;
    }
    const SharedPtr<quorsdk::IDigitalBook> *book = boost::any_cast<SharedPtr<quorsdk::IDigitalBook>>(&aBook);
    if (!book || !*book) return;
    try {
        BookReader reader(**book);
        if (!reader.open()) return;
        const int32_t count = reader.sectionCount();
        for (int32_t i = 0; i < count; ++i) {
            SharedPtr<quorsdk::IResource> resource = reader.pageResource(i);
            if (!resource) {
                fPages.push_back(Page());
                continue;
            }
            const SharedPtr<quorsdk::__PropertyList> properties = resource->getPropertyList();
            const quorsdk::PropertyValue index = property(properties, quorsdk::kSym_page_index);
            const char *location = resource->getLocation();
            const std::string name = location ? location : "";
            bool known = false;
            for (const auto &pdf : fPdfs) known = known || pdf->name == name;
            addPdfPage(name, known ? std::string() : reader.readStream(resource), index.isIntegerKind() ? index.getInt() : -1,
                       property(properties, quorsdk::kSym_resource_width).getFloat(),
                       property(properties, quorsdk::kSym_resource_height).getFloat());
        }
    } catch (const std::exception &) {
        fPages.clear();
        fPdfs.clear();
    }
}

}  // namespace quordoc
