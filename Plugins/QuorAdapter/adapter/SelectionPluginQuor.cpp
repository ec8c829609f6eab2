/*
 * Passes each frame on to the render adapter's top-element pass and takes the host rectangle over
 * unchanged; the remaining framework hooks give empty or false answers.
 */
#include "SelectionPluginQuor.h"

#include "QuorDocumentRenderAdapter.h"

namespace Vesk {
namespace Plugin {

SelectionPluginQuor::SelectionPluginQuor(QuorDocumentRenderAdapter *adapter) : m_adapter(adapter) {}

SelectionPluginQuor::~SelectionPluginQuor() {}

std::string const SelectionPluginQuor::getName() const { return "SelectionPluginQuor"; }

boost::any const SelectionPluginQuor::execute(boost::any const &) { return boost::any(); }

void SelectionPluginQuor::hostSizeChanged(Types::Rect25D const &hostRect) { setRect(hostRect); }

void SelectionPluginQuor::drawFrame(TimePoint const &)
{
    // A plug-in made with a null adapter draws nothing.
    if (m_adapter) m_adapter->renderTopElements();
}

bool SelectionPluginQuor::needsRedraw(TimePoint const &) { return false; }

boost::shared_ptr<Core::UIHandle> SelectionPluginQuor::UIStartTransaction(float, float, Core::UIData::TransactionType)
{
    return boost::shared_ptr<Core::UIHandle>();
}

// UIStartTransaction hands out only empty handles, so no transaction of this plug-in exists to
// receive events, and each one is reported as not consumed.
bool SelectionPluginQuor::UISendEvent(boost::shared_ptr<Core::UIHandle>, Core::UIData const &) { return false; }

void SelectionPluginQuor::UIEndTransaction(boost::shared_ptr<Core::UIHandle>) {}

void SelectionPluginQuor::doInitGC() {}

void SelectionPluginQuor::doFinalizeGC() {}

}  // namespace Plugin
}  // namespace Vesk
