// The on-screen OpenGL ES plug-in that shows one book in a content viewer. The render loop
// asks it each frame whether to draw and lets it draw the page; the host tells it its
// rectangle, GL context changes, pauses and memory warnings; input transactions become the
// renderer's reader events. Every renderer call goes through the render adapter, whose lock
// keeps rendering, input and edits apart; the plug-in itself takes no lock across calls.
//
// Threads: needsRedraw, drawFrame, doInitGC and doFinalizeGC on the host's render thread;
// notifyEvent on the bus thread; setRect and hostSizeChanged on the resizing thread; the
// transactions on the input thread.
#ifndef QUORADAPTER_QUORADAPTER_H
#define QUORADAPTER_QUORADAPTER_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <boost/shared_ptr.hpp>

#include <Vesk/Core/Event.h>
#include <Vesk/Core/UIHandle.h>
#include <Vesk/Core/VeskPlugin.h>

#include "RendererStart.h"

namespace quor {
class IDocument;
class OpenGLGC;
class ReaderEvent;
}  // namespace quor

namespace Vesk {
namespace Plugin {

class PluginSpawnerQuor;
class QuorDocumentRenderAdapter;

// The handle of one touch transaction: the kind of the last datum sent to the renderer, 0
// before the first.
class UIHandleQuor : public Core::UIHandle {
public:
    int lastKind() const { return m_lastKind; }
    void setLastKind(int kind) { m_lastKind = kind; }

private:
    int m_lastKind = 0;
};

class QuorAdapter : public Core::GLESPlugin, public Core::EventObserver {
public:
    QuorAdapter();
    // Deletes the render adapter, then the graphics context, then the plug-in spawner, then
    // lets go of the document.
    ~QuorAdapter() override;

    QuorAdapter(const QuorAdapter &) = delete;
    QuorAdapter &operator=(const QuorAdapter &) = delete;

    // Starts the renderer once per process with the cache budget in MiB; true once it runs.
    static bool initializeQuor(int cacheMiB) { return QuorRendererLibrary::start(cacheMiB); }

    // Takes ownership of the render adapter (also when it answers false); false without a
    // render adapter or without a document.
    virtual bool initializeAdapter(std::shared_ptr<quor::IDocument> document, QuorDocumentRenderAdapter *adapter);
    // The render adapter; handlers keep it weakly.
    boost::shared_ptr<QuorDocumentRenderAdapter> getRenderAdapter() const { return m_adapter; }
    std::shared_ptr<quor::IDocument> getDocument() const { return m_document; }
    // Whether a graphics context was made over the host's render-loop context.
    bool hasGraphicsContext() const;

    // "QuorAdapter".
    std::string const getName() const override;
    // Empty for every command.
    boost::any const execute(boost::any const &command) override;
    // Purges the renderer's caches, whatever the level.
    void lowMemoryWarning(eMemoryWarningLevel level) override;
    void onPause() override;
    // Timed as one host resize.
    void hostSizeChanged(Types::Rect25D const &hostRect) override;
    // Hands an unchanged rectangle on only while there is no graphics context.
    void setRect(Types::Rect25D const &rect) override;
    void drawFrame(TimePoint const &now) override;
    bool needsRedraw(TimePoint const &now) override;

    // Takes touch transactions only; each datum of a known kind becomes one reader event.
    boost::shared_ptr<Core::UIHandle> UIStartTransaction(float x, float y, Core::UIData::TransactionType type) override;
    bool UISendEvent(boost::shared_ptr<Core::UIHandle> handle, Core::UIData const &data) override;
    void UIEndTransaction(boost::shared_ptr<Core::UIHandle> handle) override;

    // Content ready (true) posts a "changed" metric stamped with the event's time.
    void notifyEvent(Core::Event const &event) override;

protected:
    void attached() override;
    void detaching() override;
    void doInitGC() override;
    void doFinalizeGC() override;

private:
    bool send(const quor::ReaderEvent &event);
    void postMetricEvent(std::string name, const TimePoint *time);
    std::shared_ptr<quor::OpenGLGC> graphicsContext() const;

    boost::shared_ptr<QuorDocumentRenderAdapter> m_adapter;
    std::shared_ptr<quor::IDocument> m_document;
    // The pointer only: the renderer is called outside the mutex.
    mutable std::mutex m_gcMutex;
    std::shared_ptr<quor::OpenGLGC> m_gc;
    // Made anew at every attachment to a host, for the renderer's plug-in elements.
    std::unique_ptr<PluginSpawnerQuor> m_spawner;
    // Render thread only.
    TimePoint m_lastUpdate;
};

}  // namespace Plugin
}  // namespace Vesk

#endif
