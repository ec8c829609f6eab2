// The machinery behind the marginal plug-in: six cells, three in the top margin and three in
// the bottom one; each marginal laid out as a rectangle of its band, its text rendered into
// a bitmap and uploaded as a texture on a loader thread of its own, and the textures drawn
// over the two bands on the render thread.
//
// Threads: the plug-in's callers (settings, navigation, rectangle and input threads) set the
// area, band heights, settings, shared context and marginals and dispatch input; the render
// thread draws, asks for ready textures, releases and finalises; the loader thread renders.
// Locks, in this order: the manager lock, a decorator's cell lock, its texture lock; the
// release lock inside the manager lock or alone. The loader never takes the manager lock.
// GL textures die where their last holder lets go: normally on the render thread.
#ifndef QUORADAPTER_MARGINALLAYOUTMANAGER_H
#define QUORADAPTER_MARGINALLAYOUTMANAGER_H

#include <array>
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

#include <boost/any.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/weak_ptr.hpp>
#include <boost/thread/recursive_mutex.hpp>
#include <boost/thread/thread.hpp>

#include <Vesk/Core/Marginal.h>
#include <Vesk/Core/UIEventHandler.h>
#include <Vesk/Core/ViewSettings.h>
#include <Vesk/Types/Color.h>
#include <Vesk/Types/Rect25D.h>
#include <Vesk/Utils/ThreadSafeQueue.h>

#include "PropertyValue.h"

namespace GLWorks {
class GLContext;
class GLContextInterface;
class GLTexture;
}  // namespace GLWorks

namespace quor {
class AbstractGC;
class Settings;
class __AbstractCanvas;
}  // namespace quor

namespace Vesk {
namespace Feature {
class NativeGraphicsContext;
}
namespace Utils {
class GLESBoxRenderer;
}

namespace Plugin {

// Lays out and draws one marginal's text, called in this order for each texture on the
// loader thread. Nothing in the adapter provides one: without it no texture is rendered and
// the bands show the background colour.
class MarginalContentRenderer {
public:
    virtual ~MarginalContentRenderer() {}
    virtual void setPageSize(double width, double height, int dpi) = 0;
    virtual void setFontSize(double size) = 0;
    // The string-table id of the text (a negative length: up to its terminating zero), the
    // payload of a string property value.
    virtual int32_t makeString(const char *text, int32_t length) = 0;
    virtual void setStyleProperty(quorsdk::SymbolID property, const quorsdk::PropertyValue &value) = 0;
    virtual void setContent(const char *text, int32_t flags) = 0;
    virtual void setSettings(const std::shared_ptr<quor::Settings> &settings) = 0;
    virtual void layout() = 0;
    virtual void render(const std::shared_ptr<quor::__AbstractCanvas> &canvas) = 0;
};

// A provider's marginal as the adapter keeps it: its cell, a bitmap and canvas of the cell's
// size, the texture made from them and the state of that texture.
class MarginalQuorDecorator : public Core::Marginal {
public:
    enum TextureState { eNoTexture = 0, eTextureWanted = 1, eTextureReady = 2, eTextureDrawn = 3 };

    explicit MarginalQuorDecorator(boost::shared_ptr<Core::Marginal> marginal);
    ~MarginalQuorDecorator() override;
    MarginalQuorDecorator(const MarginalQuorDecorator &) = delete;
    MarginalQuorDecorator &operator=(const MarginalQuorDecorator &) = delete;

    // The wrapped marginal's values.
    int getBand() const override;
    int getPlacement() const override;
    Core::ViewSettings *getStyle() const override;
    std::string *getContent() const override;
    virtual Types::Rect25D getCellRect() const;

    boost::shared_ptr<Core::Marginal> getMarginal() const { return m_marginal; }
    // An unconfirmed click is consumed, a click is the listener's; nothing without a listener.
    bool handleUIData(Core::UIData const &data, boost::shared_ptr<Core::MarginalListener> listener);

    // The cell of the marginal's placement among bandCount + 1 in a band of the height;
    // wants a new texture. Guarded by the manager lock.
    void layout(Types::Rect25D const &area, unsigned int bandHeight, Core::ViewSettings const &settings);
    // A new bitmap, graphics context and canvas of the cell's size (none for an empty cell).
    void setCell(Types::Rect25D const &cell);
    // Render thread: the texture over the cell. An empty cell or texture draws nothing and
    // wants a texture again.
    void drawTexture(Utils::GLESBoxRenderer &renderer, Types::Rect25D const &area);
    // Loader thread: the text rendered and uploaded, while a texture is wanted.
    void renderTexture(MarginalContentRenderer &renderer);
    void releaseTexture();

    int getTextureState() const { return m_textureState.load(); }
    int getBandCount() const { return m_bandCount; }
    void setBandCount(int count) { m_bandCount = count; }
    boost::shared_ptr<GLWorks::GLTexture> getTexture() const;

private:
    std::atomic<int> m_textureState;
    boost::shared_ptr<Core::Marginal> const m_marginal;
    Types::Rect25D m_cell;
    int m_bandCount;
    Core::ViewSettings m_settings;
    // Released in reverse order: the canvas, its context, then the bitmap they draw on.
    boost::shared_ptr<Feature::NativeGraphicsContext> m_bitmap;
    std::shared_ptr<quor::AbstractGC> m_gc;
    std::shared_ptr<quor::__AbstractCanvas> m_canvas;
    boost::shared_ptr<GLWorks::GLTexture> m_texture;
    mutable boost::mutex m_textureLock;
    mutable boost::recursive_mutex m_cellLock;
};

class MarginalLayoutManager {
public:
    enum { eCellCount = 6 };
    enum PayloadType { eSharedContext = 0, eWantedTexture = 1 };

    // Cell band * 3 + placement; an empty pointer is an empty cell. Never changed once current.
    typedef std::array<boost::shared_ptr<MarginalQuorDecorator>, eCellCount> MarginalDecoratorMap;

    struct LoaderPayload {
        // eSharedContext: boost::shared_ptr<GLWorks::GLContextInterface>;
        // eWantedTexture: boost::shared_ptr<MarginalQuorDecorator>.
        boost::any data;
        int type;
    };

    // Keeps the background colour of the settings; starts the loader thread.
    explicit MarginalLayoutManager(Core::ViewSettings const &settings);
    // Stops the loader after it has worked through the queued payloads.
    virtual ~MarginalLayoutManager();
    MarginalLayoutManager(const MarginalLayoutManager &) = delete;
    MarginalLayoutManager &operator=(const MarginalLayoutManager &) = delete;

    // A change of area, band height or background colour lays every marginal out anew at
    // the next setMarginals.
    void setArea(Types::Rect25D const &area);
    void setMarginalSizes(unsigned int top, unsigned int bottom);
    void setSettings(Core::ViewSettings const &settings);
    // Queued for the loader, whose context shares its objects; nothing for an empty one. The
    // same context again re-creates the loader's context; another one replaces it.
    void setSharedContext(boost::shared_ptr<GLWorks::GLContextInterface> context);
    // Marginals of no cell and empty entries are skipped; an empty list changes nothing.
    // Unchanged marginals keep their decorators and textures.
    void setMarginals(boost::shared_ptr<Core::MarginalList> marginals);
    // Queues every decorator that wants a texture.
    void requestTextures();
    void setContentRenderer(std::shared_ptr<MarginalContentRenderer> renderer);

    // Render thread.
    void drawMarginals(Types::Color const &background);
    bool hasReadyTextures();
    void releasePending();
    void finalizeGraphics();

    // The first decorator, in cell order, whose cell holds the point answers.
    bool dispatchUIData(Core::UIData const &data, boost::shared_ptr<Core::MarginalListener> listener);

    boost::shared_ptr<Utils::GLESBoxRenderer> getBoxRenderer() const { return m_boxRenderer; }
    // The current cells, the decorator payloads queued so far and those not yet finished.
    boost::shared_ptr<MarginalDecoratorMap const> getCells() const;
    unsigned int requestedTextureCount() const { return m_requested.load(); }
    int pendingPayloads() const { return m_queue.pendingCount(); }

protected:
    // The loader thread's body.
    virtual void run();

private:
    void handleContext(LoaderPayload const &payload);
    void handleTexture(LoaderPayload const &payload);
    void emptyReleaseList();

    boost::shared_ptr<Utils::GLESBoxRenderer> m_boxRenderer;
    // Set by tests and read by the loader under the renderer lock.
    std::shared_ptr<MarginalContentRenderer> m_contentRenderer;
    std::mutex m_rendererLock;
    // Loader thread only, until it ends: the loader's context and the context it shares with.
    boost::shared_ptr<GLWorks::GLContext> m_loaderContext;
    boost::weak_ptr<GLWorks::GLContextInterface> m_loaderParent;
    boost::shared_ptr<MarginalDecoratorMap const> m_cells;
    Types::Rect25D m_area;
    unsigned int m_topHeight;
    unsigned int m_bottomHeight;
    Core::ViewSettings m_settings;
    bool m_relayout;
    std::atomic<bool> m_running;
    std::atomic<unsigned int> m_requested;
    Utils::ThreadSafeQueue<LoaderPayload> m_queue;
    mutable boost::recursive_mutex m_lock;
    std::list<boost::shared_ptr<MarginalQuorDecorator>> m_releaseList;
    boost::mutex m_releaseLock;
    boost::thread m_thread;
};

}  // namespace Plugin
}  // namespace Vesk

#endif
