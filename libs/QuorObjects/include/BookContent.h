// The content of a book: the way to its objects by id, and the book-wide tables loaded
// once (styles with the default element styles, resource paths) and the reading orders.
#ifndef QUORSDK_BOOKCONTENT_H
#define QUORSDK_BOOKCONTENT_H

#include <atomic>
#include <unordered_map>
#include <utility>

#include <boost/thread/shared_mutex.hpp>
#include <boost/weak_ptr.hpp>

#include "EmbeddedFont.h"
#include "Gradient.h"
#include "IBookContent.h"
#include "IReadingOrder.h"
#include "Mutex.h"
#include "SharedPtr.h"
#include "StringTable.h"
#include "TextBlockCache.h"

namespace quorsdk {

class IContentIterator;
class IDocumentData;
class ISectionMetadata;

class IBookStorage;
class IDigitalBook;

class QUORSDK_API BookContent : public IBookContent {
public:
    // Neither is owned beyond the shared storage.
    BookContent(IDigitalBook *book, const SharedPtr<IBookStorage> &storage);
    ~BookContent() override;
    BookContent(const BookContent &) = delete;
    BookContent &operator=(const BookContent &) = delete;

    // Styles load once on first use: every style group, then the default element styles
    // the book mentions but does not define. A style not in a group is read on demand.
    // 0, or 2 for id 0 or no such style.
    int getStyle(SharedPtr<__PropertyList> &out, SymbolID styleId) override;
    void addStyle(SymbolID styleId, const SharedPtr<__PropertyList> &style) override;

    // Objects by id: the object manager's (editable books), else the cache, else read
    // from the storage. 2 for id 0; the storage's code when it has no such entity; the
    // creator's code when it cannot be read. An object of another kind in the manager
    // gives 0 with out empty.
    int getStructure(SharedPtr<IStructure> &out, SymbolID id) override;
    int getStoryLine(SharedPtr<IStoryLine> &out, SymbolID id) override;
    int getSection(SharedPtr<IDocSection> &out, SymbolID id) override;
    // Read anew on every call.
    int getComponent(SharedPtr<IComponent> &out, SymbolID id) override;
    int getComponentLayout(SharedPtr<IComponentLayout> &out, SymbolID id) override;
    int getAuxiliaryData(SharedPtr<IAuxiliaryData> &out, SymbolID id) override;
    int getAuxiliaryDataFor(SymbolID objectId, SharedPtr<IAuxiliaryData> &out) override;
    // The section's section_metadata entity, read anew; 13 when there is none.
    int getSectionMetadata(SymbolID sectionId, SharedPtr<ISectionMetadata> &out);
    // The document data, read once; an empty one when the book has none.
    int getDocumentData(SharedPtr<IDocumentData> &out) override;
    // A content iterator over the sections of the list, or of the reading order: 0, or 17
    // (with the iterator in out when it was made but cannot stand on its first structure).
    int createContentIterator(const Vector<int32_t> &sections, SharedPtr<IContentIterator> &out);
    int createReadingOrderIterator(const SharedPtr<IReadingOrder> &order, SharedPtr<IContentIterator> &out);
    // The last two text blocks read are kept. 2 for id 0, 13 when it cannot be had.
    int getTextBlock(SharedPtr<__TextBlock> &out, SymbolID id) override;
    const TextBlockCache &textBlocks() const { return m_textBlocks; }
    // Word iterators over a reading order or one structure (flags as the ICU word iterator's).
    int createWordIterator(SharedPtr<IReadingOrder> order, SharedPtr<IWordIterator> &out, int32_t flags) override;
    int createStructureWordIterator(const SharedPtr<IStructure> &structure, int32_t flags,
                                    SharedPtr<IWordIterator> &out) override;
    int getAnchor(uint32_t anchorId, AnchorRecord *out) override;
    // The section of a structure, from the book's position map.
    int getSectionIdForPosition(int32_t &out, int32_t structureId, const PositionValue &value) override;

    int getDefaultReadingOrder(SharedPtr<IReadingOrder> &out) override;
    // Appends a reading order (names need not be unique); 0.
    int addReadingOrder(SymbolID name, const ImmutableString &title, const SectionIdVector &sections);
    std::size_t readingOrderCount() const;
    // A copy of the list: (name id, reading order) in the order added.
    Vector<std::pair<int32_t, SharedPtr<IReadingOrder>>> getReadingOrders() const;

    // Resources are read anew on every call unless the object manager holds them; the
    // entity must be an external_resource, a plugin or untyped (else 1).
    int getResource(SharedPtr<IResource> &out, SymbolID id) override;
    int lookupResource(SharedPtr<IResource> &out, SymbolID id) override;
    int getResourceProperties(SharedPtr<__PropertyList> &out, SymbolID id) override;
    // Gradients read are kept. 2 for id 0, 13 when it cannot be had.
    int getGradient(SharedPtr<__GradientDefinition> &out, SymbolID id) override;
    void addGradient(SymbolID id, const SharedPtr<__GradientDefinition> &gradient);
    // Every font entity, read once; threads that ask during the load wait for it.
    int getEmbeddedFonts(const Vector<EmbeddedFontRecord> **out) override;
    void addEmbeddedFont(const EmbeddedFontRecord &font);
    // Every preview_images entity of the section is read until one has the orientation.
    int getPreviewImages(SymbolID sectionId, SymbolID orientation, SharedPtr<IPreviewImages> &out) override;

    int getResourceIdForPath(int32_t &out, const char *path) override;
    // The path, and its lower-case form when that differs, name the resource.
    void addResourcePath(const char *path, int32_t resourceId);

    int findSymbolId(int32_t &out, const char *name) override;
    int32_t addSymbol(const char *name, int32_t length) override;
    int getStoredIdsOfType(SymbolID type, std::vector<std::string> &ids) override;

    // The document data loads once, on the digital book's first getBookContent; other
    // threads asking meanwhile wait until the load has ended.
    bool isDocumentDataLoaded() const { return m_documentDataLoaded; }
    // The code of that first load: 0, 13 when the book has no document data, or the
    // storage's or parser's code (the reading orders are then not known).
    int documentDataLoadResult() const { return m_documentDataLoadResult; }
    int loadDocumentDataOnce();
    // The first document_data entity into the held document data; 0 when held already.
    int loadDocumentData();

    IDigitalBook *getBook() const { return m_book; }

private:
    template <class T>
    using WeakCache = std::unordered_map<int32_t, boost::weak_ptr<T>>;
    template <class T, class Creator>
    int lookUp(SharedPtr<T> &out, SymbolID id, SymbolID type, WeakCache<T> &cache, boost::shared_mutex &lock,
               const char *kind);
    void loadStyles();
    void addDefaultStyles();
    void loadResourcePaths();
    void loadEmbeddedFonts();
    bool findStyle(SymbolID styleId, SharedPtr<__PropertyList> &out) const;

    SharedPtr<IBookStorage> m_storage;

    Vector<std::pair<int32_t, SharedPtr<__GradientDefinition>>> m_gradients;
    mutable boost::shared_mutex m_gradientsLock;

    std::atomic<bool> m_stylesLoaded;
    std::atomic<bool> m_stylesReady;
    std::unordered_map<int32_t, SharedPtr<__PropertyList>> m_styles;
    mutable boost::shared_mutex m_stylesLock;
    Mutex m_stylesLoadMutex;

    Vector<std::pair<int32_t, SharedPtr<IReadingOrder>>> m_readingOrders;
    mutable boost::shared_mutex m_readingOrdersLock;

    std::unordered_map<int32_t, int32_t> m_resourcePaths;
    mutable boost::shared_mutex m_resourcePathsLock;
    Mutex m_resourcePathsLoadMutex;
    std::atomic<bool> m_resourcePathsLoaded;
    std::atomic<bool> m_resourcePathsReady;

    EmbeddedFontVector m_fonts;
    mutable boost::shared_mutex m_fontsLock;
    Mutex m_fontsLoadMutex;
    std::atomic<bool> m_fontsLoaded;
    std::atomic<bool> m_fontsReady;

    IDigitalBook *m_book;
    WeakCache<IStructure> m_structures;
    mutable boost::shared_mutex m_structuresLock;
    WeakCache<IStoryLine> m_storyLines;
    mutable boost::shared_mutex m_storyLinesLock;
    WeakCache<IDocSection> m_sections;
    mutable boost::shared_mutex m_sectionsLock;
    SharedPtr<IDocumentData> m_documentData;
    TextBlockCache m_textBlocks;
    Mutex m_documentDataMutex;
    std::atomic<bool> m_documentDataLoaded;
    // Set under the mutex while the load runs: the loading thread's own nested requests
    // return at once.
    bool m_documentDataLoading = false;
    std::atomic<int> m_documentDataLoadResult;
};

}  // namespace quorsdk

#endif
