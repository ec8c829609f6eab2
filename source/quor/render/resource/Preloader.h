// The preloader's work: items posted to a view's loader thread, the priority queue the
// thread takes them from, actions that change what is queued, and the results the thread
// hands back.
#ifndef QUOR_RENDER_RESOURCE_PRELOADER_H
#define QUOR_RENDER_RESOURCE_PRELOADER_H

#include <boost/heap/fibonacci_heap.hpp>
#include <cstdint>
#include <future>
#include <memory>

#include "core/MultithreadStructures.h"

namespace quor {

class __AbstractCanvas;
class __AdaptiveLayoutState;
class __RenderDocSection;
class Container;
class DecorationTypeRegistry;
class DocRenderImpl;
class Document;
class ImageResourceProxy;
class OpenGLTextureProxy;
class PageRenderProxy;
class PageStateSet;
class RenderDocPage;
class Settings;

namespace Preloader {

enum class ResultStatusType : int32_t { Succeeded = 0, Failed = 1, Cancelled = 2 };

// Work that somebody waits for; the cancel filters never take it.
const int32_t kWaitedPriority = 5;
const int32_t kActionPriority = 4;
const int32_t kSectionPriority = 3;
const int32_t kBackgroundPriority = 2;

// One unit of work for the loader thread. Each item's promise is completed exactly once
// before the item is deleted.
class WorkItem : public MultipleProducerSingleConsumerQueue::Item {
public:
    enum Kind : int32_t { ApplyAction = 0, LoadResource = 1, LoadTexture = 2, Layout = 3, RenderPage = 4, PrepareState = 5 };

    explicit WorkItem(Kind k) : kind(k) {}
    // Called when the item leaves the queue without running.
    virtual void onErase() {}
    void complete(ResultStatusType status) { promise.set_value(status); }

    const Kind kind;
    int32_t priority = 0;
    std::promise<ResultStatusType> promise;
};

// The loader thread's queue: the largest priority first, no order among equals. It owns
// its items; only the loader thread touches it (or the loader's stop after the join).
class WorkQueue {
public:
    struct Entry;
    struct ByPriority {
        bool operator()(const Entry &a, const Entry &b) const;
    };
    typedef boost::heap::fibonacci_heap<Entry, boost::heap::compare<ByPriority>> Heap;
    struct Entry {
        Heap::handle_type handle;
        WorkItem *item = nullptr;
    };

    WorkQueue() {}
    // Items still queued are deleted with their promises completed as cancelled.
    ~WorkQueue();
    WorkQueue(const WorkQueue &) = delete;
    WorkQueue &operator=(const WorkQueue &) = delete;

    // The queue takes the item.
    Heap::handle_type insert(WorkItem *item);
    bool empty() const { return m_heap.empty(); }
    size_t size() const { return m_heap.size(); }
    // The item of the largest priority, handed to the caller; null when empty.
    WorkItem *pop();
    // Removes the entry; the item is the caller's.
    void erase(Entry &entry) { m_heap.erase(entry.handle); }
    // Every entry, in no particular order.
    template <class F>
    void forEach(F visit)
    {
        for (const Entry &entry : m_heap) visit(*entry.handle);
    }
    // Every entry out, completed as cancelled and deleted.
    void cancelAll();

private:
    Heap m_heap;
};

namespace Priority {

// An operation applied to every queued entry its filter selects (null: every entry).
template <class T>
class Action {
public:
    typedef bool (*Filter)(const WorkQueue::Entry &entry);
    explicit Action(Filter f = nullptr) : filter(f) {}
    virtual ~Action() {}
    virtual void apply(WorkQueue::Entry &entry, WorkQueue &queue) = 0;

    Filter filter;
};

}  // namespace Priority

typedef Priority::Action<WorkItem> Action;

namespace Priority {
// Applies the action to the entries its filter selects, all selected before the first apply.
void applyToQueue(WorkQueue &queue, Action<WorkItem> &action);
}  // namespace Priority

// Takes the selected items out of the queue as cancelled.
template <class T>
class EraseItemAction : public Priority::Action<T> {
public:
    explicit EraseItemAction(typename Priority::Action<T>::Filter f = nullptr) : Priority::Action<T>(f) {}
    void apply(WorkQueue::Entry &entry, WorkQueue &queue) override;
};

// Background texture loads: not waited for.
bool isBackgroundTextureLoad(const WorkQueue::Entry &entry);
// Background decodes, texture loads, layouts and page renders: not waited for.
bool isBackgroundWork(const WorkQueue::Entry &entry);

// Stops the item the loader thread is running, from another thread.
class PreemptivelyCancelAction {
public:
    virtual ~PreemptivelyCancelAction() {}
    virtual void cancel() = 0;
};

// Stops a running adaptive layout between its steps.
class LayoutPreemptivelyCancelAction : public PreemptivelyCancelAction {
public:
    explicit LayoutPreemptivelyCancelAction(const std::shared_ptr<__AdaptiveLayoutState> &state) : m_state(state) {}
    void cancel() override;

private:
    std::shared_ptr<__AdaptiveLayoutState> m_state;
};

class ApplyActionItem : public WorkItem {
public:
    ApplyActionItem() : WorkItem(ApplyAction) {}
    std::shared_ptr<Action> action;
};

class LoadResourceItem : public WorkItem {
public:
    LoadResourceItem() : WorkItem(LoadResource) {}
    std::shared_ptr<ImageResourceProxy> proxy;
};

class LoadTextureItem : public WorkItem {
public:
    LoadTextureItem() : WorkItem(LoadTexture) {}
    std::shared_ptr<OpenGLTextureProxy> proxy;
};

class AsyncLoader;

class RenderPageItem : public WorkItem {
public:
    RenderPageItem() : WorkItem(RenderPage) {}
    // Withdrawn: the proxy may ask the loader again.
    void onErase() override;

    std::shared_ptr<PageRenderProxy> proxy;
    AsyncLoader *loader = nullptr;
};

// A section layout (no start set, no structure), the pages around a set (start set), or a
// page from a section's structure into a set (structure).
class LayoutItem : public WorkItem {
public:
    LayoutItem() : WorkItem(Layout) {}
    // Withdrawn after the poster marked the start set as waiting: the mark is cleared.
    void onErase() override;

    std::shared_ptr<Settings> layoutContext;
    std::shared_ptr<__AbstractCanvas> flowContext;
    std::shared_ptr<PageStateSet> startPages;
    int32_t sectionIndex = 0;
    Document *document = nullptr;
    int32_t requestKey[2] = {0, 0};
    std::shared_ptr<DecorationTypeRegistry> decorationTypes;
    bool prepareForward = false;
    bool prepareBackward = false;
    int32_t forwardQuality = 0;
    int32_t backwardQuality = 0;
    int32_t withoutTexture = 0;
    std::shared_ptr<__RenderDocSection> structure;
    int32_t positionId = 0;
    int32_t pageNumber = 0;
    bool markedPending = false;
    // The view the result is for.
    DocRenderImpl *requester = nullptr;
};

// A page state of a set (the owner) laid out and rendered.
class PrepareStateItem : public WorkItem {
public:
    PrepareStateItem() : WorkItem(PrepareState) {}

    std::shared_ptr<Container> container;
    int32_t positionId = 0;
    int32_t pageNumber = 0;
    std::shared_ptr<PageStateSet> owner;
    std::shared_ptr<Settings> layoutContext;
    std::shared_ptr<__AbstractCanvas> canvas;
    int32_t requestKey[2] = {0, 0};
    std::shared_ptr<DecorationTypeRegistry> decorationTypes;
    int32_t withoutTexture = 0;
    DocRenderImpl *requester = nullptr;
};

// The payloads the loader files into its result lists.
struct SectionResult {
    int32_t sectionIndex = 0;
    std::shared_ptr<PageStateSet> pages;
    int32_t requestKey[2] = {0, 0};
    std::shared_ptr<__RenderDocSection> section;
    DocRenderImpl *requester = nullptr;
};

struct PageResult {
    std::shared_ptr<PageStateSet> startPages;
    std::shared_ptr<PageStateSet> nextPages;
    int32_t requestKey[2] = {0, 0};
    int32_t positionId = 0;
    int32_t pageNumber = 0;
    std::shared_ptr<RenderDocPage> structurePage;
    DocRenderImpl *requester = nullptr;
};

struct StateResult {
    std::shared_ptr<PageStateSet> owner;
    int32_t positionId = 0;
    int32_t pageNumber = 0;
    std::shared_ptr<RenderDocPage> state;
    int32_t requestKey[2] = {0, 0};
    DocRenderImpl *requester = nullptr;
};

class ResultItem : public MultipleProducerSingleConsumerQueue::Item {
public:
    enum Kind : int32_t { LayoutSection = 0, LayoutPage = 1, State = 2 };
    explicit ResultItem(Kind k) : kind(k) {}
    const Kind kind;
};

class LayoutSectionResultItem : public ResultItem {
public:
    LayoutSectionResultItem() : ResultItem(LayoutSection) {}
    SectionResult result;
};

class LayoutPageResultItem : public ResultItem {
public:
    LayoutPageResultItem() : ResultItem(LayoutPage) {}
    PageResult result;
};

class StateResultItem : public ResultItem {
public:
    StateResultItem() : ResultItem(State) {}
    StateResult result;
};

}  // namespace Preloader
}  // namespace quor

#endif
