#include "render/graphics/svg/QshNodes.h"

namespace quor {

QshDash &QshShapeStyle::ensureDash()
{
    if (!dash) dash.reset(new QshDash);
    return *dash;
}

void QshShapeStyle::setDash(std::unique_ptr<float[]> intervals, int32_t count)
{
    QshDash &record = ensureDash();
    record.intervals = std::move(intervals);
    record.count = record.intervals && count > 0 ? count : 0;
}

void QshShapeStyle::setDashPhase(float phase) { ensureDash().phase = phase; }

SVGElement *QshImage::getElement(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_elements.size()) return nullptr;
    return m_elements[static_cast<size_t>(index)].get();
}

const QshShapeStyle *QshImage::getShapeStyle(int32_t index)
{
    SVGElement *element = getElement(index);
    if (!element || element->getKind() != SVGElement::kShape) return nullptr;
    return &static_cast<Shape *>(element)->style();
}

float QshImage::getShapeScale(int32_t index)
{
    SVGElement *element = getElement(index);
    return element && element->getKind() == SVGElement::kShape ? 1.0f : -1.0f;
}

}  // namespace quor
