#include "render/container/SVGContent.h"

#include <climits>
#include <cstdlib>

#include "PropertyList.h"
#include "graphics/AbstractGraphics.h"
#include "render/container/Outline.h"
#include "render/structure/DrawContext.h"
#include "services/Canvas.h"
#include "services/Services.h"

namespace quor {

using quorsdk::PropertyValue;
using quorsdk::SymbolID;

namespace {

const float kDrawingGrowthLimit = 1000.0f;
const int32_t kDrawingDrawn = 1001;
const uint32_t kOpaqueBlack = 0xFF000000u;

}  // namespace

// Container shapes.

SVGContainerShape::SVGContainerShape(SVGContent *owner) : ContainerShape(owner), m_content(owner) {}

void SVGContainerShape::setProperties(const quorsdk::__PropertyList *properties)
{
    if (!properties) return;
    const PropertyValue source = properties->getProperty(quorsdk::kSym_source);
    if (source.isSymbol() || source.isNumeric()) {
        const int32_t id = source.isSymbol() ? source.getPayload() : source.getInt();
        Container *found = nullptr;
        for (Container *child : m_content->getChildren())
            if (child->getId() == static_cast<uint32_t>(id)) {
                found = child;
                break;
            }
        setContainer(found, id);
    }
    const PropertyValue index = properties->getProperty(quorsdk::kSym_clip_path_index);
    if (index.isNumeric()) setClipPath(m_content->getClipPath(index.getInt()), SVGContent::getClipRule(*properties));
}

void SVGContainerShape::prepare(__AbstractCanvas &canvas)
{
    const float scale = m_content->getScale();
    if (scale != 1.0f) {
        canvas.setAntiAlias(true);
        canvas.scale(scale, scale);
    }
    if (getClipPath()) canvas.setClipPath(getClipPath(), getClipRule());
}

void SVGContainerShape::draw(__AbstractCanvas &canvas, void *first, void *second)
{
    DrawContext *context = static_cast<DrawContext *>(first);
    if (!getContainer() || !context) return;
    CanvasFrameGuard frame(canvas);
    prepare(canvas);
    const Rectangle *clip = static_cast<const Rectangle *>(second);
    getContainer()->draw(context, 0, clip ? *clip : Rectangle());
}

void SVGContainerShape::drawBackground(__AbstractCanvas &canvas, void *argument)
{
    if (!getContainer()) return;
    CanvasFrameGuard frame(canvas);
    prepare(canvas);
    const Rectangle *box = static_cast<const Rectangle *>(argument);
    getContainer()->drawBackground(&canvas, box ? *box : Rectangle());
}

// The content.

SVGContent::SVGContent(const RenderPropertyListPtr &properties) : FixedFrameContent(properties) {}

SVGContent::~SVGContent() { std::free(m_pathBuffer); }

float SVGContent::getMaxAutoGrow()
{
    const float grow = FixedFrameContent::getMaxAutoGrow();
    if (grow <= 1.0f && lacksProperty(quorsdk::kSym_max_auto_grow)) return kDrawingGrowthLimit;
    return grow;
}

int32_t SVGContent::getClipRule(const quorsdk::__PropertyList &properties)
{
    const PropertyValue rule = properties.getProperty(quorsdk::kSym_clip_rule);
    if (!rule.isSymbol()) return 1;
    switch (rule.getPayload()) {
    case quorsdk::kSym_non_zero:
        return 1;
    case quorsdk::kSym_even_odd:
        return 2;
    default:
        return 0;
    }
}

bool SVGContent::readPathValues(const quorsdk::PropertyVector &values, bool truncate)
{
    const size_t count = values.size();
    if (count > static_cast<size_t>(INT32_MAX)) return false;
    if (count > m_pathBufferCapacity) {
        float *grown = static_cast<float *>(std::realloc(m_pathBuffer, count * sizeof(float)));
        if (!grown) return false;
        m_pathBuffer = grown;
        m_pathBufferCapacity = static_cast<uint32_t>(count);
    }
    for (size_t i = 0; i < count; ++i)
        m_pathBuffer[i] = truncate ? static_cast<float>(values[i].getInt()) : values[i].getFloat();
    return true;
}

bool SVGContent::buildPathFromProperty(AbstractPath *path, const quorsdk::__PropertyList &properties)
{
    quorsdk::PropertyVector *values = nullptr;
    if (!properties.getProperty(quorsdk::kSym_path).getPropertyVector(&values) || !values) return false;
    if (!readPathValues(*values, false)) return false;
    // Only the values just read: a longer path read before leaves its tail in the buffer.
    buildPathFromCommands(path, m_pathBuffer, static_cast<int32_t>(values->size()), 1.0f);
    return true;
}

void SVGContent::addTextToPath(AbstractPath &, const PropertyValue &) {}

std::shared_ptr<AbstractPath> SVGContent::buildClipPath(const quorsdk::PropertyVector &pieces)
{
    if (pieces.empty()) return nullptr;
    std::shared_ptr<AbstractPath> path = services().graphics->createPath();
    if (!path) return nullptr;
    for (const PropertyValue &piece : pieces) {
        if (!piece.isPropertyList()) continue;
        const quorsdk::SharedPtr<quorsdk::__PropertyList> list = piece.getPropertyList();
        if (!list) continue;
        const PropertyValue type = list->getProperty(quorsdk::kSym_type);
        if (!type.isSymbol()) continue;
        if (type.getPayload() == quorsdk::kSym_shape) {
            quorsdk::PropertyVector *values = nullptr;
            if (list->getProperty(quorsdk::kSym_path).getPropertyVector(&values) && values &&
                readPathValues(*values, false))
                appendPathFromCommands(*path, m_pathBuffer, static_cast<int32_t>(values->size()), 1.0f);
        } else {
            addTextToPath(*path, list->getProperty(quorsdk::kSym_source));
        }
        path->close();
    }
    return path;
}

void SVGContent::loadClipPaths()
{
    quorsdk::PropertyVector *entries = nullptr;
    if (!getProperty(quorsdk::kSym_clip_path_list, PropertyValue()).getPropertyVector(&entries) || !entries) return;
    for (const PropertyValue &entry : *entries) {
        if (!entry.isPropertyList()) continue;
        const quorsdk::SharedPtr<quorsdk::__PropertyList> list = entry.getPropertyList();
        quorsdk::PropertyVector *pieces = nullptr;
        if (!list || !list->getProperty(quorsdk::kSym_clip_path).getPropertyVector(&pieces) || !pieces) continue;
        if (std::shared_ptr<AbstractPath> path = buildClipPath(*pieces)) m_clipPaths.push_back(std::move(path));
    }
}

uint32_t SVGContent::resolvePaintColor() const
{
    const RenderPropertyListPtr &properties = getRenderProperties();
    if (!properties) return kOpaqueBlack;
    const PropertyValue defaultColor = PropertyValue::initSymbol(quorsdk::kSym_default);
    const PropertyValue color = properties->getProperty(quorsdk::kSym_text_color, defaultColor);
    if (color.isSymbol() && color.getPayload() != quorsdk::kSym_none)
        return properties->getColor(quorsdk::kSym_PRIVATE_ink_color,
                                    PropertyValue::setInteger(static_cast<int32_t>(kOpaqueBlack), quorsdk::kUnitNone));
    return properties->getColor(quorsdk::kSym_text_color, defaultColor);
}

AbstractPath *SVGContent::getClipPath(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_clipPaths.size()) return nullptr;
    return m_clipPaths[static_cast<size_t>(index)].get();
}

void SVGContent::buildElements()
{
    if (m_elementsBuilt) return;
    m_elementsBuilt = true;
    loadClipPaths();
    quorsdk::PropertyVector *entries = nullptr;
    if (!getProperty(quorsdk::kSym_shape_list, PropertyValue()).getPropertyVector(&entries) || !entries) return;
    for (const PropertyValue &entry : *entries) {
        if (!entry.isPropertyList()) continue;
        const quorsdk::SharedPtr<quorsdk::__PropertyList> list = entry.getPropertyList();
        if (!list) continue;
        const PropertyValue type = list->getProperty(quorsdk::kSym_type);
        std::unique_ptr<SVGElement> element;
        if (type.isSymbol() && type.getPayload() == quorsdk::kSym_shape)
            element.reset(new Shape(this));
        else if (type.isSymbol() && type.getPayload() == quorsdk::kSym_container)
            element.reset(new SVGContainerShape(this));
        else
            continue;
        element->setScale(getScale());
        element->setProperties(list.get());
        m_elements.push_back(std::move(element));
    }
}

SVGElement *SVGContent::getElement(int32_t index)
{
    buildElements();
    if (index < 0 || static_cast<size_t>(index) >= m_elements.size()) return nullptr;
    return m_elements[static_cast<size_t>(index)].get();
}

int32_t SVGContent::getElementCount()
{
    buildElements();
    return static_cast<int32_t>(m_elements.size());
}

const QshShapeStyle *SVGContent::getShapeStyle(int32_t index)
{
    SVGElement *element = getElement(index);
    if (!element || element->getKind() != SVGElement::kShape) return nullptr;
    return &static_cast<Shape *>(element)->style();
}

float SVGContent::getShapeScale(int32_t index)
{
    SVGElement *element = getElement(index);
    return element && element->getKind() == SVGElement::kShape ? element->getScale() : -1.0f;
}

float SVGContent::getWidth()
{
    const PropertyValue width = getProperty(quorsdk::kSym_fixed_width, PropertyValue());
    return width.isNumeric() ? width.getFloat() : 0.0f;
}

float SVGContent::getHeight()
{
    const PropertyValue height = getProperty(quorsdk::kSym_fixed_height, PropertyValue());
    return height.isNumeric() ? height.getFloat() : 0.0f;
}

void SVGContent::drawBackground(__AbstractCanvas *canvas, const Rectangle &box)
{
    if (!canvas) return;
    buildElements();
    Rectangle area = box;
    for (const std::unique_ptr<SVGElement> &element : m_elements) element->drawBackground(*canvas, &area);
}

int32_t SVGContent::drawChildren(DrawContext *context, int32_t, const Rectangle &clip)
{
    __AbstractCanvas *canvas = context ? context->canvas : nullptr;
    if (!canvas) return kDrawingDrawn;
    buildElements();
    Rectangle area = clip;
    for (const std::unique_ptr<SVGElement> &element : m_elements) element->draw(*canvas, context, &area);
    return kDrawingDrawn;
}

}  // namespace quor
