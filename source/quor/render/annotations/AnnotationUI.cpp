/*
 * Draws a row of annotation buttons near the bottom of a page, finds the one tapped and turns the
 * tap into stored decorations. AnnotationBar keeps the last selection range and hands it, with its
 * ContentDecorationProvider, to the tapped button. The button registers a style first if it needs
 * one, then queues additions or removals and commits them. Queued changes stay out of the stored
 * list until the commit, which applies them and then tells the listener. Taps on existing
 * decorations come in through the click logger, which can select the tapped range and queue its
 * removal for the next commit.
 */
#include "render/annotations/AnnotationUI.h"

#include <iostream>
#include <new>
#include <stdexcept>
#include <utility>

#include "IDigitalBook.h"
#include "PropertyList.h"
#include "PropertyValue.h"
#include "UlxSymbols.h"
#include "interface/Document.h"
#include "interface/QuorException.h"
#include "interface/ReaderEvent.h"
#include "render/annotations/DecorationMap.h"
#include "render/structure/DocRenderImpl.h"
#include "services/Canvas.h"
#include "services/DecorationTypes.h"

namespace quor {
namespace {

// Readers of the stored decorations share the lock, while changes to the list or the listener take
// it alone. A thread holding it shared must not ask for it alone, as it would wait for itself.
typedef boost::shared_lock<boost::shared_mutex> SharedHold;
typedef boost::unique_lock<boost::shared_mutex> UniqueHold;

// These are writable arrays because addDecoration takes a plain char pointer. Their static storage
// keeps that pointer valid for as long as a decoration carries it.
char kNoteComponentPayload[] = "Dummy Vorta";
char kPopularHighlightsPayload[] = "1234567890 highlights";

// Style registration.

class StyleSource : public IDecorationStyleSource {
public:
    explicit StyleSource(quorsdk::SharedPtr<quorsdk::__PropertyList> style) : m_style(std::move(style)) {}
    quorsdk::SharedPtr<quorsdk::__PropertyList> getStyle() override { return m_style; }

private:
    quorsdk::SharedPtr<quorsdk::__PropertyList> m_style;
};

// Collects properties through chained calls and ends in registerWith. The constructor throws when
// no list can be created, so the later calls use m_list without a check.
class StyleBuilder {
public:
    explicit StyleBuilder(IDocument &document) : m_list(quorsdk::__PropertyList::create(document.getBook()))
    {
        if (!m_list) throw std::bad_alloc();
    }
    StyleBuilder &color(quorsdk::SymbolID id, uint32_t argb)
    {
        // Colours travel as signed 32-bit integers with their bits unchanged: 0xFFFFFF00 is stored
        // as -256.
        m_list->setProperty(id, quorsdk::PropertyValue::setInteger(static_cast<int32_t>(argb), quorsdk::kUnitNone),
                            false);
        return *this;
    }
    StyleBuilder &number(quorsdk::SymbolID id, float value)
    {
        m_list->setProperty(id, quorsdk::PropertyValue::setNumber(value, quorsdk::kUnitNone), false);
        return *this;
    }
    // The type word the document answers; a refusal (0) throws with the location.
    uint32_t registerWith(IDocument &document, uint32_t (IDocument::*operation)(IDecorationStyleSource *),
                          const char *location)
    {
        // The source lives on the stack and ends with this call, so the operation must take what
        // it needs from getStyle before returning. The member pointer picks which of the
        // document's four style operations receives it.
        StyleSource source(m_list);
        uint32_t type = (document.*operation)(&source);
        if (type == 0) throw QuorException(location, kResultFailure);
        return type;
    }

private:
    quorsdk::SharedPtr<quorsdk::__PropertyList> m_list;
};

// Text comes before border here, while HighlightButton's constructor takes border before text. All
// are plain uint32_t, so a swapped pair would compile unnoticed.
uint32_t registerHighlightStyle(IDocument &document, uint32_t fill, uint32_t text, uint32_t border, float weight)
{
    return StyleBuilder(document)
        .color(quorsdk::kSym_text_background_color, fill)
        .color(quorsdk::kSym_text_color, text)
        .color(quorsdk::kSym_border_color, border)
        .number(quorsdk::kSym_border_weight, weight)
        .registerWith(document, &IDocument::setDecorationStyle1, "render\\annotations\\AnnotationUI:258");
}

uint32_t registerFramedBoxStyle(IDocument &document, uint32_t color, float weight, float radius)
{
    return StyleBuilder(document)
        .color(quorsdk::kSym_border_color, color)
        .number(quorsdk::kSym_border_weight, weight)
        .number(quorsdk::kSym_border_radius, radius)
        .registerWith(document, &IDocument::setDecorationStyle2, "render\\annotations\\AnnotationUI:276");
}

// Sets the same two bottom-border properties as the underline style. Only the document operation
// differs, and with it the kind of decoration the returned type word stands for.
uint32_t registerSquircleStyle(IDocument &document, uint32_t color, float weight)
{
    return StyleBuilder(document)
        .color(quorsdk::kSym_border_color_bottom, color)
        .number(quorsdk::kSym_border_weight_bottom, weight)
        .registerWith(document, &IDocument::setDecorationStyle3, "render\\annotations\\AnnotationUI:288");
}

uint32_t registerUnderlineStyle(IDocument &document, uint32_t color, float weight)
{
    return StyleBuilder(document)
        .color(quorsdk::kSym_border_color_bottom, color)
        .number(quorsdk::kSym_border_weight_bottom, weight)
        .registerWith(document, &IDocument::setDecorationStyle4, "render\\annotations\\AnnotationUI:300");
}

// Button drawing.

void fillSquare(__AbstractCanvas &canvas, float x, float y, float size, uint32_t color)
{
    canvas.rectangle(x, y, size, size);
    canvas.setFillColor(color);
    canvas.fill();
}

// Leaves its stroke colour and line width set on the canvas, so a caller that wants others for
// later strokes must set them afterwards.
void strokeSquare(__AbstractCanvas &canvas, float x, float y, float size, uint32_t color, float width)
{
    canvas.rectangle(x, y, size, size);
    canvas.setStrokeColor(color);
    canvas.setLineWidth(width);
    canvas.stroke();
}

// Coordinates are fractions of the square's side, so one shape fits each button size: 0.8 in a
// square of side 40 at x = 100 lands on 132.
struct UnitPoint {
    float x, y;
};

// Each pair of consecutive points as its own segment, stroked in black.
template <size_t N>
void strokePolyline(__AbstractCanvas &canvas, float x, float y, float size, const UnitPoint (&points)[N])
{
    // N points give N - 1 segments; the i + 1 bound keeps the last point from being used as a
    // start. The line width is not set here, so the canvas's current one applies.
    for (size_t i = 0; i + 1 < N; ++i) {
        canvas.moveTo(x + points[i].x * size, y + points[i].y * size);
        canvas.lineTo(x + points[i + 1].x * size, y + points[i + 1].y * size);
    }
    canvas.setStrokeColor(0xFF000000);
    canvas.stroke();
}

// Three dashes across the lower quarter of the square.
void drawDashes(__AbstractCanvas &canvas, float x, float y, float size, uint32_t fill)
{
    fillSquare(canvas, x, y, size, fill);
    // The side is cut into sevenths, with dashes on the second, fourth and sixth. For size 70 they
    // run 10 to 20, 30 to 40 and 50 to 60, at 52.5 below the top.
    float unit = size / 7, height = y + size * 0.75f;
    for (int i = 1; i <= 5; i += 2) {
        canvas.moveTo(x + static_cast<float>(i) * unit, height);
        canvas.lineTo(x + static_cast<float>(i + 1) * unit, height);
    }
    canvas.setStrokeColor(0xFF000000);
    canvas.stroke();
}

// True for a position given as a coordinate pair. Such positions are treated apart when a note
// component is placed and when a query has no ordinals to compare.
bool isPoint(const quorsdk::Position &position) { return position.value.kind == quorsdk::PositionValue::kPair; }

// Buttons.

class DeleteButton : public AnnotationButton {
public:
    void draw(__AbstractCanvas &canvas, float size) override
    {
        fillSquare(canvas, x, y, size, 0xFFFF0000);
        strokeSquare(canvas, x, y, size, 0xFF000000, 2.0f);
        // The cross stops a fifth of the side short of each edge: for size 20 its strokes run from
        // 4 to 16.
        float c = size * 0.2f;
        canvas.setLineWidth(4.0f);
        canvas.setStrokeColor(0xFFFFFFFF);
        canvas.moveTo(x + c, y + c);
        canvas.lineTo(x + size - c, y + size - c);
        canvas.moveTo(x + c, y + size - c);
        canvas.lineTo(x + size - c, y + c);
        canvas.stroke();
    }
    void onClick(ContentDecorationProvider &provider, quorsdk::Position start, quorsdk::Position end) override
    {
        // Filter 0 asks for all types. With nothing selected, found stays null and count is 0, so
        // the loop and the release below do nothing.
        ContentDecorationEntry *found = nullptr;
        int32_t count = provider.getDecorations(start, end, 0, &found);
        for (int32_t i = 0; i < count; ++i) provider.removeDecoration(found[i]);
        // The array can go before the commit because removeDecoration queues its own copy of the
        // stored entry, not a pointer into this array.
        provider.freeDecorations(found, count);
        provider.commitChanges();
    }
    int32_t getType() const override { return 1; }
};

class HighlightButton : public AnnotationButton {
public:
    HighlightButton(IDocument &document, uint32_t fill, uint32_t border, uint32_t text, float borderWeight)
        : m_document(document), m_fill(fill), m_border(border), m_text(text), m_borderWeight(borderWeight)
    {
    }
    void draw(__AbstractCanvas &canvas, float size) override
    {
        fillSquare(canvas, x, y, size, m_fill);
        // A border weight of 0 means no outline on the icon, though the weight still goes into the
        // style registered on a tap.
        if (m_borderWeight != 0.0f) strokeSquare(canvas, x, y, size, m_border, m_borderWeight);
    }
    void onClick(ContentDecorationProvider &provider, quorsdk::Position start, quorsdk::Position end) override
    {
        uint32_t type = registerHighlightStyle(m_document, m_fill, m_text, m_border, m_borderWeight);
        provider.addDecoration(nullptr, start, end, type);
        provider.commitChanges();
    }
    // Both highlight buttons in the bar answer 2, so this number tells kinds of button apart, not
    // single buttons.
    int32_t getType() const override { return 2; }

private:
    IDocument &m_document;
    uint32_t m_fill, m_border, m_text;
    float m_borderWeight;
};

class GraphicalHighlightButton : public AnnotationButton {
public:
    GraphicalHighlightButton(IDocument &document, uint32_t color, float borderWeight, float borderRadius)
        : m_document(document), m_color(color), m_borderWeight(borderWeight), m_borderRadius(borderRadius)
    {
    }
    void draw(__AbstractCanvas &canvas, float size) override
    {
        canvas.rectangle(x, y, size, size);
        if (m_borderWeight == 0.0f) return;
        canvas.setStrokeColor(m_color);
        // The icon's outline is 2 wide whatever m_borderWeight holds; that weight goes into the
        // registered style only.
        canvas.setLineWidth(2.0f);
        canvas.rectangle(x, y, size, size);
        canvas.stroke();
    }
    void onClick(ContentDecorationProvider &provider, quorsdk::Position start, quorsdk::Position end) override
    {
        uint32_t type = registerFramedBoxStyle(m_document, m_color, m_borderWeight, m_borderRadius);
        double sx = 0, sy = 0, ex = 0, ey = 0;
        quorsdk::getPoint(start.value, sx, sy);
        quorsdk::getPoint(end.value, ex, ey);
        std::cout << "Start: " << start.elementId << " " << sx << " " << sy << " End: " << end.elementId << " " << ex
                  << " " << ey;
        provider.addDecoration(nullptr, start, end, type);
        provider.commitChanges();
    }
    int32_t getType() const override { return 6; }

private:
    IDocument &m_document;
    uint32_t m_color;
    float m_borderWeight, m_borderRadius;
};

// A button whose decoration takes a style it registers with the document at each tap.
class HitTestButton : public AnnotationButton {
public:
    HitTestButton(IDocument &document, uint32_t color) : m_document(document), m_color(color) {}
    void onClick(ContentDecorationProvider &provider, quorsdk::Position start, quorsdk::Position end) override
    {
        uint32_t type = registerStyle();
        provider.addDecoration(nullptr, start, end, type);
        provider.commitChanges();
    }
    // Runs before anything is queued. If the document refuses the style, the exception leaves
    // onClick with the provider's queues untouched.
    virtual uint32_t registerStyle() = 0;

protected:
    IDocument &m_document;
    uint32_t m_color;
};

class SquircleButton : public HitTestButton {
public:
    using HitTestButton::HitTestButton;
    void draw(__AbstractCanvas &canvas, float size) override
    {
        // Six points make five joined segments: top edge leftwards, down, across the middle, down
        // again and back along the bottom, which reads as an S.
        static const UnitPoint kS[] = {{0.8f, 0.2f}, {0.2f, 0.2f}, {0.2f, 0.5f},
                                       {0.8f, 0.5f}, {0.8f, 0.9f}, {0.2f, 0.9f}};
        fillSquare(canvas, x, y, size, m_color);
        strokePolyline(canvas, x, y, size, kS);
    }
    int32_t getType() const override { return 7; }
    uint32_t registerStyle() override { return registerSquircleStyle(m_document, m_color, 2.0f); }
};

class UnderlineButton : public HitTestButton {
public:
    using HitTestButton::HitTestButton;
    void draw(__AbstractCanvas &canvas, float size) override
    {
        // Three segments, left side, bottom and right side, leave the top open as in a U.
        static const UnitPoint kU[] = {{0.2f, 0.1f}, {0.2f, 0.9f}, {0.8f, 0.9f}, {0.8f, 0.1f}};
        fillSquare(canvas, x, y, size, m_color);
        strokePolyline(canvas, x, y, size, kU);
    }
    int32_t getType() const override { return 8; }
    uint32_t registerStyle() override { return registerUnderlineStyle(m_document, m_color, 2.0f); }
};

class NotesButton : public AnnotationButton {
public:
    void draw(__AbstractCanvas &canvas, float size) override
    {
        fillSquare(canvas, x, y, size, 0xFFFFCC00);
        canvas.setLineWidth(2.0f);
        canvas.setStrokeColor(0xFF663300);
        // The rules sit at quarters of the height, but the side inset is a fixed 3 units, so a
        // side of 6 or less leaves them no length.
        for (float at : {0.25f, 0.5f, 0.75f}) {
            canvas.moveTo(x + 3.0f, y + size * at);
            canvas.lineTo(x + size - 3.0f, y + size * at);
        }
        canvas.stroke();
    }
    // A note at the selection's end.
    void onClick(ContentDecorationProvider &provider, quorsdk::Position, quorsdk::Position end) override
    {
        // Passing end twice makes an empty range. The note type is a fixed constant, so no style
        // has to be registered.
        provider.addDecoration(nullptr, end, end, kDecorationNote);
        provider.commitChanges();
    }
    int32_t getType() const override { return 3; }
};

class PopularHighlightsButton : public AnnotationButton {
public:
    void draw(__AbstractCanvas &canvas, float size) override { drawDashes(canvas, x, y, size, 0xFFFFCC00); }
    void onClick(ContentDecorationProvider &provider, quorsdk::Position start, quorsdk::Position end) override
    {
        provider.addDecoration(kPopularHighlightsPayload, start, end, kDecorationHighlight);
        provider.commitChanges();
    }
    int32_t getType() const override { return 4; }
};

class NoteComponentButton : public AnnotationButton {
public:
    NoteComponentButton(IDocument &document, uint32_t color) : m_document(document), m_color(color) {}
    void draw(__AbstractCanvas &canvas, float size) override { drawDashes(canvas, x, y, size, 0xFF0000FF); }
    // On a point: a component without geometry there; else an underline and a note over the range.
    void onClick(ContentDecorationProvider &provider, quorsdk::Position start, quorsdk::Position end) override
    {
        if (isPoint(start)) {
            provider.addDecoration(kNoteComponentPayload, start, start, kDecorationUngeometric);
        } else {
            // Registering comes first because it can throw. The underline and the note are then
            // queued together and reach the listener in a single call.
            uint32_t type = registerUnderlineStyle(m_document, m_color, 2.0f);
            provider.addDecoration(nullptr, start, end, type);
            provider.addDecoration(kNoteComponentPayload, start, end, kDecorationNote);
        }
        provider.commitChanges();
    }
    int32_t getType() const override { return 5; }

private:
    IDocument &m_document;
    uint32_t m_color;
};

}  // namespace

// Entries built by the click logger carry no payload, so identity rests on type and range alone.
// Two decorations that differ only in payload count as equal.
bool equalIgnoringPayload(const ContentDecorationEntry &a, const ContentDecorationEntry &b)
{
    return a.type == b.type && a.start == b.start && a.end == b.end;
}

// The provider.

ContentDecorationProvider::ContentDecorationProvider(IDocument *document)
{
    if (!document) throw std::invalid_argument("render\\annotations\\AnnotationUI:29");
    quorsdk::IDigitalBook *book = document->getBook();
    if (!book) throw QuorException("render\\annotations\\AnnotationUI:32", kResultFailure);
    throwOnError("render\\annotations\\AnnotationUI:35", book->getBookPositionInfo(m_ordinals));
    // Success without an object is treated as a failure too, so m_ordinals is not null after
    // construction; ordinalOf relies on that.
    if (!m_ordinals) throw QuorException("render\\annotations\\AnnotationUI:35", kResultFailure);
}

// Turns a position into a number that can be compared for order. False means the position has
// none, and out must then not be used.
bool ContentDecorationProvider::ordinalOf(const quorsdk::Position &position, uint32_t &out) const
{
    return m_ordinals->getPositionIdFromPosition(position, out) == 0;
}

int32_t ContentDecorationProvider::getDecorations(const quorsdk::Position &start, const quorsdk::Position &end,
                                                  uint32_t filter, ContentDecorationEntry **out)
{
    // Cleared first, so a caller whose query selects nothing gets null together with the count 0.
    if (out) *out = nullptr;
    // Holds pointers into m_decorations. They stay valid because the shared lock below is kept
    // until the function returns, after the copying.
    std::vector<const ContentDecorationEntry *> selected;
    SharedHold hold(m_lock);
    uint32_t first = 0, last = 0;
    // Both ends need an ordinal for a comparison by range; if either has none, the whole query
    // falls back to matching element ids.
    bool placed = ordinalOf(start, first) && ordinalOf(end, last);
    for (const ContentDecorationEntry &d : m_decorations) {
        if (filter != 0 && d.type != filter) continue;
        if (placed) {
            uint32_t from = 0, to = 0;
            // Ranges overlap with both ends included: for a query of 10 to 20, a decoration from
            // 20 to 30 is selected and one from 21 to 30 is not. Stored decorations without
            // ordinals are passed over.
            if (ordinalOf(d.start, from) && ordinalOf(d.end, to) && from <= last && to >= first) selected.push_back(&d);
        } else if (d.start.elementId == start.elementId && ((d.type & kDecorationCustom2) || isPoint(d.end))) {
            // Without ordinals the start element must match, and the decoration must also have a
            // bit of kDecorationCustom2 in its type or end on a point. Other decorations in that
            // element are left out.
            selected.push_back(&d);
        }
    }
    // A null out yields 0 even when decorations match, so the call cannot be used just to count
    // them.
    if (selected.empty() || !out) return 0;
    ContentDecorationEntry *array = new ContentDecorationEntry[selected.size()];
    for (size_t i = 0; i < selected.size(); ++i) array[i] = *selected[i];
    // Counted only once the array is filled, so a failed allocation leaves no outstanding answer
    // behind. Each array must come back through freeDecorations exactly once.
    holdForAnswer();
    *out = array;
    return static_cast<int32_t>(selected.size());
}

// Waits for a notification in progress, because commitChanges holds the lock shared while it calls
// the listener. For the same reason a listener must not call this from decorationsChanged.
void ContentDecorationProvider::setListener(IContentDecorationListener *listener)
{
    UniqueHold hold(m_lock);
    m_listener = listener;
}

// While arrays are out, the provider owns a reference to itself and so outlives its bar until the
// last one is freed. With two arrays out, the count goes 1, 2, then 1, 0, and only the first and
// last steps touch m_keepAlive. The weak pointer gives null instead of throwing if no shared_ptr
// owns the provider.
void ContentDecorationProvider::holdForAnswer()
{
    std::lock_guard<std::mutex> hold(m_answerLock);
    if (m_answersOut++ == 0) m_keepAlive = weak_from_this().lock();
}

void ContentDecorationProvider::freeDecorations(ContentDecorationEntry *entries, int32_t count)
{
    (void)count;
    // Null was never counted as an answer, so it must return before the counter is lowered.
    if (!entries) return;
    delete[] entries;
    // Released after the lock: it may be the last owner.
    std::shared_ptr<ContentDecorationProvider> last;
    // Must be declared after last: locals are destroyed in reverse order, so the mutex, a member
    // of this object, is unlocked before the object can go.
    std::lock_guard<std::mutex> hold(m_answerLock);
    if (m_answersOut > 0 && --m_answersOut == 0) last.swap(m_keepAlive);
}

// Only queues: the decoration is not found by getDecorations or getStored until commitChanges
// runs. Equal entries are not merged.
ContentDecorationEntry ContentDecorationProvider::addDecoration(char *payload, const quorsdk::Position &start,
                                                                const quorsdk::Position &end, uint32_t type)
{
    ContentDecorationEntry entry;
    entry.payload = payload;
    entry.start = start;
    entry.end = end;
    entry.type = type;
    m_pendingAdded.push_back(entry);
    return entry;
}

// Searches committed decorations only, so an addition still waiting in the queue is not found.
// Without a match nothing happens.
void ContentDecorationProvider::removeDecoration(const ContentDecorationEntry &entry)
{
    SharedHold hold(m_lock);
    for (const ContentDecorationEntry &d : m_decorations) {
        if (equalIgnoringPayload(d, entry)) {
            // The stored entry is queued rather than the caller's, so the listener later receives
            // the payload that the caller's copy may lack.
            m_pendingRemoved.push_back(d);
            return;
        }
    }
}

void ContentDecorationProvider::commitChanges()
{
    std::vector<ContentDecorationEntry> added, removed;
    {
        UniqueHold hold(m_lock);
        // Each queued removal erases at most one stored entry. Two equal decorations queued once
        // each both disappear; a second request for one already erased finds nothing, yet is still
        // reported as removed. The break is needed because erase invalidates the iterator.
        for (const ContentDecorationEntry &p : m_pendingRemoved) {
            for (auto it = m_decorations.begin(); it != m_decorations.end(); ++it) {
                if (equalIgnoringPayload(*it, p)) {
                    m_decorations.erase(it);
                    break;
                }
            }
        }
        // Additions come after removals, so replacing a decoration by an equal one in the same
        // commit keeps the new one.
        m_decorations.insert(m_decorations.end(), m_pendingAdded.begin(), m_pendingAdded.end());
        // Swapping with the empty local vectors clears the queues and keeps the lists alive for
        // the listener after the lock is released.
        added.swap(m_pendingAdded);
        removed.swap(m_pendingRemoved);
    }
    // Held shared so that the listener can read the decorations but stays installed meanwhile.
    SharedHold hold(m_lock);
    // Called even when both lists are empty. The arrays belong to local vectors, so their pointers
    // are valid only during the call.
    if (m_listener)
        m_listener->decorationsChanged(added.data(), static_cast<int32_t>(added.size()), removed.data(),
                                       static_cast<int32_t>(removed.size()));
}

// Returns a copy, which the caller can walk without the lock; queued changes are not in it.
std::vector<ContentDecorationEntry> ContentDecorationProvider::getStored() const
{
    SharedHold hold(m_lock);
    return m_decorations;
}

// The click logger.

void ContentDecorationClickLogger::attach(ISelectionHandler *handler,
                                          const std::weak_ptr<DecorationTypeRegistry> &registry)
{
    // A null handler or an expired registry turns off the selecting and removing, while events are
    // still logged. The registry is held weakly, so the logger does not keep it alive.
    m_selectionHandler = handler;
    m_registry = registry;
}

bool ContentDecorationClickLogger::onDecorationEvent(const DecorationItem &item, const ReaderEvent &event)
{
    std::shared_ptr<DecorationTypeRegistry> registry = m_registry.lock();
    if (m_selectionHandler && registry) {
        uint32_t type = item.type;
        // Zero and values above kDecorationUngeometric are not taken as they stand: the registry
        // resolves them, so a registered type word can be recognised as one of the four custom
        // kinds.
        if (type == 0 || type > kDecorationUngeometric) type = resolveCustomDecorationType(*registry, type);
        if (type == kDecorationCustom1 || type == kDecorationCustom2 || type == kDecorationCustom3 ||
            type == kDecorationCustom4) {
            m_selectionHandler->setSelection(item.start, item.end);
            if (m_provider) {
                ContentDecorationEntry entry;
                entry.start = item.start;
                entry.end = item.end;
                // Uses the item's own type, not the resolved kind, because stored decorations
                // carry the registered word and would not compare equal otherwise. The removal is
                // only queued here and takes effect at the next commitChanges.
                entry.type = item.type;
                m_provider->removeDecoration(entry);
            }
        }
    }
    // Type 0 is reported as not handled and not logged, even though it may have been resolved
    // above.
    if (item.type == 0) return false;
    m_log.push_back(event.getType());
    return true;
}

// The bar.

AnnotationBar::AnnotationBar(IDocument &document)
    : m_document(document), m_provider(std::make_shared<ContentDecorationProvider>(&document)),
      m_logger(m_provider.get())
{
    // The order here is the order from left to right, and hitTestButtons returns an index into it.
    // Adding a button also widens the bar, since layout counts them.
    m_buttons.push_back(std::make_shared<DeleteButton>());
    m_buttons.push_back(std::make_shared<HighlightButton>(document, 0xFFFFFF00, 0xFF000000, 0xFF000000, 0.0f));
    m_buttons.push_back(std::make_shared<HighlightButton>(document, 0xFF993333, 0xFF99CCFF, 0xFFFFFFFF, 2.0f));
    m_buttons.push_back(std::make_shared<GraphicalHighlightButton>(document, 0x7F00FF00, 10.0f, 0.0f));
    m_buttons.push_back(std::make_shared<SquircleButton>(document, 0xFFFF2400));
    m_buttons.push_back(std::make_shared<UnderlineButton>(document, 0xFFB47FDD));
    m_buttons.push_back(std::make_shared<NotesButton>());
    m_buttons.push_back(std::make_shared<PopularHighlightsButton>());
    m_buttons.push_back(std::make_shared<NoteComponentButton>(document, 0xFFB47FDD));
}

// The document must not keep a pointer to a provider that can go away with the bar. As this uses
// the stored reference, the document has to outlive the bar.
AnnotationBar::~AnnotationBar() { m_document.removeDecorationListener(m_provider.get()); }

bool AnnotationBar::isVisible()
{
    SelectionHandler *handler = m_view ? m_view->getSelectionHandler() : nullptr;
    return handler && handler->hasSelection();
}

bool AnnotationBar::click(float x, float y, float radius)
{
    int32_t index = hitTestButtons(radius, x, y);
    if (index < 0) return false;
    std::shared_ptr<AnnotationButton> button = m_buttons[static_cast<size_t>(index)];
    // Uses the range saved at the last onSelectionEnd, not the view's current selection.
    button->onClick(*m_provider, m_selectionStart, m_selectionEnd);
    return true;
}

// Worked for 100 dpi, an 800 by 600 canvas and nine buttons: bar height 30, button size 15, width
// 19 * 15 = 285, left edge 257.5 and top 564, which leaves a gap of 6 below.
void AnnotationBar::layout(int32_t dpi, const __AbstractCanvas &canvas)
{
    m_laidOut = true;
    m_lastDpi = dpi;
    m_barHeight = static_cast<float>(dpi * 0.3);
    m_buttonSize = static_cast<float>(m_barHeight * 0.5);
    double unit = m_buttonSize;
    m_barWidth = static_cast<float>(static_cast<double>(2 * m_buttons.size() + 1) * unit);
    m_barX = static_cast<float>((static_cast<double>(canvas.getWidth()) - m_barWidth) * 0.5);
    m_barY = static_cast<float>(static_cast<double>(canvas.getHeight()) - m_barHeight * 1.2);
    float buttonY = static_cast<float>(m_barHeight * 0.5 + m_barY - unit * 0.5);
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        // Gaps are as wide as buttons, so button i starts at an odd multiple of the unit: the
        // first at 272.5, the last at 512.5 in the example above.
        m_buttons[i]->x = static_cast<float>(m_barX + static_cast<double>(2 * i + 1) * unit);
        m_buttons[i]->y = buttonY;
    }
}

void AnnotationBar::draw(int32_t dpi, __AbstractCanvas *canvas)
{
    if (!canvas) return;
    // Hit testing reads the numbers computed here, so the bar has to be drawn once before taps can
    // be matched to buttons.
    if (!m_laidOut || m_lastDpi != dpi) layout(dpi, *canvas);
    canvas->rectangle(m_barX, m_barY, m_barWidth, m_barHeight);
    canvas->setFillColor(0xFFB3B3B3);
    canvas->fill();
    canvas->rectangle(m_barX, m_barY, m_barWidth, m_barHeight);
    canvas->setStrokeColor(0xFF000000);
    canvas->stroke();
    canvas->setStrokeColor(0xFF000000);
    // The buttons come after the background so that they lie on top of it.
    for (const std::shared_ptr<AnnotationButton> &button : m_buttons) button->draw(*canvas, m_buttonSize);
}

int32_t AnnotationBar::hitTestButtons(float radius, float x, float y) const
{
    double size = m_buttonSize;
    float cy = static_cast<float>(m_barY + 0.5 * size);
    float r2 = radius * radius;
    for (size_t j = 0; j < m_buttons.size(); ++j) {
        // Centres are two button sizes apart: in the layout example the first is at 257.5 + 7.5 +
        // 15 = 280 and the next at 310.
        float cx = static_cast<float>((m_barX + 0.5 * size) + static_cast<double>(2 * j + 1) * size);
        float d2 = (cx - x) * (cx - x) + (cy - y) * (cy - y);
        // Comparing squares avoids a square root, and a tap exactly on the circle counts. Where a
        // large radius makes circles overlap, the leftmost button wins.
        if (r2 >= d2) return static_cast<int32_t>(j);
    }
    return -1;
}

void AnnotationBar::bindView(DocRenderImpl *view)
{
    m_view = view;
    if (!view) {
        // Without a view the old handler must no longer be used, so the logger is cut off from it
        // and from the registry.
        m_logger.attach(nullptr, std::weak_ptr<DecorationTypeRegistry>());
        return;
    }
    m_logger.attach(view->getSelectionHandler(), view->getDecorationTypes());
    // Installed after attach, so that the first event already finds the handler and registry. The
    // view receives a pointer to a member of this bar and must not use it once the bar is gone.
    view->setDecorationCallback(&m_logger);
}

void AnnotationBar::onSelectionEnd(ISelectionState *state)
{
    // A null state keeps the previous range, which later taps on the bar go on using.
    if (state) state->getSelectionRange(&m_selectionStart, &m_selectionEnd);
}

}  // namespace quor
