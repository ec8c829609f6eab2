// The on-screen plug-in that draws the renderer's top layer (the annotation controls and
// whatever else lies over the page) after the adapter plug-in has drawn the page. It covers
// the whole host, takes no input and never asks for a frame of its own.
#ifndef QUORADAPTER_SELECTIONPLUGINQUOR_H
#define QUORADAPTER_SELECTIONPLUGINQUOR_H

#include <string>

#include <Vesk/Core/VeskPlugin.h>

namespace Vesk {
namespace Plugin {

class QuorDocumentRenderAdapter;

class SelectionPluginQuor : public Core::GLESPlugin {
public:
    // The render adapter is not owned.
    explicit SelectionPluginQuor(QuorDocumentRenderAdapter *adapter);
    ~SelectionPluginQuor() override;

    SelectionPluginQuor(const SelectionPluginQuor &) = delete;
    SelectionPluginQuor &operator=(const SelectionPluginQuor &) = delete;

    // "SelectionPluginQuor".
    std::string const getName() const override;
    // Empty.
    boost::any const execute(boost::any const &argument) override;
    // Takes the host's rectangle as its own.
    void hostSizeChanged(Types::Rect25D const &hostRect) override;
    // The renderer's top elements; the result is not looked at.
    void drawFrame(TimePoint const &now) override;
    bool needsRedraw(TimePoint const &now) override;

    // Declines every transaction, so it passes to the next handler below.
    boost::shared_ptr<Core::UIHandle> UIStartTransaction(float x, float y, Core::UIData::TransactionType type) override;
    bool UISendEvent(boost::shared_ptr<Core::UIHandle> handle, Core::UIData const &data) override;
    void UIEndTransaction(boost::shared_ptr<Core::UIHandle> handle) override;

protected:
    // It owns no GL resources.
    void doInitGC() override;
    void doFinalizeGC() override;

private:
    QuorDocumentRenderAdapter *m_adapter;
};

}  // namespace Plugin
}  // namespace Vesk

#endif
