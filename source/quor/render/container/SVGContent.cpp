/*
 * Turns the property lists of a vector drawing into elements and draws them on a canvas. The first
 * draw or element query loads the clip paths, then makes one element for each usable shape list
 * entry: a path painted with its own style, or a frame that draws one of the content's child
 * containers. Elements refer to clip paths by index and hold plain pointers into the content's
 * list, so the clips are loaded first and later refilled in place. Clips made of text may have to
 * wait for that text to be laid out, so each draw tries the pending ones again before it draws the
 * elements.
 */
#include "render/container/SVGContent.h"

#include <climits>
#include <cstdlib>

#include "PropertyList.h"
#include "graphics/AbstractGraphics.h"
#include "render/container/Outline.h"
#include "render/container/TextLine.h"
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

// The first child whose id is the source's (a symbol, or a number truncated); null for none.
const Container *childWithId(const Container &parent, const PropertyValue &source)
{
    // Only a symbol or a number can name a child; an unset source ends here instead of being
    // looked up as some id.
    if (!source.isSymbol() && !source.isNumeric()) return nullptr;
    const int32_t id = source.isSymbol() ? source.getPayload() : source.getInt();
    for (const Container *child : parent.getChildren())
        if (child && child->getId() == static_cast<uint32_t>(id)) return child;
    return nullptr;
}

// The line's glyphs, its content origin at (x, y), on the baselines drawing puts them.
int32_t addLineText(AbstractPath &path, const TextLine &line, double x, double y)
{
    const TextLayout *layout = line.getLayout();
    if (!layout) return 0;
    const std::vector<GlyphRecord> &glyphs = layout->glyphs();
    // Baseline of unshifted text, measured from the top of the line's content: a content height of
    // 20 with a baselineOffset of 5 puts it at 15.
    const double plainBaseline = static_cast<double>(line.getContentHeight()) - line.baselineOffset;
    int32_t added = 0;
    std::unique_ptr<Outline> outline(new Outline);
    for (const TextRun &run : line.lineState.runs) {
        FontInstance *font = run.style ? run.getFontInstance() : nullptr;
        // Runs without a font or with a glyph range outside the layout's glyph list are passed
        // over, so the indexing below stays within bounds.
        if (!font || run.firstGlyph < 0 || run.firstGlyph > run.lastGlyph ||
            static_cast<size_t>(run.lastGlyph) >= glyphs.size())
            continue;
        // An unset visibility counts as visible; a value that is set and not true hides the run.
        const PropertyValue visible = run.style->getProperty(quorsdk::kSym_visibility);
        if (!visible.isUnset() && !visible.isTrue()) continue;
        const bool shifted = run.style->getProperty(quorsdk::kSym_baseline_style).isSymbol();
        // The result is rounded to a whole unit. With a plain baseline of 15, no font shift and a
        // run shift of 2.4, 12.6 becomes 13. The font's own shift counts only when the style names
        // a baseline style.
        const double baseline = roundToInt(static_cast<float>(
            plainBaseline + (shifted ? font->getBaselineShift() : 0.0f) - static_cast<double>(run.baselineShift)));
        for (int32_t g = run.firstGlyph; g <= run.lastGlyph; ++g) {
            const GlyphRecord &glyph = glyphs[static_cast<size_t>(g)];
            if (glyph.glyphId == kInvisibleGlyph) continue;
            // An outline past its caps refuses everything after: the next glyph gets a new one.
            if (outline->refused) outline.reset(new Outline);
            // One outline serves many glyphs, so its counts are cleared first; otherwise points of
            // the previous glyph could be taken for this one's.
            outline->pointCount = 0;
            outline->contourCount = 0;
            if (!font->getGlyphOutline(glyph.glyphId, *outline) || outline->pointCount == 0) continue;
            addOutline(path, *outline, x + glyph.x, y + glyph.y + baseline, 1.0);
            ++added;
        }
    }
    return added;
}

// Walks the tree depth first and carries the origin down: each level adds its position and its
// content inset. A parent at 10 with a content left of 2 and a child at 3 with none put the
// child's text at x 15.
int32_t addTextBelow(AbstractPath &path, const Container &container, double x, double y)
{
    x += static_cast<double>(container.getPositionX()) + container.getContentLeft();
    y += static_cast<double>(container.getPositionY()) + container.getContentTop();
    int32_t added = container.isTextLine() ? addLineText(path, static_cast<const TextLine &>(container), x, y) : 0;
    for (const Container *child : container.getChildren())
        if (child) added += addTextBelow(path, *child, x, y);
    return added;
}

}  // namespace

// Starts at 0, 0 but still adds the container's own position, so the outlines come out in the
// coordinates of the container's parent.
int32_t addTextToPath(AbstractPath &path, const Container &container) { return addTextBelow(path, container, 0, 0); }

// Container shapes.

SVGContainerShape::SVGContainerShape(SVGContent *owner) : ContainerShape(owner), m_content(owner) {}

// Binds the shape to the first child with the source id. When no child has it, the shape is given
// a null container together with the id, and both draw methods then do nothing. A source that is
// neither symbol nor number leaves the container as it was.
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
    // The index is looked up at once in the content's loaded clip paths, which is why
    // buildElements loads those before it makes the elements.
    if (index.isNumeric()) setClipPath(m_content->getClipPath(index.getInt()), SVGContent::getClipRule(*properties));
}

// Changes the canvas's scale and clip without undoing them, so both callers create a
// CanvasFrameGuard before calling. The scale is applied before the clip so that the clip path,
// given in the drawing's own units, is scaled along with the content.
void SVGContainerShape::prepare(__AbstractCanvas &canvas)
{
    const float scale = m_content->getScale();
    if (scale != 1.0f) {
        canvas.setAntiAlias(true);
        canvas.scale(scale, scale);
    }
    if (getClipPath()) canvas.setClipPath(getClipPath(), getClipRule());
}

// The untyped arguments must be the DrawContext and the clip Rectangle, in that order, as
// drawChildren passes them. Without a context nothing is drawn; without a clip a default Rectangle
// is used.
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
    // The argument is the Rectangle that SVGContent::drawBackground passes.
    const Rectangle *box = static_cast<const Rectangle *>(argument);
    getContainer()->drawBackground(&canvas, box ? *box : Rectangle());
}

// Shapes.

namespace {

// A colour word with opaque alpha when it has none.
uint32_t opaqueColor(const PropertyValue &value)
{
    const uint32_t word = value.isIntegerKind() ? static_cast<uint32_t>(value.getPayload())
                                                : static_cast<uint32_t>(value.getInt());
    return (word >> 24) ? word : word | 0xFF000000u;
}

bool isSymbol(const PropertyValue &value, SymbolID id) { return value.isSymbol() && value.getPayload() == id; }

}  // namespace

SVGShape::SVGShape(SVGContent *owner) : Shape(owner), m_content(owner) {}

// Fills the paint style step by step, and the order matters: the stroke width decides whether a
// missing stroke colour is replaced, the stroke decides whether a missing fill is, and the paint
// mode is complete only after the fill rule has been read.
void SVGShape::setProperties(const quorsdk::__PropertyList *properties)
{
    if (!properties) return;
    QshShapeStyle &paint = style();
    const PropertyValue width = properties->getProperty(quorsdk::kSym_stroke_width);
    if (width.isNumeric()) paint.strokeWidth = width.getFloat();

    bool stroked = false;
    const PropertyValue stroke = properties->getProperty(quorsdk::kSym_stroke_color);
    if (stroke.isNumeric()) {
        paint.strokeColor = opaqueColor(stroke);
        stroked = true;
    } else if (paint.strokeWidth > 0) {
        // A width without a colour means stroking in the text colour, which is known only at draw
        // time. Black stands in until then, and its opaque alpha lets the stroke pass the alpha
        // test further down.
        paint.strokeColor = kOpaqueBlack;
        m_strokeFromText = stroked = true;
    }
    const PropertyValue fill = properties->getProperty(quorsdk::kSym_fill_color);
    if (fill.isNumeric()) {
        paint.paintMode = 1;
        // With neither a fill colour nor a stroke the shape is filled in the text colour. A shape
        // with a stroke alone keeps the paint mode it had, unless a fill rule sets one.
        paint.fillColor = opaqueColor(fill);
    } else if (!stroked) {
        paint.paintMode = 1;
        m_fillFromText = true;
    }

    const PropertyValue clipIndex = properties->getProperty(quorsdk::kSym_clip_path_index);
    if (clipIndex.isNumeric()) {
        paint.clipPath = m_content->getClipPath(clipIndex.getInt());
        paint.clipRule = static_cast<uint8_t>(SVGContent::getClipRule(*properties));
    }
    // A known fill rule replaces the mode chosen above; an unset or different value leaves it
    // alone.
    const PropertyValue rule = properties->getProperty(quorsdk::kSym_fill_rule);
    if (isSymbol(rule, quorsdk::kSym_non_zero))
        paint.paintMode = 1;
    else if (isSymbol(rule, quorsdk::kSym_even_odd))
        paint.paintMode = 2;
    else if (isSymbol(rule, quorsdk::kSym_none))
        paint.paintMode = 0;
    // Stroking adds 3 to the fill mode.
    if (paint.strokeWidth > 0 && (paint.strokeColor >> 24) != 0 && paint.paintMode <= 2) paint.paintMode += 3;

    // Lists of three values or fewer set no path. The kind of the first value decides for the
    // whole list: if it is not a float, every value is read as an integer, so a later 2.7 becomes
    // 2.
    quorsdk::PropertyVector *values = nullptr;
    if (properties->getProperty(quorsdk::kSym_path).getPropertyVector(&values) && values && values->size() > 3 &&
        m_content->readPathValues(*values, !(*values)[0].isFloatKind()))
        paint.path.setCommands(m_content->getPathValues(), static_cast<int32_t>(values->size()));

    const PropertyValue cap = properties->getProperty(quorsdk::kSym_stroke_linecap);
    if (isSymbol(cap, quorsdk::kSym_square))
        paint.lineCap = 2;
    else if (isSymbol(cap, quorsdk::kSym_round))
        paint.lineCap = 1;
    else if (isSymbol(cap, quorsdk::kSym_butt))
        paint.lineCap = 0;
    const PropertyValue join = properties->getProperty(quorsdk::kSym_stroke_linejoin);
    if (isSymbol(join, quorsdk::kSym_round))
        paint.lineJoin = 1;
    else if (isSymbol(join, quorsdk::kSym_miter))
        paint.lineJoin = 0;
    else if (isSymbol(join, quorsdk::kSym_bevel))
        paint.lineJoin = 2;

    // The count is passed on as an int32_t, hence the size limit. The style takes over the array
    // of intervals.
    quorsdk::PropertyVector *dashes = nullptr;
    if (properties->getProperty(quorsdk::kSym_stroke_dasharray).getPropertyVector(&dashes) && dashes &&
        dashes->size() <= static_cast<size_t>(INT32_MAX)) {
        std::unique_ptr<float[]> intervals(new float[dashes->size()]);
        for (size_t i = 0; i < dashes->size(); ++i) intervals[i] = (*dashes)[i].getFloat();
        paint.setDash(std::move(intervals), static_cast<int32_t>(dashes->size()));
    }
    const PropertyValue phase = properties->getProperty(quorsdk::kSym_stroke_dashoffset);
    if (phase.isNumeric()) paint.setDashPhase(phase.getFloat());
    const PropertyValue miter = properties->getProperty(quorsdk::kSym_stroke_miterlimit);
    if (miter.isNumeric()) paint.miterLimit = miter.getFloat();
}

// The text colour is resolved anew at each draw and written into the style, so a changed text
// colour shows without building the elements again.
void SVGShape::draw(__AbstractCanvas &canvas, void *, void *)
{
    CanvasFrameGuard frame(canvas);
    const float scale = getScale();
    if (scale != 1.0f) canvas.scale(scale, scale);
    if (m_strokeFromText || m_fillFromText) {
        const uint32_t color = m_content->resolvePaintColor();
        if (m_strokeFromText) style().strokeColor = color;
        if (m_fillFromText) style().fillColor = color;
    }
    style().draw(canvas);
}

// The content.

SVGContent::SVGContent(const RenderPropertyListPtr &properties) : FixedFrameContent(properties) {}

// The buffer comes from realloc in readPathValues, so it has to go back through free, not delete.
SVGContent::~SVGContent() { std::free(m_pathBuffer); }

// The large limit applies only when the property is absent and the inherited value is at most 1.
// An explicit max_auto_grow of 1 is therefore respected, and a larger inherited value is returned
// unchanged.
float SVGContent::getMaxAutoGrow()
{
    const float grow = FixedFrameContent::getMaxAutoGrow();
    if (grow <= 1.0f && lacksProperty(quorsdk::kSym_max_auto_grow)) return kDrawingGrowthLimit;
    return grow;
}

// Gives 1 for non-zero, 2 for even-odd and 0 for other symbols. A missing rule counts as non-zero.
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

// Copies the values into the one buffer that all path reading of this content shares, so each call
// overwrites the result of the last. The buffer only grows, and callers must take the length from
// their own list, not from the capacity.
bool SVGContent::readPathValues(const quorsdk::PropertyVector &values, bool truncate)
{
    const size_t count = values.size();
    // Callers cast the list's size to int32_t after a successful read, so longer lists are refused
    // here.
    if (count > static_cast<size_t>(INT32_MAX)) return false;
    if (count > m_pathBufferCapacity) {
        // The result is held apart until it is checked: when realloc fails the old block still
        // exists, and the buffer and its capacity go on matching.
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

// Null means there were no pieces or no path could be created. A path that is still empty because
// its text is pending is returned all the same, so that it gets its place in the list and can be
// filled later.
std::shared_ptr<AbstractPath> SVGContent::buildClipPath(const quorsdk::PropertyVector &pieces, bool &textPending)
{
    textPending = false;
    if (pieces.empty()) return nullptr;
    std::shared_ptr<AbstractPath> path = services().graphics->createPath();
    if (!path) return nullptr;
    addClipPieces(*path, pieces, textPending);
    return path;
}

// Appends to the given path without clearing it, which lets buildClipPath fill a new path and
// refreshTextClipPaths refill an old one. textPending ends up true if at least one text piece gave
// no glyphs.
void SVGContent::addClipPieces(AbstractPath &path, const quorsdk::PropertyVector &pieces, bool &textPending)
{
    textPending = false;
    for (const PropertyValue &piece : pieces) {
        if (!piece.isPropertyList()) continue;
        const quorsdk::SharedPtr<quorsdk::__PropertyList> list = piece.getPropertyList();
        if (!list) continue;
        const PropertyValue type = list->getProperty(quorsdk::kSym_type);
        if (!type.isSymbol()) continue;
        // A shape piece brings its own commands; a piece with a different type symbol is taken as
        // text from the child its source names.
        if (type.getPayload() == quorsdk::kSym_shape) {
            quorsdk::PropertyVector *values = nullptr;
            if (list->getProperty(quorsdk::kSym_path).getPropertyVector(&values) && values &&
                readPathValues(*values, false))
                appendPathFromCommands(path, m_pathBuffer, static_cast<int32_t>(values->size()), 1.0f);
        } else {
            // The glyph outlines of the child's text; a child whose text is not laid out yet
            // adds them when it is.
            const Container *source = childWithId(*this, list->getProperty(quorsdk::kSym_source));
            // A source that matches no child is not marked as pending, so it alone does not cause
            // another try.
            if (source && addTextToPath(path, *source) == 0) textPending = true;
        }
        path.close();
    }
}

// Refills the waiting clip paths in place. The path objects must stay the same, because elements
// already hold plain pointers to them from getClipPath.
void SVGContent::refreshTextClipPaths()
{
    for (auto pending = m_pendingTextClips.begin(); pending != m_pendingTextClips.end();) {
        quorsdk::PropertyVector *pieces = nullptr;
        AbstractPath *path = pending->first < m_clipPaths.size() ? m_clipPaths[pending->first].get() : nullptr;
        bool textPending = false;
        if (path && pending->second->getProperty(quorsdk::kSym_clip_path).getPropertyVector(&pieces) && pieces) {
            // All pieces are added again, not just the text, so the path is emptied first;
            // otherwise its shape pieces would be in it twice.
            path->reset();
            addClipPieces(*path, *pieces, textPending);
        }
        // A clip that is still waiting stays in the list. One that is filled, or whose path or
        // pieces cannot be found, is removed, and erase returns the next entry to go on with.
        pending = textPending ? pending + 1 : m_pendingTextClips.erase(pending);
    }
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
        bool textPending = false;
        std::shared_ptr<AbstractPath> path = buildClipPath(*pieces, textPending);
        if (!path) continue;
        // Noted before the push, when the list's size is the index the path is about to get: with
        // two paths loaded the new one is 2. The property list is kept as well, since its pieces
        // are read again at each refresh.
        if (textPending) m_pendingTextClips.emplace_back(m_clipPaths.size(), list);
        m_clipPaths.push_back(std::move(path));
    }
}

// The colour for strokes and fills that follow the text. Without render properties it is opaque
// black.
uint32_t SVGContent::resolvePaintColor() const
{
    const RenderPropertyListPtr &properties = getRenderProperties();
    if (!properties) return kOpaqueBlack;
    const PropertyValue defaultColor = PropertyValue::initSymbol(quorsdk::kSym_default);
    const PropertyValue color = properties->getProperty(quorsdk::kSym_text_color, defaultColor);
    // A symbol other than none, including the fallback default, selects the ink colour, with
    // opaque black as its own fallback. A colour given as a number, or none, is resolved from
    // text_color itself.
    if (color.isSymbol() && color.getPayload() != quorsdk::kSym_none)
        return properties->getColor(quorsdk::kSym_PRIVATE_ink_color,
                                    PropertyValue::setInteger(static_cast<int32_t>(kOpaqueBlack), quorsdk::kUnitNone));
    return properties->getColor(quorsdk::kSym_text_color, defaultColor);
}

// An index out of range gives null, which leaves the shape unclipped. The path remains owned by
// the content, so the pointer is good only as long as the content's list holds it.
AbstractPath *SVGContent::getClipPath(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_clipPaths.size()) return nullptr;
    return m_clipPaths[static_cast<size_t>(index)].get();
}

void SVGContent::buildElements()
{
    if (m_elementsBuilt) return;
    // Set before the work starts, so a content without a shape list is not searched again at each
    // draw or query.
    m_elementsBuilt = true;
    // Must come before the elements are made, because their setProperties looks up clip paths by
    // index.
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
            element.reset(new SVGShape(this));
        else if (type.isSymbol() && type.getPayload() == quorsdk::kSym_container)
            element.reset(new SVGContainerShape(this));
        else
            continue;
        // Entries skipped above take no place in m_elements, so an element's index can be lower
        // than that of its entry in the shape list.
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

// Counts the elements that were made, building them first if needed, so indices below it are valid
// for getElement.
int32_t SVGContent::getElementCount()
{
    buildElements();
    return static_cast<int32_t>(m_elements.size());
}

// Null for a container element as well as for a bad index; the kind check is what makes the cast
// valid. A colour that follows the text is written to the style only when the shape is drawn, so
// before that it is not the resolved one.
const QshShapeStyle *SVGContent::getShapeStyle(int32_t index)
{
    SVGElement *element = getElement(index);
    if (!element || element->getKind() != SVGElement::kShape) return nullptr;
    return &static_cast<Shape *>(element)->style();
}

float SVGContent::getShapeScale(int32_t index)
{
    SVGElement *element = getElement(index);
    // -1 tells the caller that there is no shape at the index.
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
    // Text may have been laid out since the last draw, so waiting clips are tried again before an
    // element uses them.
    refreshTextClipPaths();
    // The elements take an untyped, non-const pointer, so they are given a local copy of the box.
    Rectangle area = box;
    for (const std::unique_ptr<SVGElement> &element : m_elements) element->drawBackground(*canvas, &area);
}

int32_t SVGContent::drawChildren(DrawContext *context, int32_t, const Rectangle &clip)
{
    __AbstractCanvas *canvas = context ? context->canvas : nullptr;
    // Having no canvas reports the same result as a finished drawing.
    if (!canvas) return kDrawingDrawn;
    buildElements();
    refreshTextClipPaths();
    Rectangle area = clip;
    // Elements are drawn in the order of the shape list, so later ones cover earlier ones.
    for (const std::unique_ptr<SVGElement> &element : m_elements) element->draw(*canvas, context, &area);
    return kDrawingDrawn;
}

}  // namespace quor
