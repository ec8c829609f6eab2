/*
 * Keeps a book's navigation as containers whose entries are units, groups of units chosen by
 * orientation, or further containers; units can have child units of their own. getNavigationUnits
 * flattens a container into one list and links neighbouring units as it goes, and
 * findNavigationUnit searches that list and then the children for the unit covering a position.
 * Changes to the links go through one recursive mutex shared by all units. Units and containers
 * write themselves to an Ion writer. The registry holds container entries by name and keeps track
 * of what is being loaded and how deeply, against containers that refer to themselves.
 */
#include "Navigation.h"

#include <algorithm>
#include <mutex>

#include "BookPositionInfo.h"
#include "IDigitalBook.h"
#include "IIonWriter.h"
#include "ObjectFactory.h"
#include "UlxId.h"

namespace quorsdk {

namespace {

// Marks a position id that has not been looked up yet.
const uint32_t kNoPositionId = 0xFFFFFFFFu;

// Guards every link of every unit (units are shared between containers and books' readers).
std::recursive_mutex &linkMutex()
{
    // It has to be recursive: insertChild, appendChild and getNavigationUnits hold it while they
    // call the link setters, which lock it again. A plain mutex would block its own thread there.
    static std::recursive_mutex mutex;
    return mutex;
}

// Relies on the numeric order of the symbols: everything from kSym_designation to kSym_icon
// belongs to the representation list, and any other symbol to the general one.
bool isRepresentation(SymbolID property) { return property >= kSym_designation && property <= kSym_icon; }

// Links b after a in navigation order (both must be units of this implementation).
void link(const SharedPtr<INavigationUnit> &a, const SharedPtr<INavigationUnit> &b)
{
    // A unit of another implementation casts to null. Its neighbour then gets an empty link on
    // that side instead of keeping an old one.
    SharedPtr<__NavigationUnit> first = __NavigationUnit::cast(a);
    SharedPtr<__NavigationUnit> second = __NavigationUnit::cast(b);
    if (first) first->setNext(second);
    if (second) second->setPrevious(first);
}

void append(NavigationUnitVector &out, const SharedPtr<INavigationUnit> &unit)
{
    if (!unit) return;
    // Linking to the last unit of the whole list joins neighbours even when they come from
    // different containers or groups.
    if (!out.empty()) link(out.back(), unit);
    out.push_back(unit);
}

}  // namespace

// ---- __NavigationUnit

__NavigationUnit::__NavigationUnit(IDigitalBook *book)
    : m_book(book), m_name(0), m_representation(__PropertyList::create(book)),
      m_properties(__PropertyList::create(book)), m_positionId(kNoPositionId)
{
}

__NavigationUnit::~__NavigationUnit() {}

SharedPtr<__NavigationUnit> __NavigationUnit::cast(const SharedPtr<INavigationUnit> &unit)
{
    return boost::dynamic_pointer_cast<__NavigationUnit>(unit);
}

// The text is resolved through the book's string table, or through the list's own when the unit
// has no book. A missing property leaves out unchanged.
int __NavigationUnit::representationText(SymbolID property, ImmutableString &out)
{
    if (!m_representation || !m_representation->hasProperty(property, false)) return kNavMissing;
    IStringTable *strings = m_book ? m_book->getStringTable() : m_representation->getStringTable();
    out = m_representation->getProperty(property).getString(strings);
    return 0;
}

int __NavigationUnit::getIcon(SymbolID &out)
{
    if (!m_representation || !m_representation->hasProperty(kSym_icon, false)) return kNavMissing;
    out = static_cast<SymbolID>(m_representation->getProperty(kSym_icon).getPayload());
    return 0;
}

int __NavigationUnit::getTargetPosition(Position &out)
{
    // Element id 0 means that the unit has no target; serializeAt goes by the same rule.
    if (m_target.elementId == 0) return kNavMissing;
    out = m_target;
    return 0;
}

int __NavigationUnit::getTargetPositionId(uint32_t &out)
{
    if (m_target.elementId == 0) return kNavMissing;
    // The id is looked up on first use and then remembered. Failures are not remembered, so a
    // later call tries again.
    if (m_positionId == kNoPositionId) {
        if (!m_book) return kNavMissing;
        SharedPtr<IBookPositionInfo> positions;
        int rc = m_book->getBookPositionInfo(positions);
        if (rc != 0) return rc;
        if (!positions) return kNavMissing;
        uint32_t id = 0;
        rc = positions->getPositionIdFromPosition(m_target, id);
        if (rc != 0) return rc;
        m_positionId = id;
    }
    out = m_positionId;
    return 0;
}

void __NavigationUnit::setParent(const SharedPtr<__NavigationUnit> &unit)
{
    std::lock_guard<std::recursive_mutex> lock(linkMutex());
    m_parent = unit;
}

void __NavigationUnit::setNext(const SharedPtr<__NavigationUnit> &unit)
{
    std::lock_guard<std::recursive_mutex> lock(linkMutex());
    m_next = unit;
}

void __NavigationUnit::setPrevious(const SharedPtr<__NavigationUnit> &unit)
{
    std::lock_guard<std::recursive_mutex> lock(linkMutex());
    m_previous = unit;
}

void __NavigationUnit::setTargetPosition(const Position &target)
{
    m_target.elementId = target.elementId;
    m_target.value = target.value;
}

// The links are weak, so a neighbour that has been destroyed gives kNavMissing. The weak pointer
// is read under the mutex because a setter may be replacing it.
int __NavigationUnit::linked(const boost::weak_ptr<__NavigationUnit> &link, SharedPtr<INavigationUnit> &out)
{
    std::unique_lock<std::recursive_mutex> lock(linkMutex());
    SharedPtr<__NavigationUnit> unit(link.lock());
    // Released before out is assigned: that assignment may drop the last reference to the unit out
    // held before, and its destructor should not run under the shared mutex.
    lock.unlock();
    out = SharedPtr<INavigationUnit>(unit);
    return out ? 0 : kNavMissing;
}

// Hands out a copy of the list, though the units in it are shared. Having no children is reported
// as kNavMissing, which ends the descent in findNavigationUnit.
int __NavigationUnit::getChildren(NavigationUnitVector &out)
{
    out.clear();
    if (m_children.empty()) return kNavMissing;
    out = m_children;
    return 0;
}

// The representation list is asked first, so it wins if both lists hold the property. When neither
// does, out is reset to an empty value.
int __NavigationUnit::getProperty(SymbolID property, PropertyValue &out)
{
    if (m_representation && m_representation->hasProperty(property, false)) {
        out = m_representation->getProperty(property);
        return 0;
    }
    if (m_properties && m_properties->hasProperty(property, false)) {
        out = m_properties->getProperty(property);
        return 0;
    }
    out = PropertyValue();
    return kNavMissing;
}

int __NavigationUnit::setProperty(SymbolID property, const PropertyValue &value)
{
    // A reference to the member itself, so that a list created on the next line is stored in the
    // unit.
    SharedPtr<__PropertyList> &list = isRepresentation(property) ? m_representation : m_properties;
    if (!list) list = __PropertyList::create(m_book);
    if (list) list->setProperty(property, value, true);
    return 0;
}

bool __NavigationUnit::hasProperty(SymbolID property) const
{
    return m_properties && m_properties->hasProperty(property, false);
}

// An index at or beyond the end appends. Units of another implementation are refused, because they
// can't take a parent link.
int __NavigationUnit::insertChild(const SharedPtr<INavigationUnit> &child, uint32_t index)
{
    SharedPtr<__NavigationUnit> unit = cast(child);
    if (!unit) return kNavMissing;
    std::lock_guard<std::recursive_mutex> lock(linkMutex());
    // Locking the weak pointer gives null, and does not throw, when no shared pointer owns this
    // unit; the child then has no parent.
    unit->setParent(SharedPtr<__NavigationUnit>(weak_from_this().lock()));
    if (index >= m_children.size()) {
        appendChild(child);
        return 0;
    }
    // Both links are set before the insertion, while index still names the following unit.
    // Inserting X at 1 into A, B links X to B, then A to X, and gives A, X, B.
    link(child, m_children[index]);
    if (index > 0) link(m_children[index - 1], child);
    m_children.insert(m_children.begin() + index, child);
    return 0;
}

// Sets only the sibling links; the parent is left to the caller, as insertChild does before it
// comes here.
void __NavigationUnit::appendChild(const SharedPtr<INavigationUnit> &child)
{
    if (!child) return;
    std::lock_guard<std::recursive_mutex> lock(linkMutex());
    if (!m_children.empty()) link(m_children.back(), child);
    m_children.push_back(child);
}

int __NavigationUnit::removeChild(uint32_t index)
{
    if (index >= m_children.size()) return kNavOutOfRange;
    std::lock_guard<std::recursive_mutex> lock(linkMutex());
    // The neighbours are fetched before the erase, while the indexes still hold. Removing 1 from
    // A, B, C links A and C to each other; removing the first child leaves the next one without a
    // previous unit.
    SharedPtr<__NavigationUnit> before = index > 0 ? cast(m_children[index - 1]) : SharedPtr<__NavigationUnit>();
    SharedPtr<__NavigationUnit> after =
        index + 1 < m_children.size() ? cast(m_children[index + 1]) : SharedPtr<__NavigationUnit>();
    if (before) before->setNext(after);
    if (after) after->setPrevious(before);
    m_children.erase(m_children.begin() + index);
    return 0;
}

int __NavigationUnit::removeAllChildren()
{
    m_children.clear();
    return 0;
}

// Each step runs only if the one before succeeded, so the first error is returned and containers
// already started are not finished.
int __NavigationUnit::serializeAt(IIonWriter *writer, int depth)
{
    if (!writer) return kNavMissing;
    // Stops endless recursion if a unit is its own descendant. Here the whole write fails, while
    // collect just leaves out what lies too deep.
    if (depth >= kMaxNavigationDepth) return kNavParseFailed;
    // An Ion annotation belongs to the value that follows it, so it must come before the struct is
    // started.
    int rc = writer->addAnnotationSymbol(kSym_nav_unit);
    if (rc == 0) rc = writer->startContainer(0, tid_STRUCT);
    if (rc == 0) rc = writer->writePropertyList(0, m_properties, false);
    if (rc == 0) rc = writer->writePropertyList(kSym_representation, m_representation, true);
    // A unit without a target has no element to name; it reads back the same without one.
    if (rc == 0 && m_target.elementId != 0) {
        rc = writer->writeFieldSid(kSym_target_position);
        if (rc == 0) rc = writeTo(m_target, writer);
    }
    // A unit without children gets no entries field, whereas a container always writes its list.
    if (rc == 0 && !m_children.empty()) {
        rc = writer->startContainer(kSym_entries, tid_LIST);
        for (size_t i = 0; rc == 0 && i < m_children.size(); ++i) {
            SharedPtr<__NavigationUnit> child = cast(m_children[i]);
            if (child) rc = child->serializeAt(writer, depth + 1);
        }
        if (rc == 0) rc = writer->finishContainer();
    }
    if (rc == 0) rc = writer->finishContainer();
    return rc;
}

// ---- __ConditionalNavigationGroupUnit

int __ConditionalNavigationGroupUnit::selectUnits(SymbolID orientation, NavigationUnitVector &out) const
{
    // The first alternative with exactly this orientation is taken and later ones are ignored. Its
    // units are added to what out already holds.
    for (const auto &alternative : entrySet) {
        if (!alternative || alternative->orientation != orientation) continue;
        out.insert(out.end(), alternative->units.begin(), alternative->units.end());
        return 0;
    }
    // There is no fallback to another orientation, and out is left as it was.
    return kNavNotFound;
}

// ---- __NavigationContainer

__NavigationContainer::__NavigationContainer(IDigitalBook *book, SymbolID name)
    : UlxObject(book, SharedPtr<IUlxId>(new UlxIdBase(name, book))), m_name(0), m_hasConditionalEntries(false),
      m_properties(__PropertyList::create(book))
{
    // Symbol 0 has no text to be written: a container without a name has no name property.
    if (m_properties && name != 0)
        m_properties->setProperty(kSym_nav_container_name, PropertyValue::initSymbol(name), true);
}

__NavigationContainer::~__NavigationContainer() {}

int __NavigationContainer::create(IDigitalBook *book, eNavType type, SharedPtr<__NavigationContainer> &out)
{
    if (!book) return kNavMissing;
    SharedPtr<IObjectFactory> factory;
    int rc = book->getObjectFactory(factory);
    if (rc != 0) return rc;
    if (!factory) return kNavMissing;
    return create(book, *factory, type, out);
}

// The container is named by a newly generated id. out is assigned last, so a failure leaves the
// caller's value in place.
int __NavigationContainer::create(IDigitalBook *book, IObjectFactory &factory, eNavType type,
                                  SharedPtr<__NavigationContainer> &out)
{
    SharedPtr<IUlxId> id;
    int rc = factory.generateId(id);
    if (rc != 0) return rc;
    SymbolID name = 0;
    // Symbol 0 is refused because the constructor would then leave the container without a name
    // property.
    if (!id || id->getValue(name) != 0 || name == 0) return kNavMissing;
    SharedPtr<__NavigationContainer> container;
    if (!adoptShared(container, new __NavigationContainer(book, name))) return kNavMissing;
    container->setNavType(type);
    out = container;
    return 0;
}

int __NavigationContainer::getNavType(eNavType &out)
{
    PropertyValue value;
    if (m_properties) value = m_properties->getProperty(kSym_nav_type);
    // A missing type or one that is not a symbol sets out to kSym_null, so it holds a defined
    // value on failure too.
    if (!value.isSymbol()) {
        out = kSym_null;
        return kNavMissing;
    }
    out = static_cast<eNavType>(value.getPayload());
    return 0;
}

void __NavigationContainer::setNavType(eNavType type)
{
    if (!m_properties) m_properties = __PropertyList::create(m_book);
    if (m_properties) m_properties->setProperty(kSym_nav_type, PropertyValue::initSymbol(type), true);
}

int __NavigationContainer::getName(SymbolID &out)
{
    // The name is read from the properties on first use and then kept. While it is still 0 each
    // call looks again, so a name that arrives later through mergeProperties is found.
    if (m_name == 0 && m_properties) {
        PropertyValue value = m_properties->getProperty(kSym_nav_container_name);
        // A name that is not a symbol cannot name the container.
        if (value.isSymbol()) m_name = static_cast<SymbolID>(value.getPayload());
    }
    out = m_name;
    return m_name != 0 ? 0 : kNavMissing;
}

int __NavigationContainer::getProperty(SymbolID property, PropertyValue &out)
{
    if (m_properties && m_properties->hasProperty(property, false)) {
        out = m_properties->getProperty(property);
        return 0;
    }
    out = PropertyValue();
    return kNavMissing;
}

int __NavigationContainer::setProperty(SymbolID property, const PropertyValue &value)
{
    if (!m_properties) m_properties = __PropertyList::create(m_book);
    if (m_properties) m_properties->setProperty(property, value, true);
    return 0;
}

bool __NavigationContainer::hasProperty(SymbolID property) const
{
    return m_properties && m_properties->hasProperty(property, false);
}

void __NavigationContainer::mergeProperties(const SharedPtr<__PropertyList> &list)
{
    if (!list) return;
    if (!m_properties) m_properties = __PropertyList::create(m_book);
    if (m_properties) m_properties->merge(list, true);
}

// A nested container is asked for conditional entries only at the moment it is added, so it should
// be filled first; a group put into it afterwards does not set the flag here.
void __NavigationContainer::addEntry(const SharedPtr<__NavigationContainerEntry> &entry)
{
    if (!entry) return;
    m_entries.push_back(entry);
    if (entry->kind == __NavigationContainerEntry::kGroup)
        m_hasConditionalEntries = true;
    else if (entry->kind == __NavigationContainerEntry::kContainer && entry->container &&
             entry->container->hasConditionalEntries())
        m_hasConditionalEntries = true;
}

// Sets no links between units, unlike insertChild; getNavigationUnits does that when it builds the
// list. An index at or beyond the end appends.
int __NavigationContainer::insertNavigationUnit(const SharedPtr<INavigationUnit> &unit, uint32_t index)
{
    if (!__NavigationUnit::cast(unit)) return kNavMissing;
    SharedPtr<__NavigationContainerEntry> entry;
    if (!adoptShared(entry, new __NavigationContainerEntry(unit))) return kNavMissing;
    if (index >= m_entries.size())
        m_entries.push_back(entry);
    else
        m_entries.insert(m_entries.begin() + index, entry);
    return 0;
}

int __NavigationContainer::removeEntry(uint32_t index)
{
    if (index >= m_entries.size()) return kNavOutOfRange;
    m_entries.erase(m_entries.begin() + index);
    return 0;
}

int __NavigationContainer::removeAllEntries()
{
    m_entries.clear();
    return 0;
}

// Walks the entries in order and goes into nested containers where they stand: U1, a container of
// U2 and U3, then U4 gives U1, U2, U3, U4, linked in that order.
void __NavigationContainer::collect(NavigationUnitVector &out, SymbolID orientation, int depth)
{
    // A container nested in itself (or nested too deeply) gives nothing below the limit.
    if (depth >= kMaxNavigationDepth) return;
    for (const auto &entry : m_entries) {
        if (!entry) continue;
        switch (entry->kind) {
        case __NavigationContainerEntry::kUnit:
            append(out, entry->unit);
            break;
        case __NavigationContainerEntry::kGroup:
            if (entry->group) {
                NavigationUnitVector units;
                // The result is not needed: without an alternative for this orientation units
                // stays empty and the group adds nothing.
                entry->group->selectUnits(orientation, units);
                for (const auto &unit : units) append(out, unit);
            }
            break;
        case __NavigationContainerEntry::kContainer:
            if (entry->container) entry->container->collect(out, orientation, depth + 1);
            break;
        default:
            break;
        }
    }
}

// Rewrites the next and previous links of the units it returns, so these follow the orientation
// asked for last. The mutex is held for the whole walk, so that two calls can't mix their links.
int __NavigationContainer::getNavigationUnits(NavigationUnitVector &out, SymbolID orientation)
{
    out.clear();
    std::lock_guard<std::recursive_mutex> lock(linkMutex());
    collect(out, orientation, 0);
    return 0;
}

// Finds the deepest unit that starts at or before the position. With targets 10, 20 and 30,
// position 25 picks 20, and if that has children at 22 and 26, the answer is 22. Each level must
// be in ascending order of position id, because it is searched by halving.
int __NavigationContainer::findNavigationUnit(SharedPtr<INavigationUnit> &out, uint32_t positionId,
                                              SymbolID orientation)
{
    out.reset();
    NavigationUnitVector candidates;
    getNavigationUnits(candidates, orientation);
    SharedPtr<INavigationUnit> taken;
    // A unit whose target has no position id counts as lying before every position.
    auto before = [positionId](const SharedPtr<INavigationUnit> &unit) {
        uint32_t id = 0;
        return !unit || unit->getTargetPositionId(id) != 0 || id < positionId;
    };
    for (int depth = 0; !candidates.empty() && depth < kMaxNavigationDepth; ++depth) {
        size_t low = 0;
        size_t high = candidates.size();
        // Everything below low lies before the position and nothing from high on does, so low ends
        // at the first unit that is not before it, or at the size if there is none.
        while (low < high) {
            size_t middle = low + (high - low) / 2;
            if (before(candidates[middle]))
                low = middle + 1;
            else
                high = middle;
        }
        SharedPtr<INavigationUnit> pick;
        // All units start before the position, so the last one covers it.
        if (low == candidates.size()) {
            pick = candidates.back();
        } else {
            uint32_t id = 0;
            // An exact hit takes the unit itself, and the first one if several share the id.
            // Otherwise the unit before it covers the position; at index 0 there is none, so the
            // search stops and the parent found so far remains the answer.
            if (candidates[low]->getTargetPositionId(id) == 0 && id == positionId)
                pick = candidates[low];
            else if (low == 0)
                break;
            else
                pick = candidates[low - 1];
        }
        if (!pick) break;
        // Kept before going down, so that a level without a match falls back to this unit.
        taken = pick;
        NavigationUnitVector children;
        if (pick->getChildren(children) != 0) break;
        candidates.swap(children);
    }
    out = taken;
    return out ? 0 : kNavNotFound;
}

int __NavigationContainer::serialize(const SharedPtr<IIonWriter> &writer, bool) { return serialize(writer.get()); }

int __NavigationContainer::serialize(IIonWriter *writer)
{
    if (!writer) return kNavMissing;
    int rc = writer->addAnnotationSymbol(kSym_nav_container);
    if (rc == 0) rc = writer->startContainer(0, tid_STRUCT);
    if (rc == 0) rc = writer->writePropertyList(0, m_properties, false);
    if (rc == 0) rc = writer->startContainer(kSym_entries, tid_LIST);
    for (size_t i = 0; rc == 0 && i < m_entries.size(); ++i) {
        const SharedPtr<__NavigationContainerEntry> &entry = m_entries[i];
        // Only plain units are written; groups and nested containers are passed over. The entries
        // list itself is written even if it is empty.
        if (!entry || entry->kind != __NavigationContainerEntry::kUnit) continue;
        SharedPtr<__NavigationUnit> unit = __NavigationUnit::cast(entry->unit);
        if (unit) rc = unit->serialize(writer);
    }
    if (rc == 0) rc = writer->finishContainer();
    if (rc == 0) rc = writer->finishContainer();
    return rc;
}

// ---- NavigationRegistry

SharedPtr<__NavigationContainerEntry> NavigationRegistry::find(SymbolID name) const
{
    // The lookup gives a pointer to the stored entry, or null for an unknown name, which becomes
    // an empty shared pointer.
    const SharedPtr<__NavigationContainerEntry> *entry = m_entries.find(name);
    return entry ? *entry : SharedPtr<__NavigationContainerEntry>();
}

bool NavigationRegistry::add(SymbolID name, const SharedPtr<__NavigationContainerEntry> &entry)
{
    // Name 0 and empty entries are refused, so an empty result from find means that the name is
    // not registered.
    if (name == 0 || !entry) return false;
    return m_entries.insert(name, entry);
}

// False means that the id is already being loaded, as when a container refers back to itself. The
// caller must not call endLoading then, as that would remove the mark of the load still under way.
bool NavigationRegistry::beginLoading(SymbolID id)
{
    if (std::find(m_loading.begin(), m_loading.end(), id) != m_loading.end()) return false;
    m_loading.push_back(id);
    return true;
}

// Ending a load that was never begun does nothing.
void NavigationRegistry::endLoading(SymbolID id)
{
    auto it = std::find(m_loading.begin(), m_loading.end(), id);
    if (it != m_loading.end()) m_loading.erase(it);
}

// Limits nesting, where beginLoading only catches the same id coming back. Only a successful call
// raises the depth, so leave must be called after true and not after false.
bool NavigationRegistry::enter()
{
    if (m_depth >= kMaxNavigationDepth) return false;
    ++m_depth;
    return true;
}

void NavigationRegistry::leave()
{
    // The test keeps an unmatched call from taking the depth below zero.
    if (m_depth > 0) --m_depth;
}

}  // namespace quorsdk
