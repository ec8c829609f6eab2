// Length conversion and resolution, box geometry, and style resolution at attach time.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "PropertyList.h"
#include "SymbolTable.h"
#include "PropertyChecks.h"
#include "render/container/Container.h"
#include "render/container/RenderDocPage.h"
#include "services/Services.h"

namespace quor {

using quorsdk::PropertyValue;
using quorsdk::SymbolID;

namespace {


// The unit of a number type (its integer twin maps to the same); -1 for other types.
int numberUnit(const PropertyValue &v)
{
    if (!v.isNumeric()) return -1;
    return static_cast<int>(v.getType() & 0xFF);
}

// Unit indexes of the number types 256-268.
enum NumberUnit {
    kPlain = 0,
    kPoint,
    kPercent,
    kEm,
    kEx,
    kLh,
    kGridlines,
    kRem,
    kCh,
    kVw,
    kVh,
    kVMin,
    kVMax,
};

// The view size the list carries: whether it has each property, and their values.
struct ViewSize {
    bool hasWidth = false;
    bool hasHeight = false;
    double width = 0;
    double height = 0;
};

ViewSize readViewSize(const __RenderPropertyList *list)
{
    ViewSize out;
    if (!list) return out;
    PropertyValue w = list->getProperty(quorsdk::kSym_PRIVATE_view_width);
    PropertyValue h = list->getProperty(quorsdk::kSym_PRIVATE_view_height);
    out.hasWidth = !w.isUnset();
    out.hasHeight = !h.isUnset();
    out.width = out.hasWidth ? w.getInt() : 0;
    out.height = out.hasHeight ? h.getInt() : 0;
    return out;
}

// position + delta, or position when the sum is not a finite float.
float movedOrKept(float position, double delta)
{
    float moved = static_cast<float>(position + delta);
    return std::isfinite(moved) ? moved : position;
}

float finiteOr0(double value) { return std::isfinite(static_cast<float>(value)) ? static_cast<float>(value) : 0.0f; }

// A truncated integer view length; 0 for values that are not finite or out of range.
int32_t truncatedLength(double value)
{
    if (!std::isfinite(value) || std::fabs(value) >= 2147483647.0) return 0;
    return static_cast<int32_t>(value);
}

const SymbolID kBorderWeightIds[4] = {quorsdk::kSym_border_weight_top, quorsdk::kSym_border_weight_left,
                                      quorsdk::kSym_border_weight_bottom, quorsdk::kSym_border_weight_right};
const SymbolID kBorderColorIds[4] = {quorsdk::kSym_border_color_top, quorsdk::kSym_border_color_left,
                                     quorsdk::kSym_border_color_bottom, quorsdk::kSym_border_color_right};
const SymbolID kOffsetIds[4] = {quorsdk::kSym_top, quorsdk::kSym_left, quorsdk::kSym_bottom, quorsdk::kSym_right};

// Whether the chain of lists above `from` (itself included) holds `list`.
bool chainHolds(const __RenderPropertyList *from, const __RenderPropertyList *list)
{
    for (const __RenderPropertyList *p = from; p; p = p->getParent().get())
        if (p == list) return true;
    return false;
}

// The viewport scale of the page's layout state; 1 without one.
double attachScale(Container *parent)
{
    RenderDocPage *page = parent ? parent->getPage() : nullptr;
    const __RenderPropertyList *list = page ? page->getRenderProperties().get() : nullptr;
    const StyleContext *state = list ? list->getContext() : nullptr;
    if (!state) return 1.0;
    double scale = state->viewportScale();
    return std::isfinite(scale) && scale > 0 ? scale : 1.0;
}

// Defaults of the attach-time reads, made once.
struct AttachDefaults {
    PropertyValue unset;
    PropertyValue zero = PropertyValue::setInteger(0, quorsdk::kUnitNone);
    PropertyValue yes = PropertyValue::makeTrue();
    PropertyValue none = PropertyValue::initSymbol(quorsdk::kSym_none);
    PropertyValue borderWeight = PropertyValue::setInteger(3, quorsdk::kUnitPoint);
};

// Inlined: the guard is checked in place.
__attribute__((always_inline)) inline const AttachDefaults &attachDefaults()
{
    static const AttachDefaults defaults;
    return defaults;
}

// The properties setParent reads, as slots of OwnStyle.
enum StyleSlot {
    kSlotFloat,
    kSlotPercentBase,
    kSlotVisibility,
    kSlotMargin,
    kSlotPadding = kSlotMargin + 4,
    kSlotOffsets = kSlotPadding + 4,
    kSlotBorderStyle = kSlotOffsets + 4,
    kSlotWidth = kSlotBorderStyle + 4,
    kSlotHeight,
    kSlotFillColor,
    kSlotFillOpacity,
    kSlotFillGradient,
    kSlotTransform,
    kSlotBackgroundImage,
    kSlotCount,
};

constexpr SymbolID kSlotIds[kSlotCount] = {
    quorsdk::kSym_float,          quorsdk::kSym_spacing_percent_base, quorsdk::kSym_visibility,
    quorsdk::kSym_margin_top,     quorsdk::kSym_margin_left,          quorsdk::kSym_margin_bottom,
    quorsdk::kSym_margin_right,   quorsdk::kSym_padding_top,          quorsdk::kSym_padding_left,
    quorsdk::kSym_padding_bottom, quorsdk::kSym_padding_right,        quorsdk::kSym_top,
    quorsdk::kSym_left,           quorsdk::kSym_bottom,               quorsdk::kSym_right,
    quorsdk::kSym_border_style_top, quorsdk::kSym_border_style_left,  quorsdk::kSym_border_style_bottom,
    quorsdk::kSym_border_style_right, quorsdk::kSym_width,            quorsdk::kSym_height,
    quorsdk::kSym_fill_color,     quorsdk::kSym_fill_opacity,         quorsdk::kSym_fill_gradient,
    quorsdk::kSym_transform,      quorsdk::kSym_background_image,
};

// Slots by symbol id; every slot's id is below the table's size.
constexpr int kSlotTableSize = 512;

constexpr bool slotIdsFit()
{
    for (SymbolID id : kSlotIds)
        if (id <= 0 || id >= kSlotTableSize) return false;
    return true;
}
static_assert(slotIdsFit(), "a slot id lies outside the slot table");

// The smallest and the largest id among some slots.
struct SlotIdRange {
    SymbolID lowest = kSlotTableSize;
    SymbolID highest = 0;
};

constexpr SlotIdRange slotIdRange(uint32_t mask)
{
    SlotIdRange range;
    for (mask &= static_cast<uint32_t>((1ull << kSlotCount) - 1); mask; mask &= mask - 1) {
        const SymbolID id = kSlotIds[__builtin_ctz(mask)];
        if (id < range.lowest) range.lowest = id;
        if (id > range.highest) range.highest = id;
    }
    return range;
}

constexpr SlotIdRange kAllSlotIds = slotIdRange(~0u);

// Built at compile time, so that a read needs no guard.
struct SlotTable {
    int8_t slots[kSlotTableSize];
};

constexpr SlotTable makeSlotTable()
{
    SlotTable table{};
    for (int id = 0; id < kSlotTableSize; ++id) table.slots[id] = -1;
    for (int slot = 0; slot < kSlotCount; ++slot) table.slots[kSlotIds[slot]] = static_cast<int8_t>(slot);
    return table;
}

constexpr SlotTable kSlotTable = makeSlotTable();

inline const int8_t *slotTable() { return kSlotTable.slots; }

// Lists with more own entries than this are searched per slot rather than walked.
const size_t kMaxWalkedEntries = 48;

// The attach-time properties of a render property list, its own entries found in one pass:
// each read answers what the list's getProperty answers with the same default, and only
// asks the list again for a property that is inherited, redirected (inherit or a
// reference) or held by a parent list.
class OwnStyle {
public:
    explicit OwnStyle(__RenderPropertyList *list)
        : m_list(list), m_sdk(list ? list->getPropertyList().get() : nullptr)
    {
        if (!m_sdk) return;
        // An own inherit entry is looked up from the parent on: like an inherited slot
        // without an entry, it answers the default when no list above holds the property.
        uint32_t redirected = 0;
        uint32_t held = ownEntries(*m_sdk, m_own, redirected);
        m_held = held;
        m_asked = held & ~redirected;
        // The lists above are searched once for all of these slots rather than once a read.
        if (m_sdk->parent) {
            const uint32_t inheritable = inheritableSlots();
            uint32_t wanted = (inheritable & ~held) | redirected;
            // The opacity is read only for a fill colour, which a list without one answers unset.
            if (!(((held | inheritable) >> kSlotFillColor) & 1u)) wanted &= ~(1u << kSlotFillOpacity);
            uint32_t pending = wanted;
            for (const quorsdk::__PropertyList *above = m_sdk->parent.get(); above && pending;
                 above = above->parent.get()) {
                const uint32_t found = slotsHeld(*above, pending);
                m_asked |= found;
                // Past the first list, a property that is not inherited answers the default: an
                // entry there that redirects it further has been found already.
                pending &= ~found & inheritable;
            }
        }
    }

    // The value, or the default when the list answers it; scratch holds what is looked up
    // again.
    const PropertyValue &get(int slot, const PropertyValue &defaultValue, PropertyValue &scratch) const
    {
        const PropertyValue *own = ((m_held >> slot) & 1u) ? m_own[slot] : nullptr;
        if (own && !own->isPropertyReference() && !isInherit(*own)) return *own;
        if (answersDefault(slot)) return defaultValue;
        return lookUp(slot, defaultValue, scratch);
    }

    // True when get answers the default: no own entry (or an inherit one), and nothing above
    // the list to take the property from.
    bool answersDefault(int slot) const { return ((m_asked >> slot) & 1u) == 0; }
    // The same for the four slots of an edge group.
    bool groupAnswersDefault(int firstSlot) const { return ((m_asked >> firstSlot) & 0xFu) == 0; }
    // The same for every slot of the mask.
    bool allAnswerDefault(uint32_t mask) const { return (m_asked & mask) == 0; }

private:
    // The list's full look-up, kept out of the attach: few reads need it.
    __attribute__((noinline)) const PropertyValue &lookUp(int slot, const PropertyValue &defaultValue,
                                                          PropertyValue &scratch) const
    {
        scratch = m_list->getProperty(kSlotIds[slot], defaultValue);
        return scratch;
    }
    static bool isInherit(const PropertyValue &v)
    {
        return v.isSymbol() && v.getPayload() == static_cast<int32_t>(quorsdk::kSym_inherit);
    }
    // The slots whose entries the own list holds, their values into found and those that are
    // inherit entries into inherits. The entries being in id order, a list whose ids all lie
    // outside the slots' is passed over, and a walk ends past them.
    static uint32_t ownEntries(const quorsdk::__PropertyList &list, const PropertyValue **found, uint32_t &inherits)
    {
        const quorsdk::__PropertyList::PropertyMap &entries = list.properties;
        uint32_t held = 0;
        if (entries.empty()) return 0;
        if (entries.size() <= kMaxWalkedEntries) {
            if (entries.begin()->first > kAllSlotIds.highest || std::prev(entries.end())->first < kAllSlotIds.lowest)
                return 0;
            const int8_t *slots = slotTable();
            for (const auto &entry : entries) {
                if (entry.first > kAllSlotIds.highest) break;
                if (entry.first < kAllSlotIds.lowest) continue;
                const int slot = slots[entry.first];
                if (slot < 0) continue;
                held |= 1u << slot;
                found[slot] = &entry.second;
                if (isInherit(entry.second)) inherits |= 1u << slot;
            }
        } else {
            for (int slot = 0; slot < kSlotCount; ++slot) {
                auto it = entries.find(kSlotIds[slot]);
                if (it == entries.end()) continue;
                held |= 1u << slot;
                found[slot] = &it->second;
                if (isInherit(it->second)) inherits |= 1u << slot;
            }
        }
        return held;
    }
    // The wanted slots whose entries the list holds, each searched for: the few slots asked
    // of a list above are mostly missing, which the map answers without reading its block.
    static uint32_t slotsHeld(const quorsdk::__PropertyList &list, uint32_t wanted)
    {
        const quorsdk::__PropertyList::PropertyMap &entries = list.properties;
        if (entries.empty()) return 0;
        uint32_t held = 0;
        for (; wanted; wanted &= wanted - 1) {
            const int slot = __builtin_ctz(wanted);
            if (entries.contains(kSlotIds[slot])) held |= 1u << slot;
        }
        return held;
    }
    // The slots whose property a parent list may hold.
    static uint32_t inheritableSlots()
    {
        static const uint32_t mask = [] {
            uint32_t bits = 0;
            for (int slot = 0; slot < kSlotCount; ++slot)
                if (quorsdk::SymbolTable::isInheritable(kSlotIds[slot])) bits |= 1u << slot;
            return bits;
        }();
        return mask;
    }

    __RenderPropertyList *m_list;
    const quorsdk::__PropertyList *m_sdk;
    // Slots that get must look at: an own entry, or an inheritable property below a parent.
    uint32_t m_asked = 0;
    // The own entries, set for the slots of m_held only.
    uint32_t m_held = 0;
    const PropertyValue *m_own[kSlotCount];
};
static_assert(kSlotCount <= 32, "the slots do not fit the mask");

// Stores one entry of a group from a value: an unset value leaves it untouched.
void storeEdge(EdgeLengths &group, int edge, const PropertyValue &v, __RenderPropertyList *properties, float scale)
{
    if (v.isUnset()) return;
    float value = 0;
    uint8_t unit = convertToEdgeLength(v, value, properties);
    float scaled = value * scale;
    if (!std::isfinite(scaled)) unit = 0, scaled = 0;
    group.values[edge] = scaled;
    group.units[edge] = unit;
}

// The plain zero default converted (it needs no list, and any scale keeps it 0).
struct ConvertedZero {
    float value = 0;
    uint8_t unit = 0;
};

const ConvertedZero &convertedZero()
{
    static const ConvertedZero zero = [] {
        ConvertedZero out;
        out.unit = convertToEdgeLength(attachDefaults().zero, out.value, nullptr);
        return out;
    }();
    return zero;
}

// readEdgeGroup over the slots of a group; zero, when given, is the default converted.
// Inlined: attach makes three of these, most with nothing to read.
__attribute__((always_inline)) inline void readOwnEdgeGroup(EdgeLengths &group, const OwnStyle &style, int firstSlot,
                                                            __RenderPropertyList *properties, float scale,
                                                            const PropertyValue &defaultValue,
                                                            const ConvertedZero *zero = nullptr)
{
    // The default converted once, for the edges that take it.
    EdgeLengths converted;
    if (zero && std::isfinite(scale)) {
        converted.values[0] = zero->value * scale;
        converted.units[0] = zero->unit;
    } else if (!defaultValue.isUnset()) {
        storeEdge(converted, 0, defaultValue, properties, scale);
    }
    if (style.groupAnswersDefault(firstSlot)) {
        if (defaultValue.isUnset()) return;
        for (int edge = 0; edge < 4; ++edge) {
            group.values[edge] = converted.values[0];
            group.units[edge] = converted.units[0];
        }
        return;
    }
    PropertyValue scratch;
    for (int edge = 0; edge < 4; ++edge) {
        if (!style.answersDefault(firstSlot + edge)) {
            storeEdge(group, edge, style.get(firstSlot + edge, defaultValue, scratch), properties, scale);
        } else if (!defaultValue.isUnset()) {
            group.values[edge] = converted.values[0];
            group.units[edge] = converted.units[0];
        }
    }
}

}  // namespace

uint8_t convertToEdgeLength(const PropertyValue &value, float &out, __RenderPropertyList *properties)
{
    out = 0;
    if (value.isSymbol()) return isSymbolValue(value, quorsdk::kSym_auto) ? kLengthAuto : 0;
    int unit = numberUnit(value);
    if (unit < 0) return 0;
    double number = value.getFloat();
    if (!std::isfinite(number)) return 0;
    double result = number;
    uint8_t bits = kLengthSet;
    switch (unit) {
    case kPlain: break;
    case kPoint: result = number * (properties ? properties->getDpi() : 72) * (1.0 / 72.0); break;
    case kPercent: bits |= kUnitPercentOf; break;
    case kEm: bits |= kUnitEmSize; break;
    case kRem: bits |= kUnitRemSize; break;
    case kLh: bits |= kUnitLhSize; break;
    case kEx: bits |= kUnitExSize; break;
    case kCh: bits |= kUnitChSize; break;
    case kGridlines: bits |= 7; break;
    case kVw:
    case kVh:
    case kVMin:
    case kVMax: {
        ViewSize view = readViewSize(properties);
        double size = 0;
        if (unit == kVw && view.hasWidth)
            size = view.width;
        else if (unit == kVh && view.hasHeight)
            size = view.height;
        else if (unit == kVMin && view.hasWidth && view.hasHeight)
            size = std::min(view.width, view.height);
        else if (unit == kVMax && view.hasWidth && view.hasHeight)
            size = std::max(view.width, view.height);
        else
            return 0;
        result = number * size / 100.0;
        break;
    }
    default: return 0;
    }
    float stored = static_cast<float>(result);
    if (!std::isfinite(stored)) return 0;
    out = stored;
    return bits;
}

float resolveLengthValue(const PropertyValue &value, const LengthReference &reference)
{
    int unit = numberUnit(value);
    if (unit < 0) return 0.0f;
    double number = value.getFloat();
    if (!std::isfinite(number)) return 0.0f;
    __RenderPropertyList *list = reference.properties;
    switch (unit) {
    case kPlain: return finiteOr0(number);
    case kPoint: return finiteOr0(number * (1.0 / 72.0) * (list ? list->getDpi() : 72));
    case kPercent: return finiteOr0(number * reference.reference / 100.0);
    case kEm: return finiteOr0(number * unitSize(list, kUnitEmSize));
    case kEx: return finiteOr0(number * unitSize(list, kUnitExSize));
    case kLh: return finiteOr0(number * unitSize(list, kUnitLhSize));
    case kRem: return finiteOr0(number * unitSize(list, kUnitRemSize));
    case kCh: return finiteOr0(number * unitSize(list, kUnitChSize));
    case kVw:
    case kVh:
    case kVMin:
    case kVMax: {
        ViewSize view = readViewSize(list);
        if (unit == kVw) return view.hasWidth ? finiteOr0(number * view.width / 100.0) : 0.0f;
        if (unit == kVh) return view.hasHeight ? finiteOr0(number * view.height / 100.0) : 0.0f;
        if (!view.hasWidth && !view.hasHeight) return 0.0f;
        double size = unit == kVMin ? std::min(view.height, view.width) : std::max(view.height, view.width);
        return finiteOr0(number * size / 100.0);
    }
    default: return 0.0f;
    }
}

void resolveEdgeGroup(EdgeLengths &group, const LengthReference &vertical, const LengthReference &horizontal)
{
    // A group of unset and plain entries with finite values has nothing to resolve.
    uint32_t units;
    std::memcpy(&units, group.units, sizeof units);
    if ((units & ~0x80808080u) == 0 && std::isfinite(group.values[0]) && std::isfinite(group.values[1]) &&
        std::isfinite(group.values[2]) && std::isfinite(group.values[3]))
        return;
    for (int edge = 0; edge < 4; ++edge) {
        // Unset entries stay; finite plain ones are already device units.
        if (!group.isSet(edge) || (group.units[edge] == kLengthSet && std::isfinite(group.values[edge]))) continue;
        bool upright = edge == EdgeLengths::kTop || edge == EdgeLengths::kBottom;
        group.setPlain(edge, resolveLength(upright ? vertical : horizontal, group.values[edge], group.units[edge]));
    }
}

void readEdgeGroup(EdgeLengths &group, __RenderPropertyList *properties, const SymbolID (&ids)[4], float scale,
                   const PropertyValue &defaultValue)
{
    // A value the list answers without a look-up is converted once for the edges taking it.
    EdgeLengths converted;
    const PropertyValue *convertedFrom = nullptr;
    for (int edge = 0; edge < 4; ++edge) {
        const PropertyValue *settled = properties ? properties->settledValue(ids[edge], defaultValue) : &defaultValue;
        if (!settled) {
            storeEdge(group, edge, properties->getProperty(ids[edge], defaultValue), properties, scale);
            continue;
        }
        if (settled->isUnset()) continue;
        if (settled != convertedFrom) {
            storeEdge(converted, 0, *settled, properties, scale);
            convertedFrom = settled;
        }
        group.values[edge] = converted.values[0];
        group.units[edge] = converted.units[0];
    }
}

void readBreakFlags(int32_t &out, const __RenderPropertyList &properties)
{
    using namespace quorsdk;
    out = properties.getProperty(kSym_keep_together, PropertyValue::setInteger(0, kUnitNone)).getInt();
    if (isSymbolValue(properties.getProperty(kSym_break_inside, PropertyValue::initSymbol(kSym_auto)), kSym_avoid))
        out |= 0xFF;
    PropertyValue after = properties.getProperty(kSym_break_after);
    if (isSymbolValue(after, kSym_always)) out |= 0x1000;
    if (isSymbolValue(after, kSym_avoid)) out |= 0x200;
    if (isSymbolValue(after, kSym_column)) out |= 0x4000;
    PropertyValue before = properties.getProperty(kSym_break_before);
    if (isSymbolValue(before, kSym_always)) out |= 0x2000;
    if (isSymbolValue(before, kSym_avoid)) out |= 0x100;
    if (isSymbolValue(before, kSym_column)) out |= 0x8000;
}

// Geometry.

namespace {

// A resolved entry that needs no reference: an unset one (0) or a plain one; false for the
// others.
inline bool plainEntry(const EdgeLengths &group, int edge, double &out)
{
    const uint8_t unit = group.units[edge];
    if (unit != 0 && unit != kLengthSet) return false;
    const float value = unit ? group.values[edge] : 0.0f;
    out = std::isfinite(value) ? value : 0.0f;
    return true;
}

}  // namespace

float Container::getBorderBoxHeight() const
{
    if (!m_padding.verticalSet() && !m_border.verticalSet()) return m_contentHeight;
    double pt, pb, bt, bb;
    if (plainEntry(m_padding, EdgeLengths::kTop, pt) && plainEntry(m_padding, EdgeLengths::kBottom, pb) &&
        plainEntry(m_border, EdgeLengths::kTop, bt) && plainEntry(m_border, EdgeLengths::kBottom, bb))
        return static_cast<float>(static_cast<double>(m_contentHeight) + pt + pb + bt + bb);
    return static_cast<float>(static_cast<double>(m_contentHeight) + resolvePaddingTop() + resolvePaddingBottom() +
                              resolveBorderTop() + resolveBorderBottom());
}

float Container::getBorderBoxWidth() const
{
    if (!m_padding.horizontalSet() && !m_border.horizontalSet()) return m_contentWidth;
    double pl, pr, bl, br;
    if (plainEntry(m_padding, EdgeLengths::kLeft, pl) && plainEntry(m_padding, EdgeLengths::kRight, pr) &&
        plainEntry(m_border, EdgeLengths::kLeft, bl) && plainEntry(m_border, EdgeLengths::kRight, br))
        return static_cast<float>(static_cast<double>(m_contentWidth) + pl + pr + bl + br);
    return static_cast<float>(static_cast<double>(m_contentWidth) + resolvePaddingLeft() + resolvePaddingRight() +
                              resolveBorderLeft() + resolveBorderRight());
}

float Container::getContentTop() const
{
    return static_cast<float>(static_cast<double>(resolveOffsetY()) + resolvePaddingTop() + resolveBorderTop());
}

float Container::getContentLeft() const
{
    return static_cast<float>(static_cast<double>(resolveOffsetX()) + resolvePaddingLeft() + resolveBorderLeft());
}

float Container::getMarginBoxTop() const
{
    return static_cast<float>(static_cast<double>(resolveOffsetY()) - resolveMarginTop());
}

float Container::getMarginBoxLeft() const
{
    return static_cast<float>(static_cast<double>(resolveOffsetX()) - resolveMarginLeft());
}

float Container::getBorderBoxBottom() const
{
    return static_cast<float>(static_cast<double>(resolveOffsetY()) + getBorderBoxHeight());
}

float Container::getBorderBoxRight() const
{
    return static_cast<float>(static_cast<double>(resolveOffsetX()) + getBorderBoxWidth());
}

float Container::getMarginBoxBottom() const
{
    return static_cast<float>(static_cast<double>(resolveOffsetY()) + getBorderBoxHeight() + resolveMarginBottom());
}

float Container::getMarginBoxRight() const
{
    return static_cast<float>(static_cast<double>(resolveOffsetX()) + getBorderBoxWidth() + resolveMarginRight());
}

float Container::getMarginBoxHeight() const
{
    // Unset and plain margins are read as they stand (what resolving them answers).
    double top, bottom;
    if (plainEntry(m_margin, EdgeLengths::kTop, top) && plainEntry(m_margin, EdgeLengths::kBottom, bottom))
        return static_cast<float>(static_cast<double>(getBorderBoxHeight()) + top + bottom);
    return static_cast<float>(static_cast<double>(getBorderBoxHeight()) + resolveMarginTop() + resolveMarginBottom());
}

float Container::getMarginBoxWidth() const
{
    double left, right;
    if (plainEntry(m_margin, EdgeLengths::kLeft, left) && plainEntry(m_margin, EdgeLengths::kRight, right))
        return static_cast<float>(static_cast<double>(getBorderBoxWidth()) + left + right);
    return static_cast<float>(static_cast<double>(getBorderBoxWidth()) + resolveMarginLeft() + resolveMarginRight());
}

void Container::clampEdgesToView()
{
    __RenderPropertyList *list = m_renderProperties.get();
    if (!list) return;
    // Sums of 0 or less never pass a share of the view: the view size is not needed.
    auto axisSum = [this](int first, int second) {
        return static_cast<double>(m_margin.valueOr0(first)) + m_margin.valueOr0(second) +
               m_padding.valueOr0(second) + m_padding.valueOr0(first);
    };
    if (!(axisSum(EdgeLengths::kTop, EdgeLengths::kBottom) > 0) &&
        !(axisSum(EdgeLengths::kLeft, EdgeLengths::kRight) > 0))
        return;
    int32_t height = 0, width = 0;
    float availableWidth = 0, availableHeight = 0;
    const StyleContext *state = list->getContext();
    if (state && state->getAvailableSize(availableWidth, availableHeight)) {
        width = truncatedLength(availableWidth);
        height = truncatedLength(availableHeight);
    } else {
        height = list->getProperty(quorsdk::kSym_PRIVATE_view_height).getInt();
        width = list->getProperty(quorsdk::kSym_PRIVATE_view_width).getInt();
    }
    // One axis: the two margins and the two paddings against the share of the view.
    auto clampAxis = [&](int first, int second, double limit) {
        double sum = axisSum(first, second);
        if (!(sum > limit)) return;
        double factor = limit / sum;
        for (EdgeLengths *group : {&m_margin, &m_padding}) {
            group->setPlain(first, static_cast<float>(group->valueOr0(first) * factor));
            group->setPlain(second, static_cast<float>(group->valueOr0(second) * factor));
        }
    };
    if (height > 0) clampAxis(EdgeLengths::kTop, EdgeLengths::kBottom, 0.4 * height);
    if (width > 0) clampAxis(EdgeLengths::kLeft, EdgeLengths::kRight, 0.6 * width);
}

// Min and max sizes.

namespace {

// Unset without the full look-up: a size limit that the container's own list does not hold,
// size limits not being inherited.
// Inlined: layout asks it for every fit test of a child.
__attribute__((always_inline)) inline bool limitAbsentFromOwnList(const __RenderPropertyList *list,
                                                                  quorsdk::SymbolID id)
{
    const quorsdk::__PropertyList *own = list ? list->getPropertyList().get() : nullptr;
    return own && !own->properties.contains(id) && !sizeLimitsInherit();
}

}  // namespace

float Container::getMinHeight(const LengthReference *reference)
{
    if (m_noSizeLimits) return 0.0f;
    if (answersFromOwnList() && limitAbsentFromOwnList(m_renderProperties.get(), quorsdk::kSym_min_height)) return 0.0f;
    LengthReference r = reference ? *reference
                                  : LengthReference(m_renderProperties.get(),
                                                    m_parent ? m_parent->m_contentHeight : m_contentHeight);
    // Absent: 0.
    const PropertyValue value = getProperty(quorsdk::kSym_min_height, PropertyValue());
    return value.isUnset() ? 0.0f : resolveLengthValue(value, r);
}

float Container::getMinWidth(const LengthReference *reference)
{
    if (m_noSizeLimits) return 0.0f;
    if (answersFromOwnList() && limitAbsentFromOwnList(m_renderProperties.get(), quorsdk::kSym_min_width)) return 0.0f;
    LengthReference r = reference ? *reference
                                  : LengthReference(m_renderProperties.get(),
                                                    m_parent ? m_parent->m_contentWidth : m_contentWidth);
    const PropertyValue value = getProperty(quorsdk::kSym_min_width, PropertyValue());
    return value.isUnset() ? 0.0f : resolveLengthValue(value, r);
}

namespace {

// A maximum: no limit when absent or not finite.
float resolveMaximum(const PropertyValue &value, const LengthReference &reference)
{
    if (!value.isNumeric() || !std::isfinite(value.getFloat())) return std::numeric_limits<float>::infinity();
    return resolveLengthValue(value, reference);
}

}  // namespace

float Container::getMaxHeight(const LengthReference *reference)
{
    if (m_noSizeLimits) return std::numeric_limits<float>::infinity();
    LengthReference r = reference ? *reference
                                  : LengthReference(m_renderProperties.get(),
                                                    m_parent ? m_parent->m_contentHeight : m_contentHeight);
    return resolveMaximum(getProperty(quorsdk::kSym_max_height, PropertyValue()), r);
}

float Container::getMaxWidth(const LengthReference *reference)
{
    if (m_noSizeLimits) return std::numeric_limits<float>::infinity();
    LengthReference r = reference ? *reference
                                  : LengthReference(m_renderProperties.get(),
                                                    m_parent ? m_parent->m_contentWidth : m_contentWidth);
    return resolveMaximum(getProperty(quorsdk::kSym_max_width, PropertyValue()), r);
}

// Attachment.

void Container::setParent(Container *parent, const RenderPropertyListPtr &inheritFrom)
{
    if (parent == m_parent && m_fillOpacity >= 0) return;
    // The container itself or one of its descendants as the parent would close a loop.
    for (const Container *above = parent; above; above = above->m_parent)
        if (above == this) return;
    m_parent = parent;
    // Pointers rather than references bound to empty temporaries, which would copy the
    // parent's list in and out.
    const __RenderPropertyList *parentList = parent ? parent->m_renderProperties.get() : nullptr;
    if (!m_renderProperties) {
        const quorsdk::__PropertyList *sdkList = parentList ? parentList->getPropertyList().get() : nullptr;
        m_renderProperties = __RenderPropertyList::create(sdkList ? sdkList->owner : nullptr);
    }
    __RenderPropertyList *list = m_renderProperties.get();
    if (list) {
        // Without a parent, the parent's list is as empty as inheritFrom.
        const RenderPropertyListPtr &link = inheritFrom || !parent ? inheritFrom : parent->m_renderProperties;
        // A list that others hold may already be above the new parent: linking it there would
        // close a cycle.
        bool shared = m_renderProperties.use_count() > 1;
        if ((inheritFrom || parent) && !(link && (link.get() == list || (shared && chainHolds(link.get(), list)))))
            list->setParent(link);
    }
    float scale = static_cast<float>(attachScale(parent));

    // The list's own entries are found once; while getProperty answers from the list alone
    // every read goes through them, else the reads that getProperty makes ask it.
    const OwnStyle style(list);
    const AttachDefaults &defaults = attachDefaults();
    const bool direct = answersFromOwnList();
    PropertyValue scratch;
    // Inlined: an attach makes a dozen of these reads.
    auto read = [&](int slot, const PropertyValue &defaultValue)
                    __attribute__((always_inline)) -> const PropertyValue & {
        if (direct) return style.get(slot, defaultValue, scratch);
        scratch = getProperty(kSlotIds[slot], defaultValue);
        return scratch;
    };

    // The slots of a list that answers their defaults take them without a read.
    const uint32_t placement = 1u << kSlotFloat | 1u << kSlotPercentBase | 1u << kSlotVisibility;
    if (direct && style.allAnswerDefault(placement)) {
        m_floatMode = 0;
        setFlag(kPercentOfWidth, false);
        setFlag(kVisible, true);
    } else {
        const PropertyValue &floatValue = read(kSlotFloat, defaults.zero);
        m_floatMode = floatValue.isNumeric() ? floatValue.getInt() : 0;
        setFlag(kPercentOfWidth, isSymbolValue(read(kSlotPercentBase, defaults.unset), quorsdk::kSym_width));
        setFlag(kVisible, read(kSlotVisibility, defaults.yes).isTrue());
    }

    const ConvertedZero &zero = convertedZero();
    readOwnEdgeGroup(m_margin, style, kSlotMargin, list, scale, defaults.zero, &zero);
    readOwnEdgeGroup(m_padding, style, kSlotPadding, list, scale, defaults.zero, &zero);
    readOwnEdgeGroup(m_offsets, style, kSlotOffsets, list, 1.0f, defaults.unset);

    m_width = read(kSlotWidth, defaults.unset);
    if (isSymbolValue(m_width, quorsdk::kSym_auto)) m_width = PropertyValue();
    m_height = read(kSlotHeight, defaults.unset);
    if (isSymbolValue(m_height, quorsdk::kSym_auto)) m_height = PropertyValue();

    const uint32_t fill = 1u << kSlotFillColor | 1u << kSlotFillOpacity | 1u << kSlotFillGradient;
    if (direct && style.allAnswerDefault(fill)) {
        m_fillOpacity = 0.0f;
    } else if (!read(kSlotFillColor, defaults.unset).isUnset()) {
        m_fillOpacity = 1.0f;
        const PropertyValue &opacity = read(kSlotFillOpacity, defaults.unset);
        if (opacity.isNumeric()) {
            float v = opacity.getFloat();
            if (v > 1) v /= 100;
            // Opacity stays a fraction; a value that is not a number is opaque.
            m_fillOpacity = std::isnan(v) ? 1.0f : std::min(1.0f, std::max(0.0f, v));
        }
    } else {
        m_fillOpacity = read(kSlotFillGradient, defaults.unset).isUnset() ? 0.0f : 1.0f;
    }

    // Border widths (3 points without a weight) and sides. A side whose style is none ends
    // with width 0 whatever its weight, so its weight is not read.
    setFlag(kHasVisibleBorder, false);
    // A list that answers every side's style with the default (none) needs no read.
    const bool noStyles = direct && style.groupAnswersDefault(kSlotBorderStyle);
    for (int side = 0; side < 4; ++side) {
        const PropertyValue *sideStyle = noStyles ? nullptr : &read(kSlotBorderStyle + side, defaults.none);
        if (!sideStyle || isSymbolValue(*sideStyle, quorsdk::kSym_none)) {
            // What applyBorderEdge makes of a side without style.
            m_borderStyles[side] = quorsdk::kSym_none;
            m_border.setPlain(side, 0);
            continue;
        }
        // The weight goes through the list: it answers 0 for a side without style.
        float value = 0;
        m_border.units[side] = convertToEdgeLength(
            list ? list->getProperty(kBorderWeightIds[side], defaults.borderWeight) : defaults.borderWeight, value, list);
        m_border.values[side] = value;
        applyBorderEdge(*sideStyle, kBorderColorIds[side], side, side);
    }

    // Without a transform and a background image there is nothing more to set.
    if (direct && style.allAnswerDefault(1u << kSlotTransform | 1u << kSlotBackgroundImage)) return;
    const PropertyValue &transform = read(kSlotTransform, defaults.unset);
    quorsdk::PropertyVector *entries = nullptr;
    if (transform.isPropertyVector() && transform.getPropertyVector(&entries) && entries && !entries->empty()) {
        double values[6] = {0, 0, 0, 0, 0, 0};
        bool finite = true;
        size_t count = std::min<size_t>(entries->size(), 6);
        for (size_t i = 0; i < count; ++i) {
            if (!(*entries)[i].isNumeric()) continue;
            values[i] = (*entries)[i].getFloat();
            finite = finite && std::isfinite(values[i]);
        }
        // A transform that is not finite leaves the identity.
        if (finite) {
            OwnTransform *own = getOwnTransform();
            for (int i = 0; i < 4; ++i) own->matrix[i] = static_cast<float>(values[i]);
            // A move that would leave the float range is dropped.
            if (count > 4 && (*entries)[4].isNumeric()) m_positionX = movedOrKept(m_positionX, values[4]);
            if (count > 5 && (*entries)[5].isNumeric()) m_positionY = movedOrKept(m_positionY, values[5]);
        }
    }

    const PropertyValue &image = read(kSlotBackgroundImage, defaults.unset);
    if (image.isSymbol()) extras().backgroundImage = services().resources->createImage(image.getPayload(), 1.0);
}

void Container::resolveBorderEdge(SymbolID styleId, SymbolID colorId, int edge, int index)
{
    applyBorderEdge(getProperty(styleId, PropertyValue::initSymbol(quorsdk::kSym_none)), colorId, edge, index);
}

void Container::applyBorderEdge(const PropertyValue &style, SymbolID colorId, int edge, int index)
{
    SymbolID symbol = style.isSymbol() ? static_cast<SymbolID>(style.getPayload()) : quorsdk::kSym_none;
    m_borderStyles[index] = symbol;
    if (symbol == quorsdk::kSym_none) {
        m_border.setPlain(edge, 0);
        return;
    }
    uint32_t color = 0xFF000000u;
    if (__RenderPropertyList *list = m_renderProperties.get()) {
        PropertyValue own = list->getProperty(colorId);
        color = own.isUnset() ? list->getColor(quorsdk::kSym_text_color, PropertyValue::setInteger(0, quorsdk::kUnitNone))
                              : list->getColor(colorId, PropertyValue());
    }
    if (color > 0xFFFFFFu) {
        setFlag(kHasVisibleBorder, true);
    } else {
        m_borderStyles[index] = quorsdk::kSym_none;
        m_border.setPlain(edge, 0);
    }
}

bool Container::isVirtualPanelEnabled() const
{
    return isSymbolValue(getProperty(quorsdk::kSym_virtual_panel, PropertyValue()), quorsdk::kSym_enabled);
}

bool Container::hasFixedLayoutAncestor() const
{
    using namespace quorsdk;
    for (const Container *c = this; c; c = c->m_parent) {
        switch (c->getSymbolProperty(kSym_layout, kSym_null)) {
        case kSym_fixed:
        case kSym_overflow:
        case kSym_scale_fit:
        case kSym_page_spread:
        case kSym_facing_page: return true;
        default: break;
        }
    }
    return false;
}

bool Container::hasPositionOffsets() const
{
    const quorsdk::__PropertyList *own = m_renderProperties ? m_renderProperties->getPropertyList().get() : nullptr;
    if (!own) return false;
    for (SymbolID id : kOffsetIds)
        if (quorsdk::__PropertyList::hasLocalProperty(id, own)) return true;
    return false;
}

const RenderPropertyListPtr &Container::getUniqueRenderProperties()
{
    if (m_renderProperties && m_renderProperties.use_count() != 1) {
        RenderPropertyListPtr copy = m_renderProperties->createChild();
        if (copy) m_renderProperties = copy;
    }
    return m_renderProperties;
}

const RenderPropertyListPtr &Container::copyRenderProperties()
{
    // A node no one else holds, over a property list no one else holds (no structure, no
    // list below it), is already a copy of its own.
    if (m_renderProperties && m_renderProperties.use_count() == 1 &&
        m_renderProperties->getPropertyList().use_count() == 1)
        return m_renderProperties;
    if (m_renderProperties) {
        RenderPropertyListPtr copy = m_renderProperties->clone();
        if (copy) m_renderProperties = copy;
    }
    return m_renderProperties;
}

OwnTransform *Container::getOwnTransform()
{
    if (m_ownTransform == OwnTransform::sharedIdentity()) {
        float *matrix = new float[4]{1, 0, 0, 1};
        m_ownTransform = new OwnTransform{matrix, 0, 0};
    }
    return m_ownTransform;
}

}  // namespace quor
