// The on-screen plug-in that shows a client's marginals in the top and bottom margins of the
// page: the margins of the current view settings are the heights of the two bands. It asks
// the client's provider again when the page changes, when a margin, the background colour
// or the visible range changes in the settings, and whenever its rectangle is set; clicks on
// a marginal go to the client's listener. The layout manager does the layout, the loading
// and the drawing.
//
// Threads: drawing, redraw queries, the render-loop passes and GL set-up and tear-down on
// the host's render thread; input on the input thread; settings changes on the thread that
// applies them; navigation callbacks on the navigation handler's callers; setRect on the
// host's layout. The positions, provider, listener, shown flag and a copy of the rectangle
// are kept under one mutex, never held while the provider, the listener or the layout manager
// is called.
#ifndef QUORADAPTER_MARGINALPLUGINQUOR_H
#define QUORADAPTER_MARGINALPLUGINQUOR_H

#include <mutex>
#include <string>

#include <boost/shared_ptr.hpp>

#include <Vesk/Core/Marginal.h>
#include <Vesk/Core/NavigationHandler.h>
#include <Vesk/Core/SettingsHandler.h>
#include <Vesk/Core/VeskPlugin.h>
#include <Vesk/Types/Position.h>

namespace Vesk {
namespace Plugin {

class MarginalLayoutManager;

class MarginalPluginQuor : public Core::GLESPlugin,
                           public Core::MarginalHandler,
                           public Core::NavigationListener,
                           public Core::SettingsChangedListener {
public:
    // The layout manager keeps the background colour of the settings.
    explicit MarginalPluginQuor(Core::ViewSettings const &settings);
    ~MarginalPluginQuor() override;
    MarginalPluginQuor(const MarginalPluginQuor &) = delete;
    MarginalPluginQuor &operator=(const MarginalPluginQuor &) = delete;

    // "MarginalPluginQuor".
    std::string const getName() const override;
    // Empty for every command.
    boost::any const execute(boost::any const &command) override;
    void hostSizeChanged(Types::Rect25D const &hostRect) override;
    // Lays out on the new area and reloads; an empty rectangle only is stored.
    void setRect(Types::Rect25D const &rect) override;
    void drawFrame(TimePoint const &now) override;
    bool needsRedraw(TimePoint const &now) override;
    void preRenderLoopPass(Core::RenderingStage *stage, TimePoint const &now) override;
    void postRenderLoopPass(Core::RenderingStage *stage) override;

    // Touches in the bands while shown.
    boost::shared_ptr<Core::UIHandle> UIStartTransaction(float x, float y, Core::UIData::TransactionType type) override;
    bool UISendEvent(boost::shared_ptr<Core::UIHandle> handle, Core::UIData const &data) override;
    void UIEndTransaction(boost::shared_ptr<Core::UIHandle> handle) override;

    // Asks the provider for the visible range; nothing without bands, provider or range.
    void reloadMarginals() override;
    void setMarginalDataProvider(boost::shared_ptr<Core::MarginalDataProvider> provider) override;
    void setMarginalListener(boost::shared_ptr<Core::MarginalListener> listener) override;

    void onPageTransitionStart(Core::NavigationTransitionEventArgs const &args) override;
    void onPageTransitionAnimationEnd(bool completed) override;
    void onPageTransitionEnd(Core::NavigationTransitionEndEventArgs const &args) override;
    void onGotoTransitionStart(Core::NavigationTransitionEventArgs const &args) override;
    void onGotoTransitionEnd(Core::NavigationTransitionEndEventArgs const &args) override;
    void onNavigationLayoutEnd(Core::NavigationTransitionEndEventArgs const &args) override;
    // Keeps the range reached and reloads.
    void onPageChange(Core::NavigationTransitionEndEventArgs const &args) override;
    // Hide and show the marginals; they stay loaded.
    void onExternalFullscreenViewOpened() override;
    void onExternalFullscreenViewClosed() override;
    void onViewportChanged() override;
    void onExternalLinkClicked(char const *url) override;

    void onSettingsChanged(Core::ViewSettings const &oldSettings, Core::ViewSettings const &newSettings) override;

    boost::shared_ptr<MarginalLayoutManager> getLayoutManager() const { return m_layout; }

protected:
    void doInitGC() override;
    void doFinalizeGC() override;

private:
    // The band heights of the current settings' top and bottom margins, rounded and kept
    // within the plug-in's height; false without a host or settings handler.
    bool getMarginalSize(unsigned int &top, unsigned int &bottom) const;
    bool isShownNow() const;
    Types::Rect25D area() const;

    boost::shared_ptr<MarginalLayoutManager> m_layout;
    mutable std::mutex m_mutex;
    Types::Position m_first;
    Types::Position m_last;
    boost::shared_ptr<Core::MarginalListener> m_listener;
    boost::shared_ptr<Core::MarginalDataProvider> m_provider;
    bool m_shown;
    // The rectangle as setRect left it, read by the input and settings threads.
    Types::Rect25D m_area;
};

}  // namespace Plugin
}  // namespace Vesk

#endif
