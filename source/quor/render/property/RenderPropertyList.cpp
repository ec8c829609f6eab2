/*
 * Builds the style nodes of layout: a node wraps a property list of the book, links to a parent
 * node and caches what the properties resolve to, such as font, font size, line height, locale and
 * colour. Nodes and the lists made for them come from per-thread stocks. setParent links both the
 * node and its list, so that property lookups and walks over the nodes follow the same chain.
 * Changing properties drops the cached metrics, and the getters work them out again when next
 * asked, by way of checkGeneration, the compute methods and refreshFont. A process-wide generation
 * counter makes cached metrics stale without visiting the nodes.
 */
#include "render/property/RenderPropertyList.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <new>

#include <boost/make_shared.hpp>

#include "DocumentData.h"
#include "IBookContent.h"
#include "SymbolTable.h"
#include "interface/Settings.h"
#include "render/property/BlockCache.h"
#include "services/Services.h"

namespace quor {

using quorsdk::PropertyValue;
using quorsdk::SharedPtr;
using quorsdk::SymbolID;

namespace {

// Written by the render thread and the preloader.
std::atomic<int32_t> g_styleGeneration{0};

bool isSymbol(const PropertyValue &v, SymbolID symbol) { return v.isSymbol() && v.getPayload() == symbol; }

// The unit index of a number or integer type (0 none, 1 point, 2 percent, 3 em, 4 ex,
// 5 lh, 6 gridlines, 7 rem, 8 ch, 9 vw, ...); -1 for other types.
int unitOf(const PropertyValue &v) { return v.isNumeric() ? static_cast<int>(v.getType() & 0xFF) : -1; }

// Names for the unit indexes that unitOf returns, in the same order from 0, so that the switches
// below can use them; -1 and the units past kCh fall to their default cases.
enum { kNone = 0, kPoint, kPercent, kEm, kEx, kLh, kGridlines, kRem, kCh };

// Rounds halves away from zero, the same on both sides: 2.5 gives 3 and -2.5 gives -3.
double roundHalfAway(double x) { return x > 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5); }

bool isNoBorder(const PropertyValue &style)
{
    // The null symbol counts as no border just as none does, so either one sends getBorderWeight
    // on to the general border style.
    return isSymbol(style, quorsdk::kSym_none) || isSymbol(style, quorsdk::kSym_null);
}

// An ARGB word: a number (truncated) with a zero alpha made opaque; the symbol none 0;
// anything else opaque black.
uint32_t colorFromValue(const PropertyValue &v)
{
    if (isSymbol(v, quorsdk::kSym_none)) return 0;
    uint32_t word = 0xFF000000u;
    if (v.isIntegerKind())
        word = static_cast<uint32_t>(v.getPayload());
    else if (v.isFloatKind())
        word = static_cast<uint32_t>(v.getInt());
    else
        return word;
    // A number can therefore not ask for full transparency: 0x112233 becomes 0xFF112233 and 0
    // becomes opaque black. The symbol none is the way to get 0.
    if ((word >> 24) == 0) word |= 0xFF000000u;
    return word;
}

// A node and its count in one block of the cache; empty when memory is short.
RenderPropertyListPtr makeNode(const SharedPtr<quorsdk::__PropertyList> &list, const StyleContext *context)
{
    try {
        // One allocation of one object, so CachedAllocator serves it from the block cache, and the
        // block returns there with the last reference.
        return boost::allocate_shared<__RenderPropertyList>(CachedAllocator<__RenderPropertyList>(), list, context);
    } catch (const std::bad_alloc &) {
        // Memory shortage becomes an empty pointer here, so callers test the result instead of
        // catching.
        return RenderPropertyListPtr();
    }
}

// The property lists that nodes make are made and dropped with every container: when its
// last holder lets go, such a list goes back emptied (no entries, no parent, no owner) to a
// per-thread stock, and the next list made on the thread takes it with the block of its
// entries. A stocked list is poisoned under the address sanitizer.
class ListStock {
public:
    // A new empty list of the book; throws bad_alloc.
    static SharedPtr<quorsdk::__PropertyList> make(quorsdk::IDigitalBook *owner)
    {
        // A stocked item was emptied by Recycle before it was given back, so the owner is all that
        // has to be set again.
        Item *item = Stock::take();
        if (item)
            item->list.owner = owner;
        else
            item = new Item(owner);
        // The count in a block of the cache; should that fail, the list goes back at once.
        return boost::shared_ptr<quorsdk::__PropertyList>(&item->list, Recycle{item},
                                                          CachedAllocator<quorsdk::__PropertyList>());
    }

private:
    // A list with the link that ThreadStock threads its spares through; the link has meaning just
    // while the item is in the stock.
    struct Item {
        explicit Item(quorsdk::IDigitalBook *owner) : list(owner) {}
        quorsdk::__PropertyList list;
        Item *next = nullptr;
    };
    // Called by the stock for the items left in it when the thread ends.
    static void free(Item *item) noexcept { delete item; }
    typedef ThreadStock<Item, 16384, sizeof(Item), &ListStock::free> Stock;

    // The deleter of the shared list. It carries the item, because the shared pointer points at
    // the list inside it and the item is what must be recycled or deleted.
    struct Recycle {
        Item *item;
        void operator()(quorsdk::__PropertyList *) const noexcept
        {
            // What the list held goes now, as when it is destroyed (a parent may come back
            // here first).
            item->list.properties.clear();
            // Dropping the parent may run this same deleter for the parent's item, which then
            // enters the stock first. That does no harm, as this item is not linked in until give
            // below.
            item->list.parent.reset();
            item->list.owner = nullptr;
            // Comes last: once given, the item is poisoned and may be handed out again, so nothing
            // may touch it afterwards.
            if (!Stock::give(item)) delete item;
        }
    };
};

// A new empty property list of the book from the stock; empty when memory is short.
SharedPtr<quorsdk::__PropertyList> makeList(quorsdk::IDigitalBook *owner)
{
    try {
        return ListStock::make(owner);
    } catch (const std::bad_alloc &) {
        return SharedPtr<quorsdk::__PropertyList>();
    }
}

}  // namespace

// The acquire load pairs with the increment below: a thread that sees the new number also sees
// what was written before it was advanced.
int32_t getStyleGeneration() { return g_styleGeneration.load(std::memory_order_acquire); }
// Nodes are not told of the change; they compare their own m_generation with this counter when a
// metric is asked for.
void advanceStyleGeneration() { g_styleGeneration.fetch_add(1, std::memory_order_acq_rel); }

// Both ends belong to the range: 343 and 347 are accepted, 342 and 348 are not. The test relies on
// these symbols having consecutive ids.
bool isOrderedListStyle(SymbolID symbol) { return symbol >= 343 && symbol <= 347; }

__RenderPropertyList::__RenderPropertyList(const SharedPtr<quorsdk::__PropertyList> &list, const StyleContext *context)
    : m_propertyList(list), m_context(context), m_generation(getStyleGeneration())
{
}

__RenderPropertyList::~__RenderPropertyList()
{
    // Gives back the reference that the node holds on its font.
    setFontInstance(nullptr);
    // Releases the parents this node alone holds one by one: a deep chain would otherwise
    // unwind through one destructor per level. Each node's own list goes first, so the
    // property lists below unwind level by level too.
    m_propertyList.reset();
    RenderPropertyListPtr parent = std::move(m_parent);
    // A use count of 1 means that this pointer is the sole holder. The grandparent is moved out
    // before the parent is dropped, so the parent's destructor finds no m_parent and returns at
    // once. The loop ends at the first node someone else holds, which just loses one reference.
    while (parent && parent.use_count() == 1) {
        RenderPropertyListPtr next = std::move(parent->m_parent);
        parent = std::move(next);
    }
}

RenderPropertyListPtr __RenderPropertyList::create(quorsdk::IDigitalBook *owner)
{
    SharedPtr<quorsdk::__PropertyList> list = makeList(owner);
    if (!list) return RenderPropertyListPtr();
    // The node starts without a context; setParent takes over the parent's when it is attached.
    return makeNode(list, nullptr);
}

RenderPropertyListPtr __RenderPropertyList::makeShared(const StyleContext *context,
                                                       const SharedPtr<quorsdk::__PropertyList> &list)
{
    if (!list) return RenderPropertyListPtr();
    RenderPropertyListPtr node = makeNode(list, context);
    // Recurses up the parents of the list and makes a new node for each level: a list with two
    // ancestors gives three linked nodes. Nodes made by an earlier call for the same lists are not
    // reused.
    if (node && list->parent) node->m_parent = makeShared(context, list->parent);
    return node;
}

RenderPropertyListPtr __RenderPropertyList::makeForAttach(const StyleContext *context,
                                                          const SharedPtr<quorsdk::__PropertyList> &list)
{
    // Makes the one node and leaves its m_parent empty even if the list has a parent; linking the
    // nodes is left to setParent.
    return list ? makeNode(list, context) : RenderPropertyListPtr();
}

RenderPropertyListPtr __RenderPropertyList::clone() const
{
    // The property list's clone (same owner and parent, a copy of the entries) from the stock.
    const SharedPtr<quorsdk::__PropertyList> list = m_propertyList ? m_propertyList->clone(&makeList) : nullptr;
    // The copy starts with the current generation and no font. The parent and the dpi are carried
    // over below, while font, sizes and locale are not, so the copy works them out itself.
    RenderPropertyListPtr copy = makeNode(list, m_context);
    if (copy) {
        copy->m_parent = m_parent;
        copy->m_dpi = m_dpi;
    }
    return copy;
}

void __RenderPropertyList::setParent(const RenderPropertyListPtr &parent)
{
    // A context already set is kept; just a node without one takes the parent's.
    if (!m_context && parent) m_context = parent->m_context;
    // The list's parent is compared as well as the node's, because the two can differ, for example
    // when the list already had a parent but the node had not been linked yet.
    const quorsdk::__PropertyList *list = parent ? parent->m_propertyList.get() : nullptr;
    // Inherited values may change with the parent: the metrics and the locale follow.
    if (parent != m_parent || (m_propertyList && m_propertyList->parent.get() != list)) {
        resetMetrics();
        m_locale = nullptr;
    }
    // Assigned from the parent's own pointer: an empty temporary bound to a reference would
    // copy the parent's list in and out.
    if (m_propertyList) {
        if (parent)
            m_propertyList->parent = parent->m_propertyList;
        else
            m_propertyList->parent.reset();
    }
    // Stored after the comparison above, which needs the old parent to tell whether anything
    // changed.
    m_parent = parent;
}

quorsdk::IStringTable *__RenderPropertyList::getStringTable() const
{
    return m_propertyList ? m_propertyList->getStringTable() : nullptr;
}

PropertyValue __RenderPropertyList::getProperty(SymbolID id) const { return getProperty(id, PropertyValue()); }

PropertyValue __RenderPropertyList::getBorderWeight(SymbolID id, SymbolID styleId, const PropertyValue &defaultValue) const
{
    // Needs a node with a property list, as the list is used without a test.
    const PropertyValue none = PropertyValue::initSymbol(quorsdk::kSym_none);
    PropertyValue style = m_propertyList->getPropertyWithDefault(styleId, none);
    // A side without a style of its own falls back to the general border style. If the general
    // style is what was asked for, a second lookup would give the same answer and is skipped.
    if (styleId != quorsdk::kSym_border_style && isNoBorder(style))
        style = m_propertyList->getPropertyWithDefault(quorsdk::kSym_border_style, none);
    // Without a style there is no border, so the weight is 0 whatever the list says: a top weight
    // of 2 with the style none still gives 0.
    if (isNoBorder(style)) return PropertyValue::setNumber(0.0f, quorsdk::kUnitNone);
    return m_propertyList->getPropertyWithDefault(id, defaultValue);
}

const PropertyValue *__RenderPropertyList::settledValue(SymbolID id, const PropertyValue &defaultValue) const
{
    // A non-null result is the answer without a lookup; null means that the caller has to look the
    // property up. The pointer may be to defaultValue itself, so that must outlive the use of the
    // result.
    if (!m_propertyList) return &defaultValue;
    const SymbolID styleId = borderStyleFor(id);
    if (styleId == quorsdk::kNoSymbol) return answersDefaultFor(id) ? &defaultValue : nullptr;
    // With both styles at their default, getBorderWeight would find none twice and answer 0, so 0
    // can be given here directly.
    if (!answersDefaultFor(styleId) || !answersDefaultFor(quorsdk::kSym_border_style)) return nullptr;
    // Static, so that the pointer returned stays valid after the call.
    static const PropertyValue zero = PropertyValue::setNumber(0.0f, quorsdk::kUnitNone);
    return &zero;
}

void __RenderPropertyList::setProperty(SymbolID id, const PropertyValue &value)
{
    if (!m_propertyList) return;
    bool metricsChanged = false;
    m_propertyList->setProperty(id, value, true, &metricsChanged);
    // The list reports through the flag whether the entry matters to the metrics, so that setting
    // an unrelated property keeps the cached font.
    if (metricsChanged) resetMetrics();
}

bool __RenderPropertyList::removeProperty(SymbolID id)
{
    if (!m_propertyList || m_propertyList->properties.erase(id) == 0) return false;
    // Here the metrics go for whichever property was erased; when there was nothing to erase they
    // stay.
    resetMetrics();
    return true;
}

void __RenderPropertyList::mergeProperties(const quorsdk::__PropertyList *source)
{
    if (!m_propertyList || !source) return;
    m_propertyList->merge(source, nullptr, true);
    resetMetrics();
}

void __RenderPropertyList::rebase(const SharedPtr<quorsdk::__PropertyList> &base)
{
    if (!base) return;
    // Works on a copy, so base itself is not changed. The node's list is replaced after the merge,
    // so if memory runs out before that the node still has its old list.
    SharedPtr<quorsdk::__PropertyList> list = base->clone();
    if (!list) throw std::bad_alloc();
    if (m_propertyList) list->merge(m_propertyList.get(), nullptr, true);
    m_propertyList = list;
    resetMetrics();
    // The new list may bring another language, so the locale is looked up again when next asked
    // for.
    m_locale = nullptr;
}

namespace {

// The fill, border, padding and margin entries a table cell takes from its content.
constexpr SymbolID kBoxProperties[] = {
    quorsdk::kSym_fill_color,        quorsdk::kSym_fill_gradient,       quorsdk::kSym_fill_opacity,
    quorsdk::kSym_fill_bounds,       quorsdk::kSym_border_style_top,    quorsdk::kSym_border_style_left,
    quorsdk::kSym_border_style_right, quorsdk::kSym_border_style_bottom, quorsdk::kSym_border_weight_top,
    quorsdk::kSym_border_weight_left, quorsdk::kSym_border_weight_right, quorsdk::kSym_border_weight_bottom,
    quorsdk::kSym_border_color_top,  quorsdk::kSym_border_color_left,   quorsdk::kSym_border_color_right,
    quorsdk::kSym_border_color_bottom, quorsdk::kSym_padding_top,       quorsdk::kSym_padding_left,
    quorsdk::kSym_padding_right,     quorsdk::kSym_padding_bottom,      quorsdk::kSym_margin_top,
    quorsdk::kSym_margin_left,       quorsdk::kSym_margin_right,        quorsdk::kSym_margin_bottom,
};

// The box entries as bits over the ids from the smallest one on.
constexpr SymbolID boxBase()
{
    SymbolID base = kBoxProperties[0];
    for (SymbolID id : kBoxProperties) base = id < base ? id : base;
    return base;
}

constexpr uint64_t boxMask()
{
    uint64_t mask = 0;
    // Bit n stands for the id boxBase() + n. The 1 is widened first, as shifting a 32-bit one by
    // 32 or more is undefined.
    for (SymbolID id : kBoxProperties) mask |= uint64_t(1) << (id - boxBase());
    return mask;
}

constexpr bool boxIdsFitTheMask()
{
    for (SymbolID id : kBoxProperties)
        if (id - boxBase() >= 64) return false;
    return true;
}
// Adding an id to the table that lies 64 or more above the smallest one stops the build here,
// before it could shift out of the mask.
static_assert(boxIdsFitTheMask(), "box property ids span more than 64 symbols");

bool isBoxProperty(SymbolID id)
{
    // The subtraction is unsigned, so one comparison covers both ends: an id just below the base
    // wraps to 0xFFFFFFFF and fails the test against 64.
    const uint32_t offset = static_cast<uint32_t>(id) - static_cast<uint32_t>(boxBase());
    return offset < 64 && ((boxMask() >> offset) & 1) != 0;
}

}  // namespace

bool __RenderPropertyList::holdsBoxProperties() const
{
    if (!m_propertyList) return false;
    // Walks the own entries: lists are small and most hold no box entry.
    for (const auto &entry : m_propertyList->properties)
        if (isBoxProperty(entry.first)) return true;
    return false;
}

void __RenderPropertyList::moveBoxProperties(const RenderPropertyListPtr &from)
{
    using namespace quorsdk;
    // Moving from the node itself is refused, since the loop would set its entries and then erase
    // them.
    if (!from || !from->m_propertyList || from.get() == this) return;
    quorsdk::__PropertyList::PropertyMap &source = from->m_propertyList->properties;
    for (SymbolID id : kBoxProperties) {
        auto it = source.find(id);
        if (it == source.end()) continue;
        // Goes through setProperty rather than straight into the map, so that this node's metrics
        // are dropped if the entry affects them. Box entries that the source lacks leave this
        // node's own as they are.
        setProperty(id, it->second);
        source.erase(it);
    }
}

uint32_t __RenderPropertyList::getColor(SymbolID id, const PropertyValue &defaultValue) const
{
    return colorFromValue(getProperty(id, defaultValue));
}

namespace {

// The shadow read through a lookup of its four properties.
template <class Lookup>
bool readShadowWith(const __RenderPropertyList &node, Lookup lookup, Shadow &out, float reference)
{
    // With no colour given the shadow is a see-through black, with alpha 0x55 of 0xFF.
    out.color = colorFromValue(lookup(quorsdk::kSym_color, PropertyValue::setInteger(0x55000000, quorsdk::kUnitNone)));
    // Just the symbol none gives a zero alpha here, as colorFromValue makes numbers opaque. The
    // offsets and the blur in out are not written in this case.
    if ((out.color >> 24) == 0) return false;
    ContainerServices &containers = *services().containers;
    PropertyValue zero = PropertyValue::setInteger(0, quorsdk::kUnitNone);
    out.horizontalOffset = containers.resolveLength(node, lookup(quorsdk::kSym_horizontal_offset, zero), reference);
    out.verticalOffset = containers.resolveLength(node, lookup(quorsdk::kSym_vertical_offset, zero), reference);
    out.blur = containers.resolveLength(
        node, lookup(quorsdk::kSym_blur, PropertyValue::setNumber(0.5f, quorsdk::kUnitNone)), reference);
    // A shadow with no offset and no blur counts as none, though out has been filled in.
    return out.horizontalOffset != 0 || out.verticalOffset != 0 || out.blur != 0;
}

}  // namespace

bool __RenderPropertyList::getShadow(Shadow &out) const
{
    return readShadowWith(
        *this, [this](SymbolID id, const PropertyValue &defaultValue) { return getProperty(id, defaultValue); }, out,
        0.0f);
}

bool __RenderPropertyList::readShadow(const __RenderPropertyList &node, const quorsdk::__PropertyList &shadow,
                                      Shadow &out, float reference)
{
    // The values come from the separate shadow list, while the node serves to resolve their
    // lengths.
    return readShadowWith(
        node,
        [&shadow](SymbolID id, const PropertyValue &defaultValue) {
            return shadow.getPropertyWithDefault(id, defaultValue);
        },
        out, reference);
}

std::shared_ptr<IColorTheme> __RenderPropertyList::getColorTheme() const
{
    // The nearest theme up the chain wins. If no node has one, the walk ends at the root, and it
    // is the root's context, not this node's, whose settings are asked before falling back to
    // theme 0.
    const __RenderPropertyList *node = this;
    while (!node->m_colorTheme && node->m_parent) node = node->m_parent.get();
    if (node->m_colorTheme) return node->m_colorTheme;
    const Settings *settings = node->m_context ? node->m_context->getStyleSettings() : nullptr;
    std::shared_ptr<IColorTheme> theme;
    if (settings && settings->getColorTheme(theme) && theme) return theme;
    return services().graphics->createColorTheme(0);
}

uint32_t &__RenderPropertyList::getColor(uint32_t &out) const
{
    // A colour recorded on this node comes first; otherwise the nearest ancestor's is used.
    if (m_hasColor) return out = m_color;
    return getInheritedColor(out);
}

uint32_t &__RenderPropertyList::getInheritedColor(uint32_t &out) const
{
    // The search begins at the parent and skips this node's own colour. When nothing is found,
    // node has become the root, so the theme asked is the one seen from there.
    const __RenderPropertyList *node = this;
    for (; node->m_parent; node = node->m_parent.get())
        if (node->m_parent->m_hasColor) return out = node->m_parent->m_color;
    return node->getColorTheme()->getBackgroundColor(out);
}

uint32_t __RenderPropertyList::recordBackgroundColor()
{
    PropertyValue fill = getProperty(quorsdk::kSym_fill_color, PropertyValue());
    std::shared_ptr<IColorTheme> theme = getColorTheme();
    uint32_t word = 0;
    if (isSymbol(fill, quorsdk::kSym_none)) {
        word = 0;
    } else if (fill.isIntegerKind() || fill.isFloatKind()) {
        uint32_t inherited = 0;
        // The fill is adjusted against the ancestors' colour, not against one recorded here
        // before, so recording twice does not build on the first result.
        theme->adjustBackgroundColor(colorFromValue(fill), getInheritedColor(inherited), word);
    } else {
        theme->getBackgroundColor(word);
    }
    // Kept on the node, so that descendants can find it through getInheritedColor.
    setColor(word);
    return word;
}

// ---- metrics

void __RenderPropertyList::setFontInstance(FontInstance *instance)
{
    // The new reference is taken before the old one is released: if both are the same font and
    // this node is its last holder, the other order would destroy it.
    if (instance) instance->addRef();
    if (m_fontInstance) m_fontInstance->release();
    m_fontInstance = instance;
}

void __RenderPropertyList::checkGeneration()
{
    // m_generation is left alone here; refreshFont updates it once a font of the current
    // generation has been asked for. Until then each check finds the node stale again.
    int32_t current = getStyleGeneration();
    if (m_generation != current) {
        // What the font decides is stale.
        m_fontSize = m_lineHeight = m_exSize = -1.0;
        m_fontRefreshPending = true;
    } else if (!m_fontInstance) {
        m_fontRefreshPending = true;
    }
}

void __RenderPropertyList::resetMetrics()
{
    setFontInstance(nullptr);
    // -1 marks a value as not known; the getters accept just values above 0.
    m_fontSize = m_lineHeight = m_exSize = -1.0;
    m_fontRefreshPending = false;
}

void __RenderPropertyList::refreshFont()
{
    int32_t current = getStyleGeneration();
    if (m_fontInstance && m_generation == current) return;
    // The old font is released first, so the service sees a node without one. It must not ask this
    // node for getFontSize then, which would lead back here; computeScaledFontSize needs no font
    // of this node.
    setFontInstance(nullptr);
    m_fontInstance = services().fonts->getFontInstance(*this);  // comes with our reference
    m_fontSize = m_fontInstance ? m_fontInstance->getFontSize() : -1.0;
    m_generation = current;
}

FontInstance *__RenderPropertyList::getFontInstance()
{
    checkGeneration();
    if (m_fontRefreshPending) computeFontSize();
    // The node keeps the reference, so a caller that holds the font beyond the next metrics change
    // must add its own. The result is null if the service gave no font.
    return m_fontInstance;
}

const LanguageOptions *__RenderPropertyList::getLocale()
{
    checkGeneration();
    if (m_locale) return m_locale;
    PropertyValue language = getProperty(quorsdk::kSym_language);
    const char *name = language.isString() ? language.getCString(getStringTable()) : nullptr;
    // English stands in when the language is unset, is not a string or has no text.
    m_locale = services().fonts->findLanguage(name ? name : "en");
    return m_locale;
}

int32_t __RenderPropertyList::getDpi()
{
    // 0 means not known yet. Without settings the answer is 72, at which a point is one pixel.
    if (m_dpi == 0) {
        const Settings *settings = m_context ? m_context->getStyleSettings() : nullptr;
        m_dpi = settings ? settings->getDpi() : 72;
    }
    return m_dpi;
}

void __RenderPropertyList::setDpi(int32_t dpi)
{
    // Compared before the new value is stored. The advance makes metrics stale beyond this node,
    // since sizes taken from it elsewhere depend on its dpi.
    if (dpi != m_dpi) advanceStyleGeneration();
    m_dpi = dpi;
}

double __RenderPropertyList::computeFontScale() const
{
    PropertyValue one = PropertyValue::setInteger(1, quorsdk::kUnitNone);
    double scale = getProperty(quorsdk::kSym_font_scale, one).getFloat();
    PropertyValue withImage = getProperty(quorsdk::kSym_scale_with_image);
    // An explicit scale_with_image that is not true cancels the image's scale: with a font scale
    // of 1 and a parent image scale of 0.5 the result is 2. An unset one leaves the scale alone,
    // and a parent scale of 0 or less is not divided by.
    if (!withImage.isUnset() && !withImage.isTrue()) {
        double parentScale = getProperty(quorsdk::kSym_PRIVATE_parent_image_scale, one).getFloat();
        if (parentScale > 0) scale /= parentScale;
    }
    return scale;
}

double __RenderPropertyList::computeScaledFontSize()
{
    PropertyValue size = getProperty(quorsdk::kSym_font_size);
    // Tells a size set on this node from an inherited one, which decides how percent and em are
    // taken below.
    bool own = m_propertyList && m_propertyList->hasProperty(quorsdk::kSym_font_size, false);
    double v = size.isNumeric() ? size.getFloat() : 0.0;
    double base = v;
    switch (unitOf(size)) {
    case kPoint:
        // At 144 dpi a size of 12 points gives 24.
        base = getDpi() / 72.0f * v;
        break;
    case kPercent:
    case kEm: {
        double factor = unitOf(size) == kPercent ? v / 100.0 : v;
        if (!m_parent)
            base = factor;
        else
            base = own ? factor * m_parent->getFontSize() : m_parent->getFontSize();
        break;
    }
    case kRem:
        base = v * (m_parent ? m_parent->getRootFontSize() : 12.0);
        break;
    default:
        break;
    }
    return base * computeFontScale();
}

double __RenderPropertyList::computeFontSize()
{
    // While a refresh is pending the size is the one the font reports, or -1 without a font;
    // otherwise it is worked out from the properties.
    if (m_fontRefreshPending) {
        refreshFont();
        m_fontSize = m_fontInstance ? m_fontInstance->getFontSize() : -1.0;
        m_fontRefreshPending = false;
    } else {
        double scale = getProperty(quorsdk::kSym_font_scale, PropertyValue::setInteger(1, quorsdk::kUnitNone)).getFloat();
        m_fontSize = scale * computeScaledFontSize();
    }
    return m_fontSize;
}

float __RenderPropertyList::getFontSize()
{
    checkGeneration();
    if (m_fontSize > 0) return static_cast<float>(m_fontSize);
    return static_cast<float>(computeFontSize());
}

float __RenderPropertyList::getRootFontSize()
{
    checkGeneration();
    if (m_rootFontSize > 0) return static_cast<float>(m_rootFontSize);
    double size = 12.0;
    const Settings *settings = m_context ? m_context->getStyleSettings() : nullptr;
    double fromSettings = 0;
    // A size of 0 or less from the settings is ignored and 12 stays.
    if (settings && settings->getFontSize(kSettingsPixels, fromSettings) && fromSettings > 0) size = fromSettings;
    m_rootFontSize = size;
    return static_cast<float>(size);
}

float __RenderPropertyList::getReferenceWidth()
{
    // Written as a negated test so that a NaN is computed anew too. A root size of 12 gives
    // 143.16.
    if (!(m_referenceWidth > 0)) m_referenceWidth = getRootFontSize() * 11.93;
    return static_cast<float>(m_referenceWidth);
}

float __RenderPropertyList::getLineHeight()
{
    checkGeneration();
    if (m_lineHeight > 0) return static_cast<float>(m_lineHeight);
    return static_cast<float>(computeLineHeight());
}

double __RenderPropertyList::fontSizeForLineHeight()
{
    return m_fontSize > 0 ? m_fontSize : computeFontSize();
}

double __RenderPropertyList::computeLineHeight()
{
    using namespace quorsdk;
    PropertyValue v = getProperty(kSym_line_height);
    bool own = m_propertyList && m_propertyList->hasProperty(kSym_line_height, false);
    // Must come before the font size is read: it replaces a stale font and sets m_fontSize, and
    // the default case below reads the font's ascent.
    refreshFont();
    // Applies to an inherited line height, unless line_height_fit turns it off; it raises the
    // lowest height allowed from the font size to 1.2 times that.
    bool fit = !own && getProperty(kSym_line_height_fit, PropertyValue::makeTrue()).isTrue();
    double f = fontSizeForLineHeight();
    double number = v.isNumeric() ? v.getFloat() : 0.0;
    double height = 0;
    if (v.isSymbol()) {
        height = f * 1.3;
        if (v.getPayload() == kSym_auto) m_lineHeightIsAuto = true;
    } else {
        switch (unitOf(v)) {
        case kNone:
            height = number;
            break;
        case kPoint:
            height = number / 72.0 * getDpi();
            break;
        case kPercent:
            // An inherited percentage takes the parent's finished height: 150 percent on a parent
            // with font size 20 gives 30, and a child with font size 10 gets 30 as well, not 15.
            height = own || !m_parent ? f * number / 100.0 : m_parent->getLineHeight();
            break;
        case kEm:
        case kCh:
            height = f * number;
            break;
        case kEx:
            height = getExSize(true) * number;
            break;
        case kLh:
            height = computeLhUnit(static_cast<float>(number));
            break;
        case kRem:
            height = getRootFontSize() * number;
            break;
        default:
            // Also reached when the line height is unset, as unitOf then gives -1. The height
            // comes from the font itself, so the larger minimum is switched off.
            height = m_fontInstance ? m_fontInstance->getAscent() - m_fontInstance->getBaselineShift() : f;
            fit = false;
            break;
        }
    }
    // With a font size of 16 and a height of 10, the minimum is 19.2 and the result 19 when fit is
    // on, or 16 when it is off.
    double floor = fit ? 1.2 * f : f;
    // The small addition lifts values that arithmetic left just under a half: 20.49995 gives 21
    // instead of 20.
    m_lineHeight = roundHalfAway(std::max(height, floor) + 0.0001);
    return m_lineHeight;
}

double __RenderPropertyList::computeLhUnit(float count)
{
    double f = fontSizeForLineHeight();
    double result = count * f;
    SharedPtr<quorsdk::__PropertyList> style = m_context ? m_context->getDefaultStyle() : SharedPtr<quorsdk::__PropertyList>();
    if (style) {
        PropertyValue d = style->getProperty(quorsdk::kSym_line_height);
        // One lh is the default style's line height times the font size, with 1.3 if that height
        // is not a number: 2 lh at size 10 give 26. Without a default style the factor is 1 and
        // they give 20.
        float factor = d.isNumeric() ? d.getFloat() : 1.3f;
        result = factor * count * f;
    }
    return roundHalfAway(result + 0.0001);
}

float __RenderPropertyList::getExSize(bool allowRefresh)
{
    if (m_exSize > 0) return static_cast<float>(m_exSize);
    // With allowRefresh false no font is fetched, and without one the stored value comes back,
    // which is -1 after resetMetrics.
    if (!m_fontInstance && allowRefresh) refreshFont();
    if (m_fontInstance) m_exSize = m_fontInstance->getXHeight();
    return static_cast<float>(m_exSize);
}

float __RenderPropertyList::computeChSize(bool allowRefresh)
{
    if (!m_fontInstance && allowRefresh) refreshFont();
    // Read from the font at every call, unlike the ex size, so a width stored for an earlier font
    // is not returned while a font is present.
    if (m_fontInstance) m_chSize = m_fontInstance->getZeroWidth();
    return static_cast<float>(m_chSize);
}

bool __RenderPropertyList::sameFont(__RenderPropertyList &a, __RenderPropertyList &b)
{
    a.refreshFont();
    b.refreshFont();
    // Two nodes that both lack a font do not count as having the same one.
    return a.m_fontInstance && b.m_fontInstance && a.m_fontInstance->equals(*b.m_fontInstance);
}

void __RenderPropertyList::initMetrics(FontInstance *instance, double lineHeight, bool lineHeightIsAuto)
{
    // Marks the metrics as current, so that checkGeneration does not discard the values set below.
    // The node adds its own reference to the font and the caller keeps his.
    m_generation = getStyleGeneration();
    setFontInstance(instance);
    m_fontRefreshPending = false;
    m_fontSize = instance ? instance->getFontSize() : -1.0;
    m_exSize = instance ? instance->getXHeight() : -1.0;
    m_lineHeight = lineHeight;
    m_lineHeightIsAuto = lineHeightIsAuto;
}

void __RenderPropertyList::assignMetrics(const __RenderPropertyList &other)
{
    if (&other == this) return;
    setFontInstance(other.m_fontInstance);
    m_fontSize = other.m_fontSize;
    m_lineHeight = other.m_lineHeight;
    m_exSize = other.m_exSize;
    // The other node's generation is taken, not the current one, so stale metrics stay
    // recognisable as stale in the copy. The auto flag and the pending refresh stay this node's
    // own, unlike in copyMetrics.
    m_generation = other.m_generation;
}

void __RenderPropertyList::copyMetrics(const __RenderPropertyList &other)
{
    if (&other == this) return;
    m_fontSize = other.m_fontSize;
    m_lineHeight = other.m_lineHeight;
    m_exSize = other.m_exSize;
    m_generation = other.m_generation;
    m_lineHeightIsAuto = other.m_lineHeightIsAuto;
    // A refresh that the other node still owes is owed by this one too.
    m_fontRefreshPending = other.m_fontRefreshPending;
    setFontInstance(other.m_fontInstance);
}

quorsdk::SharedPtr<quorsdk::__PropertyList> getBookDefaultStyle(quorsdk::IBookContent *content)
{
    quorsdk::SharedPtr<quorsdk::__PropertyList> style;
    quorsdk::SharedPtr<quorsdk::IDocumentData> data;
    // A status of 0 means success. The steps stop at the first failure, and the reset clears
    // whatever a failed getProperties may have left in style.
    if (!content || content->getDocumentData(data) != 0 || !data || data->getProperties(style) != 0) style.reset();
    return style;
}

quorsdk::SharedPtr<quorsdk::__PropertyList> getBookDefaultStyle(quorsdk::IDigitalBook *book)
{
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    if (!book || book->getBookContent(content) != 0) return quorsdk::SharedPtr<quorsdk::__PropertyList>();
    // The local content keeps the object alive for the length of this call.
    return getBookDefaultStyle(content.get());
}

}  // namespace quor
