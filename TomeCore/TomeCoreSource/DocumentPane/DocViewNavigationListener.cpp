/*
 * Turns the end of a go-to transition into a plain event on the dispatcher.
 */
#include "DocViewNavigationListener.h"

#include "TomeEvents.h"

namespace tomecore {

void DocViewNavigationListener::onGotoTransitionEnd(const Vesk::Core::NavigationTransitionEndEventArgs &)
{
    publishPlainEvent(fDispatcher, kEventDocViewNavigated);
}

}  // namespace tomecore
