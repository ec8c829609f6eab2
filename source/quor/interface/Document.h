// The renderer's document over one opened SDK book. The caller owns it and ends it with
// close(), which deletes it.
#ifndef QUOR_INTERFACE_DOCUMENT_H
#define QUOR_INTERFACE_DOCUMENT_H

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include <boost/thread/shared_mutex.hpp>

#include "BookPositionInfo.h"
#include "IBookContent.h"
#include "IDigitalBook.h"
#include "IReadingOrder.h"
#include "PropertyList.h"
#include "SharedPtr.h"
#include "StringTable.h"
#include "interface/Decorations.h"
#include "interface/ResultCode.h"

namespace quorsdk {
class IComponent;
class IComponentLayout;
class IResource;
}  // namespace quorsdk

namespace quor {

class ContainerRegistry;
class DecorationTypeTable;
class DocumentRender;
class DocumentViewLink;
class Hyphenator;
class Settings;

namespace Callbacks {
namespace Resource {
// The adapter's loading of containers that a view waits for.
class Handler {
public:
    virtual ~Handler() {}
    virtual void requestContainer(const quorsdk::ImmutableString &name, bool urgent) = 0;
};
}  // namespace Resource
}  // namespace Callbacks

class IDocument {
public:
    virtual quorsdk::IDigitalBook *getBook() = 0;
    virtual quorsdk::SharedPtr<quorsdk::IDigitalBook> getBookPtr() = 0;
    // Null when the book has no content.
    virtual quorsdk::IBookContent *getBookContent() = 0;
    // 1011 when no book is open; otherwise destroys the views left, releases what is tied
    // to the book, deletes the document and answers 1001.
    virtual ResultCode close() = 0;
    // 1005 null out, 1010 no book (out null), 1012 settings not valid; 1005 while no view
    // can be made.
    virtual ResultCode createRender(const Settings &settings, DocumentRender **out) = 0;
    virtual ResultCode destroyRender(DocumentRender *view) = 0;
    virtual quorsdk::SharedPtr<quorsdk::__PropertyList> getStyle(quorsdk::SymbolID id) = 0;
    virtual quorsdk::SharedPtr<quorsdk::IResource> getResource(quorsdk::SymbolID id) = 0;
    virtual quorsdk::SharedPtr<quorsdk::IComponentLayout> getComponentLayout(quorsdk::SymbolID id) = 0;
    // Installs the provider once: 1001; 1005 when one is installed already.
    virtual ResultCode setDecorationListener(IContentDecorationDataProvider *provider) = 0;
    // Takes the provider out again when it is the installed one: 1001; 1005 otherwise.
    virtual ResultCode removeDecorationListener(IContentDecorationDataProvider *provider)
    {
        (void)provider;
        return kResultFailure;
    }
    // The installed provider; null before.
    virtual IContentDecorationDataProvider *getDecorationProvider() { return nullptr; }
    // Paragraphs collect the decorations over their text only while the document keeps
    // decorations and its current mode does not exclude them; lines then draw their highlights.
    virtual bool keepsDecorations() { return true; }
    virtual bool excludesDecorations() { return false; }
    // Calls query with the installed provider (null before), which is not taken out while
    // query runs. query must not take a view's lock.
    virtual void withDecorationProvider(const std::function<void(IContentDecorationDataProvider *)> &query)
    {
        query(getDecorationProvider());
    }
    // The registry of contents waiting for resources of the book; empty when there is none.
    virtual std::shared_ptr<ContainerRegistry> getContainerRegistry() const { return nullptr; }
    // The style of custom type 0x1000000, 0x2000000, 0x4000000 and 0x8000000; the key the
    // table answers, 0 on failure.
    virtual uint32_t setDecorationStyle1(IDecorationStyleSource *source) = 0;
    virtual uint32_t setDecorationStyle2(IDecorationStyleSource *source) = 0;
    virtual uint32_t setDecorationStyle3(IDecorationStyleSource *source) = 0;
    virtual uint32_t setDecorationStyle4(IDecorationStyleSource *source) = 0;
    // 1-6 unchanged; else the first custom bit of a type word the table holds, or 0.
    virtual uint32_t resolveDecorationType(uint32_t type) = 0;
    virtual quorsdk::SharedPtr<quorsdk::IComponent> getComponent(quorsdk::SymbolID id) = 0;
    // The book's own dictionary, loaded once; null when there is none.
    virtual Hyphenator *getHyphenationDictionary() = 0;
    virtual const char *resolvePath(char *out, const char *relativePath) = 0;
    virtual void setResourceHandler(Callbacks::Resource::Handler *handler) = 0;
    virtual Callbacks::Resource::Handler *getResourceHandler() = 0;
    virtual ResultCode registerRender(DocumentRender *view) = 0;
    // 1005 when the view is not registered.
    virtual ResultCode unregisterRender(DocumentRender *view) = 0;
    // Null does nothing.
    virtual void notifyResourceAvailable(const char *name) = 0;
    virtual bool supportsContinuousPopupProgression() = 0;
    virtual bool isFixedLayout() = 0;
    virtual bool supportsGraphicalHighlights() = 0;
    virtual bool isRightToLeft() = 0;
    // Carries out a content action that the renderer does not perform itself, through the
    // book's action handler (the argument may be unset). 15 while there is no handler.
    virtual int32_t performBookAction(quorsdk::SymbolID action, const quorsdk::PropertyValue &argument)
    {
        (void)action, (void)argument;
        return 15;
    }
    virtual ~IDocument() {}
};

class Document : public IDocument, public IContentDecorationListener {
public:
    // Throws QuorException ("interface\Document:71", the SDK code) when the book's
    // position info cannot be had.
    explicit Document(quorsdk::SharedPtr<quorsdk::IDigitalBook> book);
    ~Document() override;
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    quorsdk::IDigitalBook *getBook() override { return m_book.get(); }
    quorsdk::SharedPtr<quorsdk::IDigitalBook> getBookPtr() override { return m_book; }
    quorsdk::IBookContent *getBookContent() override { return m_content.get(); }
    ResultCode close() override;
    ResultCode createRender(const Settings &settings, DocumentRender **out) override;
    ResultCode destroyRender(DocumentRender *view) override;
    quorsdk::SharedPtr<quorsdk::__PropertyList> getStyle(quorsdk::SymbolID id) override;
    quorsdk::SharedPtr<quorsdk::IResource> getResource(quorsdk::SymbolID id) override;
    quorsdk::SharedPtr<quorsdk::IComponentLayout> getComponentLayout(quorsdk::SymbolID id) override;
    ResultCode setDecorationListener(IContentDecorationDataProvider *provider) override;
    // Takes no lock of the views: a view's destruction removes its provider, also under
    // destroyRender. Waits for the queries running on it. The views keep the decorations they
    // placed until they next ask for them.
    ResultCode removeDecorationListener(IContentDecorationDataProvider *provider) override;
    IContentDecorationDataProvider *getDecorationProvider() override { return m_provider.load(); }
    // False for a fixed-layout book with graphical highlights: those are drawn over its
    // pages, not through the text of its paragraphs.
    bool keepsDecorations() override;
    // The mode the host sets, for example while it shows pages without the reader's marks.
    bool excludesDecorations() override { return m_decorationsExcluded.load(std::memory_order_acquire); }
    void setDecorationsExcluded(bool on) { m_decorationsExcluded.store(on, std::memory_order_release); }
    // Holds off removeDecorationListener only, which takes no view lock: a query that takes
    // none either cannot deadlock with destroyRender removing a view's provider.
    void withDecorationProvider(const std::function<void(IContentDecorationDataProvider *)> &query) override;
    uint32_t setDecorationStyle1(IDecorationStyleSource *source) override;
    uint32_t setDecorationStyle2(IDecorationStyleSource *source) override;
    uint32_t setDecorationStyle3(IDecorationStyleSource *source) override;
    uint32_t setDecorationStyle4(IDecorationStyleSource *source) override;
    uint32_t resolveDecorationType(uint32_t type) override;
    quorsdk::SharedPtr<quorsdk::IComponent> getComponent(quorsdk::SymbolID id) override;
    Hyphenator *getHyphenationDictionary() override;
    const char *resolvePath(char *out, const char *relativePath) override;
    void setResourceHandler(Callbacks::Resource::Handler *handler) override;
    Callbacks::Resource::Handler *getResourceHandler() override;
    ResultCode registerRender(DocumentRender *view) override;
    ResultCode unregisterRender(DocumentRender *view) override;
    void notifyResourceAvailable(const char *name) override;
    bool supportsContinuousPopupProgression() override;
    bool isFixedLayout() override;
    bool supportsGraphicalHighlights() override;
    bool isRightToLeft() override;

    void decorationsChanged(const ContentDecorationEntry *first, int32_t firstCount,
                            const ContentDecorationEntry *second, int32_t secondCount) override;
    void decorationsReset() override;

    // The first value of the capability in "ovello_capability_metadata", numbers
    // truncated; false when there is none.
    bool getCapability(const char *name, int32_t &out);
    bool hasPublisherPanels();
    bool hasFixedLayoutCapability();
    // The fifth capability flag: read as false while unknown; reset to unknown.
    bool getFlaggedCapability() const;
    void setFlaggedCapability(bool on);
    void resetFlaggedCapability();
    // The default style's writing mode; horizontal_tb without one.
    quorsdk::SymbolID getWritingMode();
    std::shared_ptr<std::set<int32_t>> getVisitedLinks() const { return m_visitedLinks; }
    void refreshAllViews();

    const quorsdk::SharedPtr<quorsdk::IReadingOrder> &getReadingOrder() const { return m_readingOrder; }
    const quorsdk::SharedPtr<quorsdk::IBookPositionInfo> &getPositionInfo() const { return m_positionInfo; }
    const std::shared_ptr<DecorationTypeTable> &getDecorationTypes() const { return m_decorationTypes; }
    std::shared_ptr<ContainerRegistry> getContainerRegistry() const override { return m_containers; }

private:
    enum Capability { kPopupProgression, kGraphicalHighlights, kPublisherPanels, kFixedLayout, kFlagged, kCapabilities };
    static constexpr uint8_t kUnknown = 255;

    bool cachedCapability(Capability which, const char *name);
    uint32_t setDecorationStyle(uint32_t type, IDecorationStyleSource *source);
    bool computeRightToLeft();
    void preloadHyphenation();
    quorsdk::SharedPtr<quorsdk::__PropertyList> getDefaultStyle();
    // Kind 2 becomes kind 1 with the same leading word.
    static quorsdk::Position plainPosition(const quorsdk::Position &position);
    uint32_t positionId(const quorsdk::Position &position, const char *location);
    // True when a page on screen was refreshed.
    bool processDecoration(const ContentDecorationEntry &entry);
    bool processBatch(const ContentDecorationEntry *items, int32_t count);
    void destroyViews();
    void releaseBook();

    std::atomic<IContentDecorationDataProvider *> m_provider{nullptr};
    // Shared by the queries on the provider, exclusive while it is taken out.
    boost::shared_mutex m_providerLock;
    std::vector<DocumentRender *> m_registered;
    std::shared_ptr<std::set<int32_t>> m_visitedLinks;
    boost::shared_mutex m_viewLock;
    boost::shared_mutex m_registrationLock;
    std::vector<DocumentViewLink *> m_views;
    std::mutex m_cacheLock;  // the two caches and the dictionary
    std::vector<std::pair<quorsdk::SymbolID, quorsdk::SharedPtr<quorsdk::IComponentLayout>>> m_layouts;
    std::vector<std::pair<quorsdk::SymbolID, quorsdk::SharedPtr<quorsdk::IComponent>>> m_components;
    quorsdk::SharedPtr<quorsdk::IDigitalBook> m_book;
    quorsdk::SharedPtr<quorsdk::IBookContent> m_content;
    quorsdk::SharedPtr<quorsdk::IReadingOrder> m_readingOrder;
    quorsdk::SharedPtr<quorsdk::IBookPositionInfo> m_positionInfo;
    std::shared_ptr<DecorationTypeTable> m_decorationTypes;
    std::shared_ptr<ContainerRegistry> m_containers;
    std::unique_ptr<Hyphenator> m_dictionary;
    bool m_dictionaryLoaded = false;
    std::atomic<uint8_t> m_capabilities[kCapabilities];
    std::atomic<uint8_t> m_rightToLeft{kUnknown};
    std::atomic<bool> m_decorationsExcluded{false};
    Callbacks::Resource::Handler *m_resourceHandler = nullptr;
    std::mutex m_handlerLock;
};

}  // namespace quor

#endif
