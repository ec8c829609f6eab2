/*
 * Turns host events into calls on the layout manager, which does the layout, loading and drawing.
 * A new rectangle, a page change or a settings change updates the stored area or visible range,
 * passes on band heights where they may have changed, and ends in one reload that asks the
 * provider for marginals. The render thread polls for ready textures, raises a redraw flag and
 * lowers it after drawing. Touches are accepted by band and then passed to the layout manager with
 * the listener. The mutex is not recursive, so it is released before any helper that locks it
 * again.
 */
#include "MarginalPluginQuor.h"

#include <climits>
#include <cmath>
#include <cstdio>

#include <boost/make_shared.hpp>

#include <GLWorks/GLContextInterface.h>
#include <Vesk/Core/ContentViewer.h>
#include <Vesk/Core/PluginHost.h>
#include <Vesk/Utils/GLESBoxRenderer.h>

#include "MarginalLayoutManager.h"

namespace Vesk {
namespace Plugin {

namespace {

// Written to both heights when the settings cannot be read; the callers here stop on the false
// result and never use it.
const unsigned int kUnreadBand = 50;

// floor(value + 0.5) within [0, limit]; not a number gives 0.
unsigned int roundedBand(float value, unsigned int limit)
{
    // With a limit of 800, 36.5 gives 37 and -3 gives 0; with a limit of 30, 36.5 gives 30.
    const double rounded = std::floor(static_cast<double>(value) + 0.5);
    // Written as a negation so that not a number, for which every comparison is false, also ends
    // here.
    if (!(rounded > 0)) return 0;
    // Must come before the cast: converting a double beyond the unsigned range, infinity included,
    // is undefined.
    if (rounded >= static_cast<double>(limit)) return limit;
    return static_cast<unsigned int>(rounded);
}

}  // namespace

MarginalPluginQuor::MarginalPluginQuor(Core::ViewSettings const &settings)
    : m_layout(boost::make_shared<MarginalLayoutManager>(settings)), m_shown(true)
{
}

MarginalPluginQuor::~MarginalPluginQuor() {}

std::string const MarginalPluginQuor::getName() const { return "MarginalPluginQuor"; }

boost::any const MarginalPluginQuor::execute(boost::any const &) { return boost::any(); }

bool MarginalPluginQuor::isShownNow() const
{
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_shown;
}

Types::Rect25D MarginalPluginQuor::area() const
{
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_area;
}

// Locks the mutex through area(), so it must not be called with the mutex held. Each band is
// limited to the height on its own, not the two together.
bool MarginalPluginQuor::getMarginalSize(unsigned int &top, unsigned int &bottom) const
{
    top = kUnreadBand;
    bottom = kUnreadBand;
    boost::shared_ptr<Core::PluginHost> host = getPluginHost().lock();
    if (!host) return false;
    boost::shared_ptr<Core::SettingsHandler> settings = host->getSettingsHandler();
    if (!settings) return false;
    Core::ViewSettings const &current = settings->getSettings(Core::eOrientationCurrent);
    // Before the plug-in has a rectangle only the unsigned range bounds the bands.
    const unsigned int height = area().getHeight();
    const unsigned int limit = height != 0 ? height : UINT_MAX;
    top = roundedBand(current.getTopMargin(), limit);
    bottom = roundedBand(current.getBottomMargin(), limit);
    return true;
}

// Works from the stored range, so callers store a new range first. Until a page or settings change
// has supplied one, it stops before asking the provider.
void MarginalPluginQuor::reloadMarginals()
{
    unsigned int top = 0;
    unsigned int bottom = 0;
    if (!getMarginalSize(top, bottom) || (top == 0 && bottom == 0)) return;
    boost::shared_ptr<Core::MarginalDataProvider> provider;
    Types::Position first;
    Types::Position last;
    {
        // Copies are taken so that the provider runs without the lock and may call this plug-in's
        // setters without deadlock.
        std::lock_guard<std::mutex> hold(m_mutex);
        provider = m_provider;
        first = m_first;
        last = m_last;
    }
    if (!provider || !first || !last) return;
    m_layout->setMarginals(provider->getMarginals(first, last));
}

// Only stores the provider; it is first asked at the next reload.
void MarginalPluginQuor::setMarginalDataProvider(boost::shared_ptr<Core::MarginalDataProvider> provider)
{
    std::lock_guard<std::mutex> hold(m_mutex);
    m_provider = provider;
}

void MarginalPluginQuor::setMarginalListener(boost::shared_ptr<Core::MarginalListener> listener)
{
    std::lock_guard<std::mutex> hold(m_mutex);
    m_listener = listener;
}

// These callbacks leave the range alone: it is taken from onPageChange, or from the navigation
// handler when settings change.
void MarginalPluginQuor::onPageTransitionStart(Core::NavigationTransitionEventArgs const &) {}
void MarginalPluginQuor::onPageTransitionAnimationEnd(bool) {}
void MarginalPluginQuor::onPageTransitionEnd(Core::NavigationTransitionEndEventArgs const &) {}
void MarginalPluginQuor::onGotoTransitionStart(Core::NavigationTransitionEventArgs const &) {}
void MarginalPluginQuor::onGotoTransitionEnd(Core::NavigationTransitionEndEventArgs const &) {}
void MarginalPluginQuor::onNavigationLayoutEnd(Core::NavigationTransitionEndEventArgs const &) {}
void MarginalPluginQuor::onViewportChanged() {}
void MarginalPluginQuor::onExternalLinkClicked(char const *) {}

void MarginalPluginQuor::onPageChange(Core::NavigationTransitionEndEventArgs const &args)
{
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_first = args.getPositionRange().getStart();
        m_last = args.getPositionRange().getEnd();
    }
    reloadMarginals();
}

void MarginalPluginQuor::onExternalFullscreenViewOpened()
{
    std::lock_guard<std::mutex> hold(m_mutex);
    m_shown = false;
}

void MarginalPluginQuor::onExternalFullscreenViewClosed()
{
    std::lock_guard<std::mutex> hold(m_mutex);
    m_shown = true;
}

void MarginalPluginQuor::onSettingsChanged(Core::ViewSettings const &oldSettings,
                                           Core::ViewSettings const &newSettings)
{
    unsigned int top = 0;
    unsigned int bottom = 0;
    if (!getMarginalSize(top, bottom)) return;
    // Handed over before the comparison below, so the layout manager has them even when no reload
    // follows, and before the reload, whose setMarginals does the new layout.
    m_layout->setMarginalSizes(top, bottom);
    m_layout->setSettings(newSettings);
    boost::shared_ptr<Core::PluginHost> host = getPluginHost().lock();
    if (!host) {
        std::printf("ERROR:  Plugin host is unexpectedly null; MarginalPlugin returning\n");
        return;
    }
    boost::shared_ptr<Core::NavigationHandler> navigation = host->getNavigationHandler();
    if (!navigation) {
        std::printf("ERROR:  Navigation Handler is unexpectedly null; MarginalPlugin returning\n");
        return;
    }
    const Types::Position first = navigation->getFirstVisiblePosition();
    const Types::Position last = navigation->getLastVisiblePosition();
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        // Any one difference is enough. If margins and colour stay the same but the last visible
        // position moves, the marginals are still fetched again.
        if (oldSettings.getTopMargin() == newSettings.getTopMargin() &&
            oldSettings.getBottomMargin() == newSettings.getBottomMargin() &&
            !(oldSettings.getBackgroundColor() != newSettings.getBackgroundColor()) && !(first != m_first) &&
            !(last != m_last))
            return;
        m_first = first;
        m_last = last;
    }
    reloadMarginals();
}

void MarginalPluginQuor::hostSizeChanged(Types::Rect25D const &hostRect) { setRect(hostRect); }

void MarginalPluginQuor::setRect(Types::Rect25D const &rect)
{
    GLESPlugin::setRect(rect);
    {
        // Stored before getMarginalSize, which limits the bands to this height.
        std::lock_guard<std::mutex> hold(m_mutex);
        m_area = rect;
    }
    // The layout manager keeps its previous area, while touches are declined because they are
    // checked against the stored one.
    if (rect.getWidth() == 0 || rect.getHeight() == 0) return;
    m_layout->setArea(rect);
    unsigned int top = 0;
    unsigned int bottom = 0;
    if (!getMarginalSize(top, bottom)) return;
    m_layout->setMarginalSizes(top, bottom);
    if (boost::shared_ptr<Core::PluginHost> host = getPluginHost().lock()) {
        boost::shared_ptr<Core::RenderingHandler> rendering = host->getRenderingHandler();
        // Passed on before the reload, so the loader is given its context ahead of the marginals
        // that need textures.
        if (rendering) m_layout->setSharedContext(rendering->getRenderLoopContext());
    }
    reloadMarginals();
}

void MarginalPluginQuor::doInitGC() { m_layout->getBoxRenderer()->initGC(MarginalLayoutManager::eCellCount); }

void MarginalPluginQuor::doFinalizeGC() { m_layout->finalizeGraphics(); }

// Runs whether or not the marginals are shown, so released textures do not wait for the next drawn
// frame.
void MarginalPluginQuor::preRenderLoopPass(Core::RenderingStage *, TimePoint const &) { m_layout->releasePending(); }

void MarginalPluginQuor::postRenderLoopPass(Core::RenderingStage *) {}

bool MarginalPluginQuor::needsRedraw(TimePoint const &)
{
    // The flag is raised even while hidden, so a texture that becomes ready then is drawn once the
    // marginals are shown again.
    if (m_layout->hasReadyTextures()) needsRedrawFlag = true;
    return isShownNow() && needsRedrawFlag;
}

void MarginalPluginQuor::drawFrame(TimePoint const &)
{
    // Returns with the flag untouched, which keeps a pending redraw.
    if (!isShownNow()) return;
    if (boost::shared_ptr<Core::PluginHost> host = getPluginHost().lock()) {
        if (boost::shared_ptr<Core::SettingsHandler> settings = host->getSettingsHandler()) {
            const Types::Color background = settings->getSettings(Core::eOrientationCurrent).getBackgroundColor();
            m_layout->drawMarginals(background);
        }
    }
    // Stays raised if another texture is ready by now, giving one more frame; otherwise redrawing
    // stops.
    needsRedrawFlag = m_layout->hasReadyTextures();
}

// An empty handle declines the touch. With a height of 800, a top of 40 and a bottom of 50, y is
// accepted from 0 up to but not including 40, and from 750 up to but not including 800.
boost::shared_ptr<Core::UIHandle> MarginalPluginQuor::UIStartTransaction(float x, float y,
                                                                         Core::UIData::TransactionType type)
{
    boost::shared_ptr<Core::UIHandle> declined;
    if (type != Core::UIData::Touch || !isShownNow()) return declined;
    unsigned int top = 0;
    unsigned int bottom = 0;
    if (!getMarginalSize(top, bottom)) return declined;
    const Types::Rect25D rect = area();
    const float width = static_cast<float>(rect.getWidth());
    const unsigned int height = rect.getHeight();
    if (!(0.0f <= x && x < width)) return declined;
    const bool inTop = 0.0f <= y && y < static_cast<float>(top);
    // The band is kept within the height, so height - bottom does not wrap; without a
    // rectangle the height is 0 and nothing is in a band.
    const bool inBottom = bottom <= height && static_cast<float>(height - bottom) <= y &&
                          y < static_cast<float>(height);
    if (!inTop && !inBottom) return declined;
    return boost::make_shared<Core::UIHandle>();
}

bool MarginalPluginQuor::UISendEvent(boost::shared_ptr<Core::UIHandle>, Core::UIData const &data)
{
    boost::shared_ptr<Core::MarginalListener> listener;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        // Checked again because a fullscreen view may have opened since the transaction started.
        if (!m_shown) return false;
        listener = m_listener;
    }
    return m_layout->dispatchUIData(data, listener);
}

void MarginalPluginQuor::UIEndTransaction(boost::shared_ptr<Core::UIHandle>) {}

}  // namespace Plugin
}  // namespace Vesk
