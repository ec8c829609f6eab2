// The framework's navigation handler for a Ulx book. Navigation goes through the render
// adapter into the renderer; the renderer's navigation callbacks come back here and go out
// to the navigation listeners and, as events, to the view's bus. Left and right page
// requests can be queued: they are coalesced and run on the bus thread, and the layout counts
// as pending until the last one has run.
//
// The handler holds the render adapter weakly: once the adapter is gone, operations answer
// false, an empty position or nothing.
#ifndef QUORADAPTER_NAVIGATIONHANDLERQUOR_H
#define QUORADAPTER_NAVIGATIONHANDLERQUOR_H

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include <boost/enable_shared_from_this.hpp>
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <Vesk/Core/Event.h>
#include <Vesk/Core/EventHandler.h>
#include <Vesk/Core/NavigationHandler.h>

#include "BookNavigationInfo.h"
#include "Position.h"
#include "interface/DocumentRender.h"

namespace Vesk {
namespace Plugin {

class NavigationHandlerQuor;
class QuorDocumentRenderAdapter;

// Queued left (0) and right (1) page requests of one handler.
class NavigationRequestQueue {
public:
    enum Kind { kLeft = 0, kRight = 1 };

    void enqueue(int kind);
    bool isPending() const;
    // The first request, after cancelling opposite ones pairwise when requests came in since
    // the last look; false when none is left.
    bool nextRequest(int &kind);
    // Removes the request just run. A failed one also removes the requests it makes moot;
    // false when the failure is not balanced by opposite requests.
    bool completeRequest(int kind, bool succeeded);
    // Runs requests until none is left; runs never overlap.
    bool runRequests(NavigationHandlerQuor &handler);

private:
    std::mutex m_runMutex;
    mutable std::mutex m_queueMutex;
    std::deque<int> m_requests;
    bool m_needsCoalescing = false;
};

class NavigationHandlerQuor : public Core::NavigationHandler,
                              public Core::EventObserver,
                              public quor::Callbacks::Navigation::Handler,
                              public boost::enable_shared_from_this<NavigationHandlerQuor> {
public:
    // Empty when there is no render adapter.
    static boost::shared_ptr<NavigationHandlerQuor> create(const boost::shared_ptr<QuorDocumentRenderAdapter> &adapter,
                                                           Core::BookInfo::eReadingDirection direction,
                                                           const quorsdk::SharedPtr<quorsdk::IBookLandmarks> &landmarks);
    NavigationHandlerQuor(const boost::shared_ptr<QuorDocumentRenderAdapter> &adapter,
                          Core::BookInfo::eReadingDirection direction,
                          const quorsdk::SharedPtr<quorsdk::IBookLandmarks> &landmarks);
    ~NavigationHandlerQuor() override;

    // Keeps the bus and registers for event types 7, 1, 15 and 4; an expired bus changes
    // nothing.
    void setEventHandler(const boost::weak_ptr<Core::EventHandler> &bus);
    // True from the first queued request until the last one has run.
    bool isPendingLayout() const;

    // Core::NavigationHandler.
    bool gotoFirstPage() override;
    bool gotoLastPage() override;
    bool gotoStartReadingLocation() override;
    bool gotoCoverPage() override;
    bool gotoTableOfContentsPage() override;
    bool gotoLocation(int64_t location) override;
    bool gotoPosition(Types::Position const &position) override;
    bool gotoNextPage() override;
    bool gotoPreviousPage() override;
    bool gotoNextSection() override;
    bool gotoPreviousSection() override;
    bool gotoSection(unsigned int index) override;
    void refresh() override;
    void setEditMode(bool editing) override;
    bool gotoLeftPage(bool queued, unsigned int count) override;
    bool gotoRightPage(bool queued, unsigned int count) override;
    bool canGotoNextPage() const override;
    bool canGotoPreviousPage() const override;
    bool canGotoTOCPage() const override;
    bool canGotoCoverPage() const override;
    bool contains(Types::Position const &position) const override;
    void addNavigationListener(boost::shared_ptr<Core::NavigationListener> listener) override;
    void removeNavigationListener(boost::shared_ptr<Core::NavigationListener> listener) override;
    Types::Position getFirstVisiblePosition() const override;
    Types::Position getLastVisiblePosition() const override;
    Core::BookInfo::eReadingDirection getReadingDirection() override;
    bool openComponentViewer(Types::Position const &start, Types::Position const &end) override;
    virtual void goToCover(const quor::DocumentPage &from, const quor::DocumentPage &to);
    virtual void beforeGoToCover(const quor::DocumentPage &page);

    // Core::EventObserver.
    void notifyEvent(Core::Event const &event) override;

    // quor::Callbacks::Navigation::Handler.
    void nextPage(const quor::DocumentPage &from, const quor::DocumentPage &to) override;
    void beforeNextPage(const quor::DocumentPage &page) override;
    void previousPage(const quor::DocumentPage &from, const quor::DocumentPage &to) override;
    void beforePreviousPage(const quor::DocumentPage &page) override;
    void goToPage(const quor::DocumentPage &from, const quor::DocumentPage &to) override;
    void beforeGoToPage(const quor::DocumentPage &page) override;
    void openViewer() override;
    void closeViewer() override;
    void goToLink(const quor::DocumentPage &page, const char *target) override;
    void beforeGoToLink(const quor::DocumentPage &page) override;
    void cancelNavigation(const quor::DocumentPage &page) override;

private:
    typedef boost::function<void(Core::NavigationListener *)> ListenerCall;
    enum NavigationKind { kNone = 0, kPageTurn = 1, kGoTo = 2 };

    bool checkNavigationResult(bool result);
    bool gotoNextPageInternal();
    bool gotoPreviousPageInternal();
    bool gotoNextSectionInternal();
    bool gotoPreviousSectionInternal();
    bool gotoSectionInternal(unsigned int index);
    bool gotoLeftPageInternal();
    bool gotoRightPageInternal();
    bool queueOrStep(bool queued, unsigned int count, int kind);
    void onNavigationStart(const quor::DocumentPage &page, bool pageTurn);
    void onNavigationEnd(const quor::DocumentPage &from, const quor::DocumentPage &to);
    void onContentReady();
    void onTransitionComplete(const boost::any &payload);
    void onNavigationAction(const boost::any &payload);
    boost::shared_ptr<Types::PositionRange> getPagePositionRange(const quor::DocumentPage &page) const;
    Types::Position toVeskPosition(const quorsdk::Position &position) const;
    void invokeCallbackOnListeners(const ListenerCall &call);
    void post(Core::Event::EventType type, const boost::any &data = boost::any());
    boost::shared_ptr<QuorDocumentRenderAdapter> adapter() const { return m_adapter.lock(); }

    boost::weak_ptr<QuorDocumentRenderAdapter> m_adapter;
    Core::BookInfo::eReadingDirection m_direction;
    quorsdk::Position m_tocPosition;
    quorsdk::Position m_startReadingLocation;
    bool m_hasStartReadingLocation = false;
    boost::shared_ptr<quorsdk::Position> m_coverPosition;
    NavigationRequestQueue m_requests;

    // Guards the fields below; never held while listeners are called or events posted.
    mutable std::mutex m_stateMutex;
    std::vector<boost::shared_ptr<Core::NavigationListener>> m_listeners;
    boost::weak_ptr<Core::EventHandler> m_bus;
    int m_navigationKind = kNone;
    // The renderer has reported the end of the navigation in progress: only a content ready
    // after that shows its page.
    bool m_navigationEnded = false;
    // A content ready came between the start and the end of the navigation in progress; the
    // bus paired it with an earlier end and may have dropped this navigation's start with it.
    bool m_contentReadyBeforeEnd = false;
    boost::shared_ptr<Types::PositionRange> m_rangeLeft;
};

}  // namespace Plugin
}  // namespace Vesk

#endif
