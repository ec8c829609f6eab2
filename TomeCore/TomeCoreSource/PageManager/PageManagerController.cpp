#include "PageManagerController.h"

#include <algorithm>
#include <iostream>

#include <boost/chrono.hpp>

#include "AppContext.h"
#include "IPageManagerView.h"
#include "ITomePlatform.h"
#include "Logger.h"
#include "SilqWorkspaceBook.h"
#include "TomeEvents.h"

namespace tomecore {

namespace {

// The ids the controller handles, in the order it subscribes to them.
const int kSubscriptions[] = {kEventLoadPage,    kEventUnloadPage,      kEventAddPages,    kEventDeletePages,
                              kEventMovePage,    kEventGotoPage,        kEventGotoPageInternal,
                              kEventTogglePagePanel, kEventPageSelected, kEventScrollStop, kEventEditStarted,
                              kEventEditFinished};

// How long the loader sleeps between looks at the range.
const boost::chrono::milliseconds kPollInterval(20);

quorsdk::SharedPtr<silq::ISilqReadingOrder> readingOrder(const boost::shared_ptr<AppContext> &aContext)
{
    quorsdk::SharedPtr<silq::ISilqReadingOrder> order;
    quorsdk::SharedPtr<silq::ISilqDigitalBook> book = getDigitalBook(aContext->getWorkspace());
    if (!book || book->getReadingOrder(order, 0) != silq::kError_Success)
        order.reset();
    return order;
}

template <class T>
bool indexOf(const quorsdk::SharedPtr<Event> &aEvent, int &aIndex)
{
    boost::shared_ptr<T> event = boost::dynamic_pointer_cast<T>(aEvent);
    if (event)
        aIndex = event->fValue;
    return static_cast<bool>(event);
}

} // namespace

PageManagerController::PageManagerController(const boost::shared_ptr<AppContext> &aAppContext,
                                             const boost::shared_ptr<ThumbnailManager> &aResourceManager,
                                             int aPageCount)
    : EventHandler(aAppContext->getDispatcher()),
      fResourceManager(aResourceManager),
      fPageCount(std::max(aPageCount, 0)),
      fAppContext(aAppContext)
{
    fView = fAppContext->getPlatform()->createPageManagerView(fAppContext);
    init();
}

PageManagerController::~PageManagerController()
{
    if (fImportThread.joinable())
        fImportThread.join();
    stopLoading();
}

void PageManagerController::init()
{
    subscribeEvents();
    fProgressDialog.reset();
    if (fView)
        fView->populate(fPageCount);
    {
        boost::lock_guard<boost::mutex> guard(fRangeMutex);
        fFirstVisible = 0;
        fLastVisible = fPageCount > kNeighbours ? kNeighbours : fPageCount - 1;
    }
    fLoaderThread = boost::thread(&PageManagerController::loaderLoop, this);
}

void PageManagerController::subscribeEvents()
{
    for (int id : kSubscriptions)
        getDispatcher()->subscribe(id, this);
}

void PageManagerController::handleEvent(quorsdk::SharedPtr<Event> aEvent)
{
    if (!aEvent)
        return;
    int index = 0;
    switch (aEvent->getId()) {
    case kEventLoadPage:
        if (indexOf<tomeevents::LoadPageEvent>(aEvent, index))
            onLoadPage(index);
        break;
    case kEventUnloadPage:
        if (indexOf<tomeevents::UnloadPageEvent>(aEvent, index) && fView)
            fView->clearThumbnail(index);
        break;
    case kEventGotoPageInternal:
        if (indexOf<tomeevents::GotoPageInternalEvent>(aEvent, index))
            goToPage(index);
        break;
    case kEventEditStarted:
        stopLoading();
        break;
    case kEventEditFinished:
        refreshThumbnails();
        break;
    default:
        break;
    }
}

void PageManagerController::stopLoading()
{
    if (!fLoaderThread.joinable())
        return;
    std::cout << "\n Killing deamon" << std::endl;
    fLoaderThread.interrupt();
    fLoaderThread.join();
}

void PageManagerController::refreshThumbnails()
{
    if (fResourceManager)
        fResourceManager->refresh();
}

int PageManagerController::getPageId(int aIndex)
{
    quorsdk::SharedPtr<silq::ISilqReadingOrder> order = readingOrder(fAppContext);
    quorsdk::SharedPtr<silq::ISilqSection> section;
    if (order && aIndex >= 0 && aIndex < order->getSectionCount())
        section = order->getSectionAt(aIndex);
    if (!section) {
        logError("Error in retrieving ID of page");
        return -1;
    }
    return static_cast<int>(section->getId());
}

int PageManagerController::pageLimit()
{
    if (!fAppContext->getWorkspace())
        return fPageCount;
    quorsdk::SharedPtr<silq::ISilqReadingOrder> order = readingOrder(fAppContext);
    return order ? order->getSectionCount() : 0;
}

void PageManagerController::goToPage(int aIndex)
{
    if (aIndex >= fPageCount)
        aIndex = fPageCount - 1;
    if (aIndex < 0)
        aIndex = 0;
    if (fView)
        fView->setCurrentPage(aIndex);
    updateVisibleRange();
    publish(new tomeevents::PageChangedEvent(aIndex));
}

void PageManagerController::updateVisibleRange()
{
    int first = -1, last = -1;
    if (fView)
        fView->getVisibleRange(first, last);
    std::cout << "\n Start :" << first << ": EndIndex :" << last << std::endl;
    const int limit = pageLimit();
    if (first < 0)
        first = 0;
    if (last >= limit)
        last = limit - 1;
    {
        boost::lock_guard<boost::mutex> guard(fRangeMutex);
        fFirstVisible = first;
        fLastVisible = last;
    }
    if (fLoaderThread.joinable())
        return;
    std::cout << "\n Therad still running" << std::endl;
    fLoaderThread = boost::thread(&PageManagerController::loaderLoop, this);
}

void PageManagerController::loaderLoop()
{
    int first = -1, last = -1;
    for (;;) {
        if (!hasRangeChanged(first, last)) {
            boost::this_thread::sleep_for(kPollInterval);
            continue;
        }
        {
            boost::lock_guard<boost::mutex> guard(fRangeMutex);
            first = fFirstVisible;
            last = fLastVisible;
        }
        loadRange(first, last);
    }
}

bool PageManagerController::hasRangeChanged(int aFirst, int aLast)
{
    boost::this_thread::interruption_point();
    bool changed;
    {
        boost::lock_guard<boost::mutex> guard(fRangeMutex);
        changed = aFirst != fFirstVisible || aLast != fLastVisible;
    }
    if (changed)
        logInfo("Visual range has changed");
    return changed;
}

void PageManagerController::loadRange(int aFirst, int aLast)
{
    for (int i = aFirst; i <= aLast; ++i) {
        loadPage(i);
        if (hasRangeChanged(aFirst, aLast))
            return;
    }
    for (int i = aLast + 1; i <= aLast + kNeighbours && i < fPageCount; ++i) {
        loadPage(i);
        if (hasRangeChanged(aFirst, aLast))
            return;
    }
    for (int i = aFirst - 1; i >= aFirst - kNeighbours && i >= 0; --i) {
        loadPage(i);
        if (hasRangeChanged(aFirst, aLast))
            return;
    }
    for (std::set<int>::iterator it = fLoadedPages.begin(); it != fLoadedPages.end();) {
        const int index = *it;
        if (index < aFirst - kNeighbours || index > aLast + kNeighbours) {
            publish(new tomeevents::UnloadPageEvent(index));
            it = fLoadedPages.erase(it);
        } else {
            ++it;
        }
        if (hasRangeChanged(aFirst, aLast))
            return;
    }
}

void PageManagerController::loadPage(int aIndex)
{
    if (fLoadedPages.count(aIndex))
        return;
    logDebug("Error in loading page");
    {
        // The thumbnail is finished once begun: the loader stops at its own checks only.
        boost::this_thread::disable_interruption whole;
        const int id = getPageId(aIndex);
        if (fResourceManager)
            fResourceManager->getResource(id);
    }
    publish(new tomeevents::LoadPageEvent(aIndex));
    fLoadedPages.insert(aIndex);
}

void PageManagerController::onLoadPage(int aIndex)
{
    const int id = getPageId(aIndex);
    if (id == -1 || !fResourceManager || !fView)
        return;
    fView->setThumbnail(aIndex, fResourceManager->getResource(id));
}

void PageManagerController::invalidatePages(int aFirst, int aLast)
{
    fLoadedPages.erase(fLoadedPages.lower_bound(std::max(aFirst - 1, 0)), fLoadedPages.lower_bound(aLast));
}

void PageManagerController::onPagesInserted(int aPosition, int aCount)
{
    for (int i = 0; i < aCount; ++i)
        fView->insertItem(aPosition);
    fPageCount += aCount;
    fView->relabel(aPosition, fPageCount);
    if (aPosition > fPageCount)
        invalidatePages(fPageCount, aPosition + 1);
    else
        invalidatePages(aPosition + 1, fPageCount + 1);
}

void PageManagerController::onPagesRemoved(int aPosition, int aCount)
{
    for (int i = 0; i < aCount; ++i)
        fView->removeItem(aPosition);
    fPageCount -= aCount;
    fView->relabel(aPosition, fPageCount);
    if (aPosition > fPageCount)
        invalidatePages(fPageCount, aPosition + 1);
    else
        invalidatePages(aPosition + 1, fPageCount + 1);
}

void PageManagerController::onPagesMoved(int aFrom, int aTo, int aCount)
{
    for (int i = 0; i < aCount; ++i) {
        if (aFrom > aTo && i > 0) {
            ++aFrom;
            ++aTo;
        }
        fView->moveItem(aFrom, aTo);
    }
    if (aFrom > aTo) {
        fView->relabel(aFrom, aTo - aCount + 1);
        invalidatePages(aTo - aCount + 1, aFrom + 1);
    } else {
        fView->relabel(aFrom, aTo + aCount - 1);
        invalidatePages(aFrom + 1, aTo + aCount);
    }
}

void PageManagerController::notifyDocumentChanged()
{
    refreshThumbnails();
    publishPlainEvent(getDispatcher(), kEventRefreshDocument);
}

void PageManagerController::publish(Event *aEvent)
{
    getDispatcher()->publishEvent(quorsdk::SharedPtr<Event>(aEvent));
}

} // namespace tomecore
