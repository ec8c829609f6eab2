/*
 * Reserves and sizes a frame for an object the host draws itself, and gathers what the host must
 * know about it. The layout method settles the size; doLayout then records size, page origin and
 * flow index and rereads the resource properties, so the plug-in data is current only after it has
 * run. Drawing adds at most a placeholder. The frame's id does not depend on layout and can be
 * replaced at any time.
 */
#include "render/container/PluginContent.h"

#include <algorithm>
#include <cstring>

#include "PropertyValue.h"
#include "UlxSymbols.h"
#include "interface/Settings.h"
#include "render/container/ContentFlow.h"
#include "render/structure/DrawContext.h"
#include "render/structure/RenderDocSection.h"
#include "services/Canvas.h"

namespace quor {

using quorsdk::PropertyValue;

namespace {

const int32_t kDrawn = 1001;
const uint32_t kPlaceholderColor = 0xFFAAAAAA;
const float kPlaceholderLineWidth = 2.0f;

// A value that is not a string, or has no text, gives an empty result, so callers need no null
// check.
std::string textProperty(const Container &content, quorsdk::SymbolID id)
{
    const PropertyValue value = content.getProperty(id, PropertyValue());
    const char *text = value.isString() ? value.getCString(content.getStringTable()) : nullptr;
    return text ? std::string(text) : std::string();
}

}  // namespace

PluginContent::PluginContent(const RenderPropertyListPtr &properties) : FixedFrameContent(properties) {}

PluginContent *PluginContent::create(const RenderPropertyListPtr &properties) { return new PluginContent(properties); }

bool PluginContent::layout(float width, float height, bool *widthFits, bool *heightFits)
{
    if (FixedFrameContent::layout(width, height, widthFits, heightFits)) return true;
    if (m_width.isUnset() || m_height.isUnset() || !getParent()) return false;
    if (getParent()->lacksProperty(quorsdk::kSym_fixed_width)) return false;
    const double declaredWidth = m_width.getFloat(), declaredHeight = m_height.getFloat();
    // The smaller ratio is taken so that both sides fit and the proportions hold. Declared 600 by
    // 300 in an offer of 300 by 200 with no offsets: 200/300 is about 0.67 and 300/600 is 0.5, so
    // the frame becomes 300 by 150.
    const double scale = std::min((static_cast<double>(height) - resolveOffsetY()) / declaredHeight,
                                  (static_cast<double>(width) - resolveOffsetX()) / declaredWidth);
    // The scaled values overwrite the declared ones, so a later layout starts from them and not
    // from the size first declared.
    m_width = PropertyValue::fromDouble(declaredWidth * scale, quorsdk::kUnitNone);
    m_height = PropertyValue::fromDouble(declaredHeight * scale, quorsdk::kUnitNone);
    return Container::layout(width, height, widthFits, heightFits);
}

void PluginContent::doLayout(LayoutResult &out, const std::shared_ptr<__LayoutState> &state,
                             const std::shared_ptr<__ContentFlowIterator> &flow)
{
    // Taken before the base layout, which is handed the same iterator and may move it on.
    m_data.flowIndex = flow ? flow->getItemsPassed() : 0;
    FixedFrameContent::doLayout(out, state, flow);
    m_data.width = getContentWidth();
    m_data.height = getContentHeight();
    // Each ancestor's offset is added to the frame's own content corner: a left of 5 inside boxes
    // offset by 20 and 100 gives a pageX of 125.
    double x = getContentLeft(), y = getContentTop();
    for (const Container *a = getParent(); a; a = a->getParent()) {
        x += a->resolveOffsetX();
        y += a->resolveOffsetY();
    }
    m_data.pageX = static_cast<float>(x);
    m_data.pageY = static_cast<float>(y);
    loadResource();
}

int32_t PluginContent::drawChildren(DrawContext *context, int32_t, const Rectangle &)
{
    __AbstractCanvas *canvas = context ? context->canvas : nullptr;
    if (!canvas) return kDrawn;
    const std::shared_ptr<__RenderDocSection> section = getSection();
    const Settings *settings = section ? section->getSettings().get() : nullptr;
    if (!settings || !settings->getPluginOption()) return kDrawn;
    CanvasFrameGuard frame(*canvas);
    canvas->setSourceRGBA(kPlaceholderColor, 1.0f);
    canvas->setLineWidth(kPlaceholderLineWidth);
    const float w = getBorderBoxWidth(), h = getBorderBoxHeight();
    const float x = std::min(w, 0.0f), y = std::min(h, 0.0f);
    canvas->rectangle(x, y, w, h);
    canvas->moveTo(x, y);
    canvas->lineTo(x + w, y + h);
    canvas->moveTo(x + w, y);
    canvas->lineTo(x, y + h);
    canvas->stroke();
    return kDrawn;
}

bool PluginContent::loadResource()
{
    m_data.mime = textProperty(*this, quorsdk::kSym_mime);
    m_data.target = textProperty(*this, quorsdk::kSym_target);
    m_data.manifest = getSymbolProperty(quorsdk::kSym_manifest, 0);
    m_data.resourceName = getSymbolProperty(quorsdk::kSym_resource_name, 0);
    return true;
}

PluginIdPtr PluginContent::getPluginId()
{
    if (!m_pluginId) m_pluginId = std::make_shared<ContentPluginId>(getId());
    return m_pluginId;
}

void PluginContent::setPluginId(const char *name, int32_t kind)
{
    if (kind == 0) return;
    if (kind < 1 || kind > 4) {
        m_pluginId = std::make_shared<ContentPluginId>(getId());
        return;
    }
    quorsdk::ImmutableString text;
    if (name) {
        // Interning gives equal names the same table id, which is the key that ids of one kind are
        // compared by.
        quorsdk::IStringTable *table = getStringTable();
        if (table)
            table->internString(text, name, static_cast<int32_t>(std::strlen(name)));
        else
            text = quorsdk::ImmutableString(std::string(name));
    }
    // A new object replaces the old one; ids already handed out stay valid and keep their former
    // identity.
    m_pluginId = std::make_shared<DynamicPluginId>(text, kind);
}

void PluginContent::setPositions(const quorsdk::Position &start, const quorsdk::Position &end)
{
    m_startPosition = start;
    m_endPosition = end;
}

}  // namespace quor
