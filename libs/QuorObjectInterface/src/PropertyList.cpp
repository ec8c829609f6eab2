/*
 * Keeps typed property values by symbol id and finds them through a chain of parent lists. A
 * look-up climbs from a list to its parents while the id may be inherited, and follows values that
 * refer to another property. Writes go through setProperty, which spreads shorthands over their
 * sides and scales relative font sizes; merge builds on it to copy whole lists, also between books
 * with different string tables. One default list is shared by the process behind a mutex and has
 * to be set before it can be applied or cloned. The dump at the end prints a list with its parents
 * and nested values.
 */
#include "PropertyList.h"

#include <cstdarg>
#include <cstring>
#include <mutex>

#include <boost/make_shared.hpp>

#include "IBookContent.h"
#include "IDigitalBook.h"
#include "SDKLog.h"
#include "StringTable.h"
#include "SymbolTable.h"

namespace quorsdk {

namespace {

// The global default list; written only at SDK start and end.
std::mutex g_defaultsMutex;
// Null until setDefaultProperties runs and again after releaseDefaultProperties. Users copy the
// pointer under the mutex and then read the list without it, which works because the functions
// here do not change a list once it is stored.
SharedPtr<__PropertyList> g_defaults;

// An id that stands for four separate properties. setProperty writes the sides and does not store
// the shorthand id itself.
struct Shorthand {
    SymbolID id;
    SymbolID sides[4];
};

constexpr Shorthand kShorthands[] = {
    {kSym_margin, {kSym_margin_top, kSym_margin_bottom, kSym_margin_left, kSym_margin_right}},
    {kSym_padding, {kSym_padding_top, kSym_padding_bottom, kSym_padding_left, kSym_padding_right}},
    {kSym_border_color,
     {kSym_border_color_top, kSym_border_color_bottom, kSym_border_color_left, kSym_border_color_right}},
    {kSym_border_style,
     {kSym_border_style_top, kSym_border_style_bottom, kSym_border_style_left, kSym_border_style_right}},
    {kSym_border_weight,
     {kSym_border_weight_top, kSym_border_weight_bottom, kSym_border_weight_left, kSym_border_weight_right}},
    {kSym_border_radius,
     {kSym_border_radius_top_left, kSym_border_radius_top_right, kSym_border_radius_bottom_left,
      kSym_border_radius_bottom_right}},
};

// findShorthand returns rows by fixed index, so moving, adding or removing a row must break the
// build until its switch is changed to match.
static_assert(kShorthands[0].id == kSym_margin && kShorthands[1].id == kSym_padding &&
                  kShorthands[2].id == kSym_border_color && kShorthands[3].id == kSym_border_style &&
                  kShorthands[4].id == kSym_border_weight && kShorthands[5].id == kSym_border_radius &&
                  sizeof kShorthands / sizeof kShorthands[0] == 6,
              "findShorthand's cases follow the table");

// Null means the id is an ordinary property, so callers also use the result as a yes or no test.
const Shorthand *findShorthand(SymbolID id)
{
    // Most ids are none of them: a switch answers those at once.
    switch (id) {
    case kSym_margin: return &kShorthands[0];
    case kSym_padding: return &kShorthands[1];
    case kSym_border_color: return &kShorthands[2];
    case kSym_border_style: return &kShorthands[3];
    case kSym_border_weight: return &kShorthands[4];
    case kSym_border_radius: return &kShorthands[5];
    default: return nullptr;
    }
}

// Tells setProperty which ids to report as a change of metrics. The font size is not listed
// because setProperty reports it before it gets here.
bool changesMetrics(SymbolID id)
{
    switch (id) {
    case kSym_font_family:
    case kSym_font_style:
    case kSym_font_weight:
    case kSym_font_stretch:
    case kSym_font_scale:
    case kSym_line_height:
    case kSym_baseline_style:
        return true;
    default:
        return false;
    }
}

// Nested lists (and parents) deeper than this are not dumped: a list that holds itself
// would never end.
constexpr int kMaxDumpNesting = 32;

// dumpEntry picks a name by type - kFloatPoint, so the twelve names must follow the order of the
// types from kFloatPoint to kFloatVMax.
const char *const kUnitNames[] = {" point", " percent", " em",  " ex", " lh", " gridlines",
                                  " rem",   " ch",      " vw",  " vh", " vmin", " vmax"};

// The attribute lets the compiler check the arguments against the format, which is the second
// parameter.
void print(FILE *file, const char *format, ...) __attribute__((format(printf, 2, 3)));
void print(FILE *file, const char *format, ...)
{
    // A null file makes the whole dump silent, so the dump functions need no test of their own.
    if (!file) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(file, format, args);
    va_end(args);
    std::fprintf(file, "\n");
}

// Room for the entries of the source that the target lacks (both are sorted by id), so
// that a merge grows the block once.
void reserveForMerge(__PropertyList::PropertyMap &target, const __PropertyList::PropertyMap &source)
{
    std::size_t added = 0;
    __PropertyList::PropertyMap::const_iterator own = target.begin();
    // Both maps are walked once, side by side. With target ids 3 and 7 and source ids 3, 5 and 9,
    // 3 is found, 5 and 9 are counted, and room is made for four entries.
    for (const auto &entry : source) {
        while (own != target.end() && own->first < entry.first) ++own;
        if (own == target.end() || own->first != entry.first) ++added;
    }
    // The count is an estimate: entries that merge skips are included, and a shorthand counts as
    // one though it fills four sides. Inserting still grows the map when needed.
    if (target.size() + added > target.capacity()) target.reserve(target.size() + added);
}

// True when setting the entries one by one into an empty list stores each as it is: no
// names (skipped) and no shorthands (stored under their sides).
bool isPlainCopy(const __PropertyList::PropertyMap &entries)
{
    // The font size needs no test here, because setFontSize stores it unchanged in a list that has
    // no size yet.
    for (const auto &entry : entries)
        if (isNameProperty(entry.first) || findShorthand(entry.first)) return false;
    return true;
}

bool anyLocalProperties(const __PropertyList *list)
{
    // The step limit ends the walk even if the parents form a ring.
    for (int steps = 0; list && steps < 100000; list = list->parent.get(), ++steps)
        if (!list->properties.empty()) return true;
    return false;
}

}  // namespace

// ---- creation

__PropertyList::__PropertyList(IDigitalBook *owner) : owner(owner) {}

__PropertyList::~__PropertyList() {}

// Running out of memory gives a null pointer instead of an exception, so every caller has to test
// the result. The owner may be null for a list outside any book.
SharedPtr<__PropertyList> __PropertyList::create(IDigitalBook *owner)
{
    // The list and its count in one block.
    try {
        return boost::allocate_shared<__PropertyList>(Allocator<__PropertyList>(), owner);
    } catch (const std::bad_alloc &) {
        return SharedPtr<__PropertyList>();
    }
}

SharedPtr<__PropertyList> __PropertyList::clone() const { return clone(&create); }

// The make function decides how the new list is allocated; the public clone passes create.
SharedPtr<__PropertyList> __PropertyList::clone(SharedPtr<__PropertyList> (*make)(IDigitalBook *owner)) const
{
    SharedPtr<__PropertyList> copy = make(owner);
    if (!copy) return copy;
    try {
        copy->properties = properties;
    } catch (const std::bad_alloc &) {
        // The unfinished copy is freed with its only pointer, so the caller gets a complete list
        // or null.
        return SharedPtr<__PropertyList>();
    }
    // The parent is shared, not cloned: a later change to it shows through both lists.
    copy->parent = parent;
    return copy;
}

// String values have to be read with the table they were made in, so this choice must agree with
// the owner of the list.
IStringTable *__PropertyList::getStringTable() const
{
    if (owner) return owner->getStringTable();
    return SymbolTable::getStringTable();
}

// ---- lookup

PropertyValue __PropertyList::getProperty(SymbolID id, bool *fromParent) const
{
    return lookup(id, PropertyValue(), fromParent, 0);
}

// The given default comes back for a missing id and also for a reference that cannot be resolved
// or has the wrong type.
PropertyValue __PropertyList::getPropertyWithDefault(SymbolID id, const PropertyValue &defaultValue) const
{
    return lookup(id, defaultValue, nullptr, 0);
}

PropertyValue __PropertyList::lookup(SymbolID id, const PropertyValue &defaultValue, bool *fromParent,
                                     int depth) const
{
    // Cleared first so that every return below leaves a defined answer.
    if (fromParent) *fromParent = false;
    const __PropertyList *list = this;
    int inheritable = -1;  // asked of the symbol table at the first miss
    for (bool here = true;; here = false) {
        PropertyMap::const_iterator it = list->properties.find(id);
        if (it == list->properties.end()) {
            if (!list->parent) return defaultValue;
            if (inheritable < 0) inheritable = SymbolTable::isInheritable(id) ? 1 : 0;
            if (!inheritable) return defaultValue;
            // Set when this list itself has no entry and the search moves up, even if no ancestor
            // turns out to have one. An own entry of kSym_inherit leaves it false.
            if (here && fromParent) *fromParent = true;
            list = list->parent.get();
            continue;
        }
        const PropertyValue &value = it->second;
        // An explicit inherit climbs one list without asking whether the id is inheritable. If the
        // parent then has no entry, the test above applies again and may end the search.
        if (value.getType() == kSymbol && value.getPayload() == kSym_inherit) {
            if (!list->parent) return defaultValue;
            list = list->parent.get();
            continue;
        }
        // The reference is resolved from the list that holds it, not from the one first asked. If
        // a parent refers to X and has X as 3 while the child sets X to 5, the child's look-up
        // gives 3.
        if (value.isPropertyReference()) return list->resolveReference(value, defaultValue, depth);
        return value;
    }
}

// Looks up the property a reference points to and accepts it only if its type is the one the
// reference asks for.
PropertyValue __PropertyList::resolveReference(const PropertyValue &reference, const PropertyValue &defaultValue,
                                               int depth) const
{
    SymbolID target = reference.getPayload();
    if (target == 0) return defaultValue;
    // Each reference followed adds one to the depth, so two properties that refer to each other
    // end here with the default instead of recursing without end.
    if (depth >= kMaxPropertyReferenceDepth) {
        sdkLog(0, __FILE__, __LINE__, "%s:Property reference chain too deep at symbol %d. using the default!\r",
               kLogWarn, target);
        return defaultValue;
    }
    PropertyValue result = lookup(target, defaultValue, nullptr, depth + 1);
    if (result.isUnset()) return defaultValue;
    bool matches = false;
    // A number reference whose target holds a symbol gives the default, as does a reference type
    // without a case. If the target was missing, result already is the default and both outcomes
    // are the same.
    switch (reference.getType()) {
    case kParamSymbol: matches = result.isSymbol(); break;
    case kParamString: matches = result.isString(); break;
    case kParamNumber: matches = result.isNumeric(); break;
    case kParamVector: matches = result.isPropertyVector(); break;
    case kParamPropertyList: matches = result.isPropertyList(); break;
    default: break;
    }
    return matches ? result : defaultValue;
}

bool __PropertyList::hasProperty(SymbolID id, bool searchParents) const
{
    // Only the presence of an entry counts, whatever its value: one that says inherit is a hit
    // here, while lookup would go on to the parent.
    if (properties.find(id) != properties.end()) return true;
    if (!searchParents) return false;
    for (const __PropertyList *list = this; list->parent && SymbolTable::isInheritable(id);) {
        list = list->parent.get();
        if (list->properties.find(id) != list->properties.end()) return true;
    }
    return false;
}

// Unlike hasProperty this ignores the inheritance flag and searches every ancestor.
bool __PropertyList::hasPropertyInChain(SymbolID id) const
{
    for (const __PropertyList *list = this; list; list = list->parent.get())
        if (list->properties.find(id) != list->properties.end()) return true;
    return false;
}

bool __PropertyList::hasLocalProperty(SymbolID id, const __PropertyList *list)
{
    return list && list->properties.find(id) != list->properties.end();
}

// ---- setting

void __PropertyList::setProperty(SymbolID id, const PropertyValue &value, bool absolute, bool *metricsChanged)
{
    // The sides are overwritten even if they were set before, so order matters: margin after
    // margin_top replaces the top, while margin_top after margin changes only the top.
    if (const Shorthand *shorthand = findShorthand(id)) {
        // A copy: the value may be an entry of this list, which moves when the block grows.
        const PropertyValue copy(value);
        for (SymbolID side : shorthand->sides) properties.insert_or_assign(side, copy);
        return;
    }
    if (id == kSym_font_size) {
        setFontSize(value, absolute);
        if (metricsChanged) *metricsChanged = true;
        return;
    }
    // The flag is only ever raised, so one flag can collect the answer over several calls; the
    // caller must start it at false.
    if (metricsChanged && changesMetrics(id)) *metricsChanged = true;
    properties.insert_or_assign(id, value);
}

// A relative (em) size multiplies the list's own numeric size and keeps its unit: none or
// em, points for every other unit.
void __PropertyList::setFontSize(const PropertyValue &value, bool absolute)
{
    // Only this list's own size counts as the base; a size in a parent is not consulted.
    PropertyMap::iterator old = properties.find(kSym_font_size);
    if (absolute || old == properties.end() || !value.isEmUnit() || !old->second.isNumeric()) {
        properties.insert_or_assign(kSym_font_size, value);
        return;
    }
    // An own size of 12 points and a value of 1.5 em give 18 points; an own size of 2 em gives 3
    // em.
    double product = static_cast<double>(old->second.getFloat()) * static_cast<double>(value.getFloat());
    int unit = kUnitPoint;
    if (old->second.getType() == kFloat) unit = kUnitNone;
    if (old->second.isEmUnit()) unit = kUnitEm;
    old->second = PropertyValue::fromDouble(product, unit);
}

// ---- merging

void __PropertyList::merge(const __PropertyList *source, const __PropertyList *filter, bool absolute)
{
    // A null source is allowed; applyDefaultProperties relies on this when no defaults are set.
    if (!source || source->properties.empty()) return;
    // An empty list taking a list of its book with no names or shorthands: a copy of
    // the entries, which is what setting them one by one would build.
    if (properties.empty() && source != this && !filter && source->owner == owner && isPlainCopy(source->properties)) {
        // The same owner is required for this shortcut because strings from another book must be
        // rewritten for this list's string table.
        properties = source->properties;
        return;
    }
    // Merging a list into itself walks a copy: setting may move the entries.
    PropertyMap selfCopy;
    if (source == this) selfCopy = source->properties;
    const PropertyMap &entries = source == this ? selfCopy : source->properties;
    reserveForMerge(properties, entries);
    bool sameBook = source->owner == owner;
    IStringTable *sourceStrings = sameBook ? nullptr : source->getStringTable();
    IStringTable *targetStrings = sameBook ? nullptr : getStringTable();
    for (const auto &entry : entries) {
        SymbolID id = entry.first;
        if (isNameProperty(id)) continue;
        // Entries the filter already holds are left out. applyStyle passes the list itself, so its
        // own values win over the style's.
        if (filter && filter->properties.count(id)) continue;
        if (!sameBook && entry.second.isString()) {
            // A string value is tied to its table, so the text is fetched from the source's table
            // and made anew in the target's.
            const char *text = entry.second.getCString(sourceStrings);
            setProperty(id, PropertyValue::makeString(targetStrings, text, -1), absolute, nullptr);
        } else {
            // If absolute is false, a source font size of 1.5 em scales a size of 10 points here
            // to 15.
            setProperty(id, entry.second, absolute, nullptr);
        }
    }
}

// Fills gaps in this list from a style of its book. Style id 0, a list without a book, missing
// content or a failed style look-up leave the list unchanged.
void __PropertyList::applyStyle(SymbolID styleId)
{
    if (styleId == 0 || !owner) return;
    SharedPtr<IBookContent> content;
    owner->getBookContent(content);
    if (!content) return;
    SharedPtr<__PropertyList> style;
    if (content->getStyle(style, styleId) != 0 || !style) return;
    merge(style.get(), this, true);
}

// ---- the global default list

void __PropertyList::setDefaultProperties(const SharedPtr<__PropertyList> &list)
{
    // The shared list is a copy without an owner, built before the lock is taken, so later changes
    // to the caller's list cannot reach it. If create fails, the stored defaults become null.
    SharedPtr<__PropertyList> defaults = create(nullptr);
    if (defaults) defaults->merge(list.get(), nullptr, true);
    std::lock_guard<std::mutex> lock(g_defaultsMutex);
    g_defaults = defaults;
}

bool __PropertyList::applyDefaultProperties(const SharedPtr<__PropertyList> &list)
{
    SharedPtr<__PropertyList> defaults;
    {
        std::lock_guard<std::mutex> lock(g_defaultsMutex);
        defaults = g_defaults;
    }
    // There is no filter, so the defaults replace values the list already has; apply them before
    // setting specific ones. The local pointer keeps the defaults alive even if they are released
    // meanwhile.
    if (list) list->merge(defaults.get(), nullptr, true);
    return true;
}

SharedPtr<__PropertyList> __PropertyList::cloneDefaultProperties()
{
    SharedPtr<__PropertyList> defaults;
    {
        std::lock_guard<std::mutex> lock(g_defaultsMutex);
        defaults = g_defaults;
    }
    // The caller gets a copy it may change freely, or null when no defaults are set or memory runs
    // out.
    return defaults ? defaults->clone() : SharedPtr<__PropertyList>();
}

void __PropertyList::releaseDefaultProperties()
{
    SharedPtr<__PropertyList> defaults;
    {
        std::lock_guard<std::mutex> lock(g_defaultsMutex);
        // The swap moves the list into the outer variable, so it is destroyed after the mutex is
        // released.
        defaults.swap(g_defaults);
    }
}

// ---- debug dump

void __PropertyList::symbolName(SymbolID id, char *out, std::size_t size) const
{
    ISymbolTable *table = owner ? owner->getSymbolTable() : nullptr;
    int32_t length = 0;
    const char *name = table ? table->getSymbolName(id, &length) : nullptr;
    // The same text is printed for an id the table does not know as for a list without a book.
    if (!name) {
        std::snprintf(out, size, "%s", "doc is NULL");
        return;
    }
    std::size_t n = length > 0 ? static_cast<std::size_t>(length) : 0;
    // Names are not terminated, so the length is cut to leave room for the final zero: a 300-byte
    // name in a 256-byte buffer keeps 255 bytes. The size must be at least 1, or the subtraction
    // wraps.
    if (n > size - 1) n = size - 1;
    std::memcpy(out, name, n);
    out[n] = '\0';
}

void __PropertyList::dump(FILE *file, int indent) const
{
    dumpList(file, indent, 0);
}

void __PropertyList::dumpList(FILE *file, int indentWidth, int nesting) const
{
    if (nesting > kMaxDumpNesting) return;
    if (indentWidth < 0) indentWidth = 0;
    char indent[100];
    // The printed indent stops at 99 spaces to fit the buffer, while indentWidth itself may go on
    // growing with the nesting.
    int spaces = indentWidth > 99 ? 99 : indentWidth;
    std::memset(indent, ' ', static_cast<std::size_t>(spaces));
    indent[spaces] = '\0';

    print(file, "%s------------------------", indent);
    // Parents come first, each three columns further in, and are left out when no list above has
    // an entry.
    if (parent && anyLocalProperties(parent.get())) {
        print(file, "%sContainer parent: %llx", indent,
              static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(parent.get())));
        parent->dumpList(file, indentWidth + 3, nesting + 1);
    }
    if (properties.empty()) return;
    print(file, "%sLocal Properties: %llx", indent,
          static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)));
    for (const auto &entry : properties) {
        char name[256];
        symbolName(entry.first, name, sizeof name);
        dumpEntry(file, indent, name, entry.second, indentWidth, nesting);
    }
}

void __PropertyList::dumpEntry(FILE *file, const char *indent, const char *name, const PropertyValue &value,
                               int indentWidth, int nesting) const
{
    uint32_t type = value.getType();
    if (type == kUnset) {
        print(file, "%s   %s UNSET", indent, name);
    } else if (type == kString) {
        const char *text = value.getCString(getStringTable());
        // A string without text is printed as empty, since %s must not be given a null pointer.
        print(file, "%s   %s : %s", indent, name, text ? text : "");
    } else if (type == kSymbol) {
        char symbol[256];
        symbolName(value.getPayload(), symbol, sizeof symbol);
        print(file, "%s   %s : %s(%d) (enum/symbol)", indent, name, symbol, value.getPayload());
    } else if (type == kBool) {
        print(file, "%s   %s : %s", indent, name, value.getPayload() ? "TRUE" : "FALSE");
    } else if (type == kFloat) {
        print(file, "%s   %s : %f", indent, name, static_cast<double>(value.getFloat()));
    } else if (type >= kFloatPoint && type <= kFloatVMax) {
        print(file, "%s   %s : %f%s", indent, name, static_cast<double>(value.getFloat()),
              kUnitNames[type - kFloatPoint]);
    } else if (type == kParam) {
        print(file, "%s   %s : %d (generic parameter)", indent, name, value.getPayload());
    } else if (type >= kInt && type <= kIntVMax) {
        // The payload is shown in decimal and hexadecimal; 255 prints as 255 (0x0ff).
        print(file, "%s   %s : %d (0x0%x)", indent, name, value.getPayload(),
              static_cast<unsigned>(value.getPayload()));
    } else if (type == kPropertyVector) {
        print(file, "%s   %s : %d (Property Value List ID) [", indent, name, value.getPayload());
        PropertyVector *values = nullptr;
        // Elements count as one level deeper, so a vector that contains itself stops at the limit
        // and prints only its brackets.
        if (nesting < kMaxDumpNesting && value.getPropertyVector(&values))
            for (const PropertyValue &element : *values)
                dumpEntry(file, indent, "   ", element, indentWidth, nesting + 1);
        print(file, "%s   ]", indent);
    } else if (type == kPropertyList) {
        print(file, "%s   %s : %d (Property List ID) { ", indent, name, value.getPayload());
        // Holding the shared pointer keeps the nested list alive during its dump; without a list
        // only the braces appear.
        SharedPtr<__PropertyList> nested = value.getPropertyList();
        if (nested) nested->dumpList(file, indentWidth + 3, nesting + 1);
        print(file, "%s   }", indent);
    } else if (type == kCondition) {
        print(file, "%s   %s : %d (condition ID)", indent, name, value.getPayload());
    } else if (type == kTimestamp) {
        print(file, "%s   %s (timestamp)", indent, name);
    } else if (type == kBlob) {
        print(file, "%s   %s (blob)", indent, name);
    }
}

}  // namespace quorsdk
