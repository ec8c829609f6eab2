// Publishes kEventDocViewNavigated when a go-to of the document view has completed; the
// view's other navigation calls are not used by the editor.
#ifndef TOMECORE_DOCVIEWNAVIGATIONLISTENER_H
#define TOMECORE_DOCVIEWNAVIGATIONLISTENER_H

#include <Vesk/Core/NavigationHandler.h>

#include "EventDispatcher.h"
#include "SharedPtr.h"

namespace tomecore {

// Overrides the navigation callbacks of the page view; the end of a go-to is the one that leads to
// an event.
class DocViewNavigationListener : public Vesk::Core::NavigationListener {
public:
    explicit DocViewNavigationListener(const quorsdk::SharedPtr<EventDispatcher> &aDispatcher)
        : fDispatcher(aDispatcher)
    {
    }

    // The arguments are not passed on: a subscriber learns that a go-to has ended, but not on
    // which page.
    void onGotoTransitionEnd(const Vesk::Core::NavigationTransitionEndEventArgs &aArgs) override;

    // From here down the overrides are empty, so a page turn, a viewport change or a clicked link
    // publishes nothing through this listener.
    void onPageTransitionStart(const Vesk::Core::NavigationTransitionEventArgs &) override {}
    void onPageTransitionAnimationEnd(bool) override {}
    void onPageTransitionEnd(const Vesk::Core::NavigationTransitionEndEventArgs &) override {}
    void onGotoTransitionStart(const Vesk::Core::NavigationTransitionEventArgs &) override {}
    void onNavigationLayoutEnd(const Vesk::Core::NavigationTransitionEndEventArgs &) override {}
    void onPageChange(const Vesk::Core::NavigationTransitionEndEventArgs &) override {}
    void onExternalFullscreenViewOpened() override {}
    void onExternalFullscreenViewClosed() override {}
    void onViewportChanged() override {}
    void onExternalLinkClicked(const char *) override {}

private:
    // Shared, so the dispatcher lives at least as long as this listener.
    quorsdk::SharedPtr<EventDispatcher> fDispatcher;
};

}  // namespace tomecore

#endif
