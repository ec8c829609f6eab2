/*
 * Carries decorations between the application's objects and the renderer's document, in both
 * directions. The document pulls records for a range through the data provider adapter and gives
 * them back to it for release, while the application's change notices go through a listener
 * adapter that runs them in the document's guard and falls silent once switched off.
 * DocumentDecorationProvider registers one data provider adapter and afterwards only exchanges the
 * provider behind it. Clicks come in through a click adapter that DecorationHandlerQuor registers;
 * replaced ones are kept until no callback on the current thread can be using them.
 */
#include "DecorationAdaptersQuor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include <boost/make_shared.hpp>
#include <boost/thread/lock_guard.hpp>

#include <Vesk/Types/Position.h>

#include "DecorationStyleQuor.h"
#include "PositionQuor.h"
#include "QuorDocumentRenderAdapter.h"
#include "interface/Document.h"
#include "interface/ReaderEvent.h"

namespace Vesk {
namespace Plugin {

namespace {

// Decoration callbacks running on this thread.
thread_local int t_dispatching = 0;

// Tied to a scope so that the count also drops on an early return or an exception. Counting
// instead of setting a flag keeps an outer callback marked when a nested one ends: 1, 2, then 1
// again.
struct Dispatching {
    Dispatching() { ++t_dispatching; }
    ~Dispatching() { --t_dispatching; }
};

// Owns a record array until the end of the scope.
class RecordArray {
public:
    RecordArray(std::list<Core::Decoration> const& decorations, quorsdk::IDigitalBook const* book)
        : entries(DecorationRecords::fromDecorations(decorations, book, &count))
    {
    }
    ~RecordArray() { DecorationRecords::release(entries, count); }
    // A copy would release the same payloads and array a second time.
    RecordArray(RecordArray const&) = delete;
    RecordArray& operator=(RecordArray const&) = delete;

    // Must stay declared before entries. Members are initialised in declaration order, so this 0
    // is in place before fromDecorations writes the real number through &count; the other way
    // round the 0 would overwrite it and the destructor would free no payloads.
    int32_t count = 0;
    quor::ContentDecorationEntry* entries;
};

quorsdk::Position sdkPosition(Types::Position const& position, quorsdk::IDigitalBook const* book)
{
    return book ? PositionQuor::createQuorPositionFromVeskPosition(position, *book) : quorsdk::Position();
}

Types::Position frameworkPosition(quorsdk::Position const& position, quorsdk::IDigitalBook const* book)
{
    return book ? Types::Position(PositionQuor(position, *book)) : Types::Position();
}

// The payload's text up to its first NUL, in a new array; null without a payload.
char* payloadText(boost::shared_ptr<void> const& payload)
{
    if (!payload) return nullptr;
    // The payload has to be a std::string, because the cast from void cannot check it. A string
    // holding "ab", a NUL and "cd" has length 2 here, and three bytes are copied.
    const char* text = static_cast<std::string const*>(payload.get())->c_str();
    std::size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

// The nearest whole number, halves away from zero.
float rounded(float value) { return value > 0 ? std::floor(value + 0.5f) : std::ceil(value - 0.5f); }

}  // namespace

// ---- DecorationRecords

quor::ContentDecorationEntry* DecorationRecords::fromDecorations(std::list<Core::Decoration> const& decorations,
                                                                 quorsdk::IDigitalBook const* book, int32_t* count)
{
    // The count is handed over as an int32_t, so a list longer than 2147483647 is cut there
    // instead of overflowing it.
    std::size_t size = std::min<std::size_t>(decorations.size(), std::numeric_limits<int32_t>::max());
    quor::ContentDecorationEntry* entries = new quor::ContentDecorationEntry[size];
    int32_t made = 0;
    try {
        for (Core::Decoration const& decoration : decorations) {
            if (static_cast<std::size_t>(made) == size) break;
            quor::ContentDecorationEntry& entry = entries[made];
            entry.start = sdkPosition(decoration.getStartPosition(), book);
            entry.end = sdkPosition(decoration.getEndPosition(), book);
            boost::shared_ptr<Core::DecorationStyle> style = decoration.getStyle();
            entry.type = style ? static_cast<uint32_t>(style->getStyleId()) : 0;
            // Kept as the last step that can throw, so an entry that fails halfway never owns a
            // payload that release would miss.
            entry.payload = payloadText(decoration.getPayload());
            // Counts finished entries only. If the third decoration throws, made is 2, and the
            // handler frees payloads 0 and 1 and then the array, without reading the unfinished
            // entry.
            ++made;
        }
    } catch (...) {
        release(entries, made);
        throw;
    }
    *count = made;
    return entries;
}

// Counterpart of the new[] in fromDecorations and payloadText, so it takes only arrays made there,
// with the count answered there. A smaller count would leak the remaining payloads, a larger one
// would read past the array.
void DecorationRecords::release(quor::ContentDecorationEntry* entries, int32_t count)
{
    if (!entries) return;
    for (int32_t i = 0; i < count; ++i) delete[] entries[i].payload;
    delete[] entries;
}

Core::Decoration DecorationRecords::toDecoration(quorsdk::Position const& start, quorsdk::Position const& end,
                                                 int32_t type, quorsdk::IDigitalBook const* book)
{
    return Core::Decoration(frameworkPosition(start, book), frameworkPosition(end, book),
                            boost::make_shared<DecorationStyleQuor>(type));
}

// ---- DecorationListenerQuorAdapter

DecorationListenerQuorAdapter::DecorationListenerQuorAdapter(quor::IContentDecorationListener* document,
                                                             quorsdk::SharedPtr<quorsdk::IDigitalBook> book,
                                                             boost::shared_ptr<DocumentGuard> guard)
    : m_document(document), m_book(book), m_guard(guard)
{
}

DecorationListenerQuorAdapter::~DecorationListenerQuorAdapter() {}

void DecorationListenerQuorAdapter::onDecorationsChanged(std::list<Core::Decoration> const& first,
                                                         std::list<Core::Decoration> const& second)
{
    // Saves converting both lists for a listener that is already off. The check is repeated inside
    // the guard because the listener can be switched off while the records are being made.
    if (!m_document || !m_guard || !isOn()) return;
    RecordArray firstRecords(first, m_book.get());
    RecordArray secondRecords(second, m_book.get());
    // The lambda refers to the local record arrays, which are freed when this method returns, so
    // the document must not keep the pointers it gets.
    m_guard->run([&] {
        if (isOn())
            m_document->decorationsChanged(firstRecords.entries, firstRecords.count, secondRecords.entries,
                                           secondRecords.count);
    });
}

void DecorationListenerQuorAdapter::onDecorationsReset()
{
    if (!m_document || !m_guard) return;
    m_guard->run([&] {
        if (isOn()) m_document->decorationsReset();
    });
}

// ---- DecorationDataProviderQuorAdapter

DecorationDataProviderQuorAdapter::DecorationDataProviderQuorAdapter(
    quorsdk::SharedPtr<quorsdk::IDigitalBook> book, boost::shared_ptr<Core::DecorationDataProvider> provider,
    boost::shared_ptr<DocumentGuard> guard)
    : m_book(book), m_guard(guard), m_provider(provider)
{
}

DecorationDataProviderQuorAdapter::~DecorationDataProviderQuorAdapter()
{
    // The application's provider was given a shared pointer to this listener and may hold it
    // longer than this object lives; once off, it no longer reaches the document.
    if (m_listener) m_listener->switchOff();
}

boost::shared_ptr<Core::DecorationDataProvider> DecorationDataProviderQuorAdapter::getProvider()
{
    std::lock_guard<std::recursive_mutex> hold(m_mutex);
    return m_provider;
}

int32_t DecorationDataProviderQuorAdapter::getDecorations(quorsdk::Position const& start,
                                                          quorsdk::Position const& end,
                                                          quor::ContentDecorationEntry** out)
{
    if (!out) return 0;
    *out = nullptr;
    // Copied under the lock but called without it, so a retarget on another thread neither blocks
    // on a slow provider nor destroys it in mid-call.
    boost::shared_ptr<Core::DecorationDataProvider> provider = getProvider();
    std::list<Core::Decoration> decorations;
    if (provider) {
        Types::Position from = frameworkPosition(start, m_book.get());
        Types::Position to = frameworkPosition(end, m_book.get());
        // The answered count is not trusted: the records are those appended.
        provider->getDecorations(from, to, boost::make_shared<DecorationStyleQuor>(0), decorations);
    }
    // Without a provider, or with nothing in the range, the caller still gets a non-null array of
    // zero entries, which has to come back through freeDecorations like any other.
    int32_t count = 0;
    *out = DecorationRecords::fromDecorations(decorations, m_book.get(), &count);
    return count;
}

void DecorationDataProviderQuorAdapter::freeDecorations(quor::ContentDecorationEntry* entries, int32_t count)
{
    DecorationRecords::release(entries, count);
}

void DecorationDataProviderQuorAdapter::setListener(quor::IContentDecorationListener* listener)
{
    boost::shared_ptr<Core::DecorationDataProvider> provider;
    boost::shared_ptr<DecorationListenerQuorAdapter> adapter;
    {
        std::lock_guard<std::recursive_mutex> hold(m_mutex);
        // Switched off before it is replaced, since the provider may still hold it and would
        // otherwise go on notifying the former document listener.
        if (m_listener) m_listener->switchOff();
        m_document = listener;
        // Made for a null listener too: the provider then gets an adapter whose notices return at
        // once, in place of the earlier one.
        m_listener = adapter = boost::make_shared<DecorationListenerQuorAdapter>(listener, m_book, m_guard);
        provider = m_provider;
    }
    // Called after the lock is released, so a provider that waits here for another thread using
    // this adapter does not deadlock.
    if (provider) provider->setDecorationListener(adapter);
}

void DecorationDataProviderQuorAdapter::retarget(boost::shared_ptr<Core::DecorationDataProvider> provider)
{
    boost::shared_ptr<DecorationListenerQuorAdapter> adapter;
    quor::IContentDecorationListener* document = nullptr;
    {
        std::lock_guard<std::recursive_mutex> hold(m_mutex);
        m_provider = provider;
        if (m_listener) m_listener->switchOff();
        m_listener.reset();
        document = m_document;
        if (document) m_listener = adapter = boost::make_shared<DecorationListenerQuorAdapter>(document, m_book, m_guard);
    }
    // Until the document has set its listener there is nothing to connect; setListener will pick
    // up the provider stored above.
    if (!document) return;
    if (provider) provider->setDecorationListener(adapter);
    // Sent for an empty provider as well, so the document learns that the decorations it got from
    // the previous one no longer hold.
    if (m_guard) m_guard->run([document] { document->decorationsReset(); });
}

// ---- DocumentDecorationProvider

DocumentDecorationProvider::DocumentDecorationProvider(quorsdk::SharedPtr<quorsdk::IDigitalBook> book)
    : m_book(book), m_guard(boost::make_shared<DocumentGuard>())
{
}

DocumentDecorationProvider::~DocumentDecorationProvider() {}

boost::shared_ptr<DecorationDataProviderQuorAdapter> DocumentDecorationProvider::getAdapter()
{
    std::lock_guard<std::recursive_mutex> hold(m_mutex);
    return m_adapter;
}

bool DocumentDecorationProvider::setProvider(quor::IDocument& document,
                                             boost::shared_ptr<Core::DecorationDataProvider> provider)
{
    boost::shared_ptr<DecorationDataProviderQuorAdapter> adapter;
    {
        std::lock_guard<std::recursive_mutex> hold(m_mutex);
        if (!m_adapter) {
            boost::shared_ptr<DecorationDataProviderQuorAdapter> made =
                boost::make_shared<DecorationDataProviderQuorAdapter>(m_book, provider, m_guard);
            // The document gets a bare pointer, so m_adapter has to keep the adapter alive for as
            // long as the document may call it. It is stored only after the document accepts; on a
            // refusal it is destroyed here and the next call starts again with a new one.
            if (document.setDecorationListener(made.get()) != quor::kResultSuccess) return false;
            m_adapter = made;
            return true;
        }
        adapter = m_adapter;
    }
    // The document argument plays no part on this path: the first registration stays, and only the
    // provider behind it changes.
    adapter->retarget(provider);
    return true;
}

// ---- DecorationOnClickListenerQuorAdapter

DecorationOnClickListenerQuorAdapter::DecorationOnClickListenerQuorAdapter(
    boost::shared_ptr<Core::DecorationOnClickListener> listener, quorsdk::SharedPtr<quorsdk::IDigitalBook> book)
    : m_listener(listener), m_book(book)
{
}

DecorationOnClickListenerQuorAdapter::~DecorationOnClickListenerQuorAdapter() {}

bool DecorationOnClickListenerQuorAdapter::isDispatching() { return t_dispatching > 0; }

bool DecorationOnClickListenerQuorAdapter::onDecorationEvent(quor::DecorationItem const& item,
                                                            quor::ReaderEvent const& event)
{
    // Marks the thread before the application is called, so a listener that sets another listener
    // during its own click finds isDispatching true and the adapter in use is retired, not
    // released.
    Dispatching dispatching;
    // Alive to the end of the call even when the listener swaps it out.
    boost::shared_ptr<DecorationOnClickListenerQuorAdapter> self = weak_from_this().lock();
    if (!event.isLocation()) return false;
    quor::LocationEvent const* location = dynamic_cast<quor::LocationEvent const*>(&event);
    if (!location || !m_listener) return false;
    // Halves move away from zero: 10.5 is passed on as 11 and -10.5 as -11.
    float x = rounded(location->getX());
    float y = rounded(location->getY());
    return m_listener->onDecorationClicked(
        DecorationRecords::toDecoration(item.start, item.end, static_cast<int32_t>(item.type), m_book.get()), x, y);
}

// ---- DecorationHandlerQuor

DecorationHandlerQuor::DecorationHandlerQuor(boost::shared_ptr<QuorDocumentRenderAdapter> const& adapter)
    : m_adapter(adapter)
{
}

DecorationHandlerQuor::~DecorationHandlerQuor()
{
    boost::shared_ptr<QuorDocumentRenderAdapter> adapter = m_adapter.lock();
    if (adapter && m_clickAdapter) {
        // Callbacks run under this lock, so once it is held none is running on another thread, and
        // after the listener is cleared the click adapter can be destroyed with the handler.
        boost::lock_guard<boost::recursive_mutex> quorr(adapter->lock());
        adapter->setDecorationEventListener(nullptr);
    }
}

boost::shared_ptr<DecorationOnClickListenerQuorAdapter> DecorationHandlerQuor::getClickAdapter()
{
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_clickAdapter;
}

void DecorationHandlerQuor::setDecorationOnClickListener(boost::shared_ptr<Core::DecorationOnClickListener> listener)
{
    boost::shared_ptr<QuorDocumentRenderAdapter> adapter = m_adapter.lock();
    if (!adapter) return;
    // An empty listener gets an adapter too; its callback then answers false for each event.
    boost::shared_ptr<DecorationOnClickListenerQuorAdapter> made =
        boost::make_shared<DecorationOnClickListenerQuorAdapter>(listener, adapter->getBook());
    // Declared outside the locked block so that the adapters moved into it, and any listeners they
    // hold last, are destroyed after both locks are released.
    std::vector<boost::shared_ptr<DecorationOnClickListenerQuorAdapter>> released;
    {
        // The QUORR lock first: a callback, which runs under it, may set a listener.
        boost::lock_guard<boost::recursive_mutex> quorr(adapter->lock());
        std::lock_guard<std::mutex> hold(m_mutex);
        adapter->setDecorationEventListener(made.get());
        // After the swap made holds the previous adapter, empty on the first call. If a click
        // callback replaces A by B and then B by C, A and B stay retired; a later call outside any
        // callback that sets D retires C and releases all three.
        m_clickAdapter.swap(made);
        if (made) m_retired.push_back(made);
        // A callback on this thread may still use a retired adapter; those of other threads
        // ended before this thread had the lock.
        if (!DecorationOnClickListenerQuorAdapter::isDispatching()) released.swap(m_retired);
    }
}

// Only the style's number reaches the render adapter, and the flag chooses between its alternate
// and its ordinary style call. Without a style, or once the render adapter is gone, nothing
// happens.
void DecorationHandlerQuor::applyDecorationStyle(boost::shared_ptr<Core::DecorationStyle> style, bool flag)
{
    if (!style) return;
    boost::shared_ptr<QuorDocumentRenderAdapter> adapter = m_adapter.lock();
    if (!adapter) return;
    if (flag)
        adapter->applyAlternateDecorationStyle(style->getStyleId());
    else
        adapter->applyDecorationStyle(style->getStyleId());
}

// The handler holds the render adapter weakly and does not prolong its life, so a handler that
// outlives it stays valid but its calls have no effect.
boost::shared_ptr<Core::DecorationHandler> createDecorationHandler(
    boost::shared_ptr<QuorDocumentRenderAdapter> const& adapter)
{
    if (!adapter) return boost::shared_ptr<Core::DecorationHandler>();
    return boost::make_shared<DecorationHandlerQuor>(adapter);
}

}  // namespace Plugin
}  // namespace Vesk
