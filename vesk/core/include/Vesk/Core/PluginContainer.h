#pragma once

#include <Vesk/Core/Export.h>
#include <Vesk/Core/UIEventHandler.h>
#include <Vesk/Core/VeskPlugin.h>

#include <boost/any.hpp>
#include <boost/atomic.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace Vesk {
namespace Utils {
class GLESDrawingHelper;
}
namespace Core {

// A plug-in that needs the platform's window object, and is told the scale its frame is
// shown at (it sizes its own view by it).
class VESK_CORE_API PlatformSpecificPlugin {
public:
    virtual ~PlatformSpecificPlugin();
    virtual void setPlatformView(boost::any const& view) = 0;
    virtual void setScale(double scale);
};

// A GLES plug-in that holds other plug-ins and stands for them towards its parent.
class VESK_CORE_API PluginContainer : public GLESPlugin {
public:
    PluginContainer();
    ~PluginContainer() override;
    bool isPluginContainer() const override;

    virtual void addPlugin(boost::shared_ptr<VeskPlugin> plugin) = 0;
    virtual void removePlugin(boost::shared_ptr<VeskPlugin> plugin) = 0;
    virtual void processMessages() = 0;
    virtual bool hasUnprocessedMessages() const = 0;
    virtual void setPlatformView(boost::any const& view) = 0;
    // Adds routes for the children hit at (x, y), topmost first; true when the chain is complete.
    virtual bool buildEventHandlerChain(boost::shared_ptr<UIHandleDispatch> dispatch, float x, float y) const = 0;
    virtual void sortPluginsByZ() = 0;
    virtual std::vector<std::string> getPluginOrder() = 0;
};

// The container of every rendering stage. Additions, removals and reordering are queued and
// applied by `processMessages` on the render thread at the start of a frame, so the walks of
// a frame see a fixed child list and take no lock. Must be owned by a shared pointer.
class VESK_CORE_API PluginGroup : public PluginContainer {
public:
    enum eMessageType : int32_t { eAddPlugin = 0, eInitGC = 1, eRemovePlugin = 2, eFinalizeGC = 3 };
    struct Message {
        eMessageType type;
        boost::shared_ptr<VeskPlugin> plugin;
    };

    PluginGroup();
    ~PluginGroup() override;

    std::string const getName() const override;
    void setPluginHost(boost::weak_ptr<PluginHost> host) override;
    boost::any const execute(boost::any const& argument) override;
    void lowMemoryWarning(eMemoryWarningLevel level) override;
    void onPause() override;
    void onResume() override;
    void hostSizeChanged(Types::Rect25D const& hostRect) override;
    void onParentVisibilityChanged(bool parentShown) override;
    void setRect(Types::Rect25D const& rect) override;
    void setVisible(bool visible) override;
    void setZoomLock(bool locked) override;
    void drawFrame(TimePoint const& now) override;
    bool needsRedraw(TimePoint const& now) override;
    void preRenderLoopPass(RenderingStage* stage, TimePoint const& now) override;
    void postRenderLoopPass(RenderingStage* stage) override;

    boost::shared_ptr<UIHandle> UIStartTransaction(float x, float y, UIData::TransactionType type) override;
    bool UISendEvent(boost::shared_ptr<UIHandle> handle, UIData const& data) override;
    void UIEndTransaction(boost::shared_ptr<UIHandle> handle) override;

    void addPlugin(boost::shared_ptr<VeskPlugin> plugin) override;
    void removePlugin(boost::shared_ptr<VeskPlugin> plugin) override;
    void processMessages() override;
    bool hasUnprocessedMessages() const override;
    void setPlatformView(boost::any const& view) override;
    bool buildEventHandlerChain(boost::shared_ptr<UIHandleDispatch> dispatch, float x, float y) const override;
    // Asks for a stable sort by z (on-screen children first); the next `processMessages` applies it.
    void sortPluginsByZ() override;
    std::vector<std::string> getPluginOrder() override;

protected:
    void doInitGC() override;
    void doFinalizeGC() override;

private:
    typedef std::list<boost::shared_ptr<VeskPlugin>> Children;

    static bool zOrderComparator(boost::shared_ptr<VeskPlugin> const& a, boost::shared_ptr<VeskPlugin> const& b);
    void propagateParentVisibilityChange(bool shown);
    // Applies one message; false when it stays queued.
    bool apply(Message const& message);
    void applyAdd(boost::shared_ptr<VeskPlugin> const& plugin);
    bool applyRemove(boost::shared_ptr<VeskPlugin> const& plugin);
    bool isChild(boost::shared_ptr<VeskPlugin> const& plugin);
    bool isSelfOrAncestor(boost::shared_ptr<VeskPlugin> const& plugin) const;
    void report(boost::shared_ptr<PluginHost> const& host, boost::shared_ptr<VeskPlugin> const& plugin, int32_t kind);
    // A copy of the child list for walks that call out while other threads may queue.
    Children snapshot() const;
    void removeAll(std::vector<boost::shared_ptr<VeskPlugin>> const& failed);

    Children m_children;
    mutable boost::recursive_mutex m_childrenLock;
    std::list<Message> m_messages;
    mutable boost::recursive_mutex m_messageLock;
    boost::atomic<int> m_pendingChanges;  // queued additions and removals
    boost::atomic<bool> m_sortRequested;
    boost::shared_ptr<Utils::GLESDrawingHelper> m_drawingHelper;
};

} // namespace Core
} // namespace Vesk
