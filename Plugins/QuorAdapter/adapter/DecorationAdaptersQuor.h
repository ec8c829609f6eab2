// The adapters between the framework's decorations and the renderer's decoration records:
// - DecorationDataProviderQuorAdapter: the renderer document's provider, asking the
//   application's provider for the decorations of a range;
// - DecorationListenerQuorAdapter: the application provider's listener, passing changes on
//   to the renderer document;
// - DecorationHandlerQuor: a content viewer's decoration handler, installing click
//   listeners in the renderer view;
// - DecorationOnClickListenerQuorAdapter: the renderer view's decoration callback, turning
//   an event on a decoration into a click for the application;
// - DocumentDecorationProvider: what the book keeps of the provider of its document.
//
// Records cross in arrays made with array new: the text of each record, then the array, are
// freed with array delete by the side that made them.
#ifndef QUORADAPTER_DECORATIONADAPTERSQUOR_H
#define QUORADAPTER_DECORATIONADAPTERSQUOR_H

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <vector>

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <Vesk/Core/Decoration.h>

#include "IDigitalBook.h"
#include "SharedPtr.h"
#include "interface/Decorations.h"
#include "interface/DocumentRender.h"

namespace quor {
class IDocument;
}

namespace Vesk {
namespace Plugin {

class QuorDocumentRenderAdapter;

// Whether a renderer document may still be called. The book makes one per document and
// clears it before it closes the document; calls through the guard and clear() exclude each
// other, so once clear() returns no call reaches the document.
class DocumentGuard {
public:
    // Runs the call while the document lives; false, without running it, once cleared.
    template <class Call>
    bool run(Call const& call)
    {
        std::lock_guard<std::recursive_mutex> hold(m_mutex);
        if (!m_alive) return false;
        call();
        return true;
    }
    // Waits for a call in flight on another thread.
    void clear()
    {
        std::lock_guard<std::recursive_mutex> hold(m_mutex);
        m_alive = false;
    }
    bool isAlive()
    {
        std::lock_guard<std::recursive_mutex> hold(m_mutex);
        return m_alive;
    }

private:
    std::recursive_mutex m_mutex;
    bool m_alive = true;
};

// Conversions between framework decorations and renderer records over one SDK book.
namespace DecorationRecords {
// A new array of the decorations' records, in list order; *count gets its length.
quor::ContentDecorationEntry* fromDecorations(std::list<Core::Decoration> const& decorations,
                                              quorsdk::IDigitalBook const* book, int32_t* count);
// Frees the text of the first count records, then the array; null does nothing.
void release(quor::ContentDecorationEntry* entries, int32_t count);
// Start and end as adapter positions, the style carrying the type, no payload.
Core::Decoration toDecoration(quorsdk::Position const& start, quorsdk::Position const& end, int32_t type,
                              quorsdk::IDigitalBook const* book);
}  // namespace DecorationRecords

class DecorationListenerQuorAdapter : public Core::DecorationListener {
public:
    // The document listener is not owned: it is called only while the guard lives and the
    // adapter is on. A null guard lets nothing through.
    DecorationListenerQuorAdapter(quor::IContentDecorationListener* document,
                                  quorsdk::SharedPtr<quorsdk::IDigitalBook> book,
                                  boost::shared_ptr<DocumentGuard> guard);
    ~DecorationListenerQuorAdapter() override;

    void onDecorationsChanged(std::list<Core::Decoration> const& first,
                              std::list<Core::Decoration> const& second) override;
    void onDecorationsReset() override;

    // From then on the calls do nothing; a call already past the check may still finish.
    void switchOff() { m_on.store(false); }
    bool isOn() const { return m_on.load(); }

private:
    quor::IContentDecorationListener* m_document;
    quorsdk::SharedPtr<quorsdk::IDigitalBook> m_book;
    boost::shared_ptr<DocumentGuard> m_guard;
    std::atomic<bool> m_on{true};
};

class DecorationDataProviderQuorAdapter : public quor::IContentDecorationDataProvider {
public:
    DecorationDataProviderQuorAdapter(quorsdk::SharedPtr<quorsdk::IDigitalBook> book,
                                      boost::shared_ptr<Core::DecorationDataProvider> provider,
                                      boost::shared_ptr<DocumentGuard> guard);
    ~DecorationDataProviderQuorAdapter() override;

    // The records of what the provider appended between the two positions for style 0 (every
    // type), as many as it appended whatever count it answers; an empty array for none.
    int32_t getDecorations(quorsdk::Position const& start, quorsdk::Position const& end,
                           quor::ContentDecorationEntry** out) override;
    // Remembers the document's listener and gives the provider a listener adapter over it.
    void setListener(quor::IContentDecorationListener* listener) override;
    void freeDecorations(quor::ContentDecorationEntry* entries, int32_t count) override;

    // Answers for another provider from now on: the new one gets a listener adapter (once the
    // document's listener is known), the old one's adapter is switched off, and the document
    // is told to reset its decorations. The provider's and the document's calls are made
    // after the adapter's own lock is given back.
    void retarget(boost::shared_ptr<Core::DecorationDataProvider> provider);

    boost::shared_ptr<Core::DecorationDataProvider> getProvider();

private:
    quorsdk::SharedPtr<quorsdk::IDigitalBook> m_book;
    boost::shared_ptr<DocumentGuard> m_guard;
    std::recursive_mutex m_mutex;
    boost::shared_ptr<Core::DecorationDataProvider> m_provider;
    quor::IContentDecorationListener* m_document = nullptr;
    boost::shared_ptr<DecorationListenerQuorAdapter> m_listener;
};

// The book's side of its renderer document's decoration provider: the first provider is
// offered to the document, which keeps the adapter it accepts for its life; later providers
// retarget that adapter. Before the document closes, documentClosing() cuts every listener
// adapter off from it; the adapter must outlive the document, which keeps a plain pointer.
class DocumentDecorationProvider {
public:
    explicit DocumentDecorationProvider(quorsdk::SharedPtr<quorsdk::IDigitalBook> book);
    ~DocumentDecorationProvider();

    // False, keeping nothing, when the document refuses the first offer.
    bool setProvider(quor::IDocument& document, boost::shared_ptr<Core::DecorationDataProvider> provider);
    void documentClosing() { m_guard->clear(); }

    // The adapter the document accepted; empty before.
    boost::shared_ptr<DecorationDataProviderQuorAdapter> getAdapter();

private:
    quorsdk::SharedPtr<quorsdk::IDigitalBook> m_book;
    boost::shared_ptr<DocumentGuard> m_guard;
    std::recursive_mutex m_mutex;  // the document's offer may come back here
    boost::shared_ptr<DecorationDataProviderQuorAdapter> m_adapter;
};

class DecorationOnClickListenerQuorAdapter : public quor::Callbacks::Decoration::Handler,
                                             public boost::enable_shared_from_this<DecorationOnClickListenerQuorAdapter> {
public:
    DecorationOnClickListenerQuorAdapter(boost::shared_ptr<Core::DecorationOnClickListener> listener,
                                         quorsdk::SharedPtr<quorsdk::IDigitalBook> book);
    ~DecorationOnClickListenerQuorAdapter() override;

    // False for an event without a location or without a click listener; else the click
    // listener's answer for the item, in a style carrying its type, at the event's point
    // rounded to whole numbers (halves away from zero).
    bool onDecorationEvent(quor::DecorationItem const& item, quor::ReaderEvent const& event) override;

    // True while this thread is inside a decoration callback.
    static bool isDispatching();

private:
    boost::shared_ptr<Core::DecorationOnClickListener> m_listener;
    quorsdk::SharedPtr<quorsdk::IDigitalBook> m_book;
};

class DecorationHandlerQuor : public Core::DecorationHandler {
public:
    // Holds the render adapter weakly: once the viewer is gone the calls do nothing.
    explicit DecorationHandlerQuor(boost::shared_ptr<QuorDocumentRenderAdapter> const& adapter);
    // Takes its click adapter out of the view when the render adapter still lives.
    ~DecorationHandlerQuor() override;

    // Installs a new click adapter in the view under the QUORR lock. The old one is freed
    // after the lock is given back, or, when the swap is made from inside a decoration
    // callback (whose caller may still use it), at a later swap.
    void setDecorationOnClickListener(boost::shared_ptr<Core::DecorationOnClickListener> listener) override;
    // The style's id to the render adapter's alternate style operation when flag is set, to
    // its first otherwise; an empty style does nothing.
    void applyDecorationStyle(boost::shared_ptr<Core::DecorationStyle> style, bool flag) override;

    // The adapter installed last; empty before the first listener.
    boost::shared_ptr<DecorationOnClickListenerQuorAdapter> getClickAdapter();

private:
    boost::weak_ptr<QuorDocumentRenderAdapter> m_adapter;
    std::mutex m_mutex;  // taken after the QUORR lock
    boost::shared_ptr<DecorationOnClickListenerQuorAdapter> m_clickAdapter;
    std::vector<boost::shared_ptr<DecorationOnClickListenerQuorAdapter>> m_retired;
};

// Empty for a null render adapter.
boost::shared_ptr<Core::DecorationHandler> createDecorationHandler(
    boost::shared_ptr<QuorDocumentRenderAdapter> const& adapter);

}  // namespace Plugin
}  // namespace Vesk

#endif
