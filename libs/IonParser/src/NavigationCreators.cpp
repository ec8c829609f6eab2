/*
 * Builds the navigation of a book or section from entity streams: maps of containers by type under
 * a reading order or section name, the containers' entries, and trees of units. A creator opens a
 * stream, steps to the first value and runs a handler, which parses nested structs and lists with
 * further handlers. Where a list holds a name instead of a struct, the name is looked up in the
 * shared registry first, then loaded from book storage through another creator and registered. The
 * registry also marks names being loaded, which breaks reference cycles, and its enter and leave
 * calls must stay paired around object parses.
 */
#include "NavigationCreators.h"

#include "IBookStorage.h"
#include "IDigitalBook.h"
#include "IObjectStream.h"
#include "PositionMapCreators.h"
#include "PropertyList.h"
#include "StreamParser.h"
#include "UlxId.h"

namespace quorsdk {

namespace {

// Takes the value by reference and reads the payload before releasing complex data, so the
// caller's value must not be used for its complex content afterwards.
SymbolID nameOf(PropertyValue &value)
{
    SymbolID name = static_cast<SymbolID>(value.getPayload());
    if (value.isComplex()) value.releaseComplexData();
    return name;
}

// The stored object of the id (of the type, unless 0); false when the book has no storage
// or no such object.
bool storedObject(IDigitalBook *book, SymbolID type, SymbolID id, SharedPtr<IObjectStream> &out)
{
    SharedPtr<IBookStorage> storage;
    if (!book || book->getBookStorage(storage) != 0 || !storage) return false;
    int rc = type != 0 ? storage->getObjectOfType(out, type, id) : storage->getObject(out, id);
    return rc == 0 && out;
}

// Gives a null stream when the object is null or cannot supply its content. The creators below
// turn a null stream into kNavParseFailed, so callers pass the result on without checking it.
SharedPtr<__ISimpleIStream> contentOf(const SharedPtr<IObjectStream> &object)
{
    SharedPtr<__ISimpleIStream> stream;
    if (object && object->getStream(stream) != 0) stream.reset();
    return stream;
}

// Marks a stored object as being read for the guard's life.
class LoadingMark {
public:
    LoadingMark(NavigationRegistry *registry, SymbolID id) : m_registry(registry), m_id(id)
    {
        // A null registry counts as not entered, so the load is refused in that case as well.
        m_entered = registry && registry->beginLoading(id);
    }
    ~LoadingMark()
    {
        // Only the mark that was entered ends the loading. A refused inner mark for the same id
        // must leave the outer one in place, or a cycle would be let through on the next
        // reference.
        if (m_entered) m_registry->endLoading(m_id);
    }
    // A copy would end the same loading twice.
    LoadingMark(const LoadingMark &) = delete;
    LoadingMark &operator=(const LoadingMark &) = delete;
    bool entered() const { return m_entered; }

private:
    NavigationRegistry *m_registry;
    SymbolID m_id;
    bool m_entered;
};

// Wraps an object in a registry entry. The result can be null when adoption fails, which is why
// callers test it before adding it to a list.
template <class T>
SharedPtr<__NavigationContainerEntry> entryOf(const SharedPtr<T> &object)
{
    SharedPtr<__NavigationContainerEntry> entry;
    adoptShared(entry, new __NavigationContainerEntry(object));
    return entry;
}

// Converts to the interface pointer first, so the entry is built from INavigationUnit. Code that
// needs the concrete unit again gets it back with __NavigationUnit::cast.
SharedPtr<__NavigationContainerEntry> unitEntry(const SharedPtr<__NavigationUnit> &unit)
{
    return entryOf(SharedPtr<INavigationUnit>(unit));
}

// Reads the stored object of the id as a unit and registers it under the id: 0 with out set,
// non-zero when it is being read already or cannot be read.
int loadUnit(IDigitalBook *book, NavigationRegistry *registry, SymbolID id, const SharedPtr<IObjectStream> &object,
             SharedPtr<__NavigationUnit> &out)
{
    // The mark lives until the function returns, so it still covers the id when the unit is
    // registered. If unit A lists A among its entries, the registry has no A yet, storage finds
    // it, and this second mark is refused, which drops the inner reference instead of recursing
    // without end.
    LoadingMark mark(registry, id);
    if (!mark.entered()) return kNavParseFailed;
    NavigationUnitCreator creator(book, registry);
    int rc = creator.create(out, contentOf(object));
    if (rc == 0) registry->add(id, unitEntry(out));
    return rc;
}

// Starts the parse of an entity: 0 with the parser on its first value.
int firstValue(StreamParser &parser) { return parser.next() == 0 ? 0 : kNavParseFailed; }

}  // namespace

// Parses an inline object between enter and leave. The registry may refuse to enter, which fails
// the object before anything is read; after a successful enter, leave runs whatever the parse
// returned, keeping the pair balanced.
int NavigationHandler::parseObject(StreamParser *parser, AbstractParserHandler *handler)
{
    if (!m_registry || !m_registry->enter()) return kNavParseFailed;
    int rc = parser->parseContainer(handler);
    m_registry->leave();
    return rc;
}

// ---- book and section navigation

int handler_BookNavigation::handleStruct(StreamParser *parser, SymbolID)
{
    handler_ReadingOrderNavigationStruct item(m_book, m_registry, m_target);
    return parser->parseContainer(&item);
}

int handler_SectionNavigationList::handleStruct(StreamParser *parser, SymbolID)
{
    handler_SectionNavigationStruct item(m_book, m_registry, m_target);
    return parser->parseContainer(&item);
}

// The name starts as kSym_default, so a struct without a name field is filed under the default
// name. Containers are gathered in a map of its own until the struct ends.
handler_ReadingOrderNavigationStruct::handler_ReadingOrderNavigationStruct(
    IDigitalBook *book, NavigationRegistry *registry, HashMap<SymbolID, SharedPtr<NavigationTypeMap>> &target,
    SymbolID nameField)
    : NavigationHandler(book, registry), m_target(target), m_nameField(nameField), m_name(kSym_default),
      m_map(new NavigationTypeMap())
{
}

int handler_ReadingOrderNavigationStruct::handleValue(StreamParser *, SymbolID field, PropertyValue value)
{
    if (field == m_nameField)
        m_name = nameOf(value);
    else if (value.isComplex())
        value.releaseComplexData();
    return 0;
}

int handler_ReadingOrderNavigationStruct::handleList(StreamParser *parser, SymbolID field)
{
    if (field != kSym_nav_containers || !m_map) return 0;
    handler_NavigationContainerList list(m_book, m_registry, *m_map);
    return parser->parseContainer(&list);
}

// Files the map at the end of the struct because the name may come after the containers. A map
// without containers is not added, so the name then stays absent from the target.
int handler_ReadingOrderNavigationStruct::handleEnd(StreamParser *)
{
    if (m_map && !m_map->empty()) m_target.insert(m_name, m_map);
    return 0;
}

// A section struct must be named. The name still being kSym_default means no section name was
// given, and the struct is dropped without an error.
int handler_SectionNavigationStruct::handleEnd(StreamParser *parser)
{
    if (m_name == kSym_default) return 0;
    return handler_ReadingOrderNavigationStruct::handleEnd(parser);
}

// ---- containers

void handler_NavigationContainerList::insert(const SharedPtr<__NavigationContainer> &container)
{
    // Starts as kSym_null, which is the key used if the container sets no type.
    eNavType type = kSym_null;
    container->getNavType(type);
    m_target.insert(type, container);
}

// Resolves a container by name. A name that storage does not know is reported as kNavUnresolved,
// but a container that is already being loaded or does not parse is skipped with 0, so its
// neighbours in the list can still be used.
int handler_NavigationContainerList::handleValue(StreamParser *, SymbolID, PropertyValue value)
{
    SymbolID name = nameOf(value);
    SharedPtr<__NavigationContainerEntry> entry = m_registry->find(name);
    // A registered entry of another kind does not count as a hit here; the search goes on in
    // storage.
    if (entry && entry->kind == __NavigationContainerEntry::kContainer && entry->container) {
        insert(entry->container);
        return 0;
    }
    SharedPtr<IObjectStream> object;
    if (!storedObject(m_book, 0, name, object)) return kNavUnresolved;
    LoadingMark mark(m_registry, name);
    if (!mark.entered()) return 0;
    NavigationContainerCreator creator(m_book, m_registry);
    SharedPtr<__NavigationContainer> container;
    if (creator.create(container, contentOf(object)) != 0) return 0;
    insert(container);
    m_registry->add(name, entryOf(container));
    return 0;
}

// An inline container is added once it has parsed without error. Unlike one loaded by name, it is
// neither registered nor given an id.
int handler_NavigationContainerList::handleStruct(StreamParser *parser, SymbolID)
{
    SharedPtr<__NavigationContainer> container;
    if (!adoptShared(container, new __NavigationContainer(m_book, 0))) return kNavParseFailed;
    handler_NavigationContainerStruct handler(m_book, m_registry, container);
    int rc = parseObject(parser, &handler);
    if (rc != 0) return rc;
    insert(container);
    return 0;
}

handler_NavigationContainerStruct::handler_NavigationContainerStruct(IDigitalBook *book, NavigationRegistry *registry,
                                                                     const SharedPtr<__NavigationContainer> &container)
    : NavigationHandler(book, registry), m_container(container), m_properties(__PropertyList::create(book))
{
}

int handler_NavigationContainerStruct::handleValue(StreamParser *, SymbolID field, PropertyValue value)
{
    if (field == kSym_nav_container_name) {
        // Only a symbol names a container.
        if (value.isSymbol()) m_container->setName(static_cast<SymbolID>(value.getPayload()));
    } else if (field == kSym_nav_type) {
        // The type is also the key under which the container is later filed, so it has to be set
        // before the enclosing list calls insert.
        m_container->setNavType(static_cast<eNavType>(value.getPayload()));
    }
    // The name and type go into the property list too, next to the other fields; handleEnd merges
    // the list into the container.
    if (m_properties) m_properties->setProperty(field, value, true);
    return 0;
}

// Entries and imports are treated differently on error: a failed entries list fails the container,
// while a failed imports list just adds nothing. Both are collected in a separate list first, so
// the container does not receive half of one.
int handler_NavigationContainerStruct::handleList(StreamParser *parser, SymbolID field)
{
    if (field == kSym_entries) {
        handler_NavigationContainerEntriesList list(m_book, m_registry);
        int rc = parser->parseContainer(&list);
        if (rc != 0) return rc;
        for (const auto &entry : list.entries) m_container->addEntry(entry);
    } else if (field == kSym_imports) {
        handler_NavigationContainerImportsList list(m_book, m_registry);
        if (parser->parseContainer(&list) == 0)
            for (const auto &entry : list.entries) m_container->addEntry(entry);
    }
    return 0;
}

int handler_NavigationContainerStruct::handleEnd(StreamParser *)
{
    m_container->mergeProperties(m_properties);
    return 0;
}

// Resolves an entry by name. Any kind found in the registry is accepted as it is; otherwise
// storage is asked without a type, and the type of the object found decides how it is read.
int handler_NavigationContainerEntriesList::handleValue(StreamParser *, SymbolID, PropertyValue value)
{
    SymbolID name = nameOf(value);
    SharedPtr<__NavigationContainerEntry> entry = m_registry->find(name);
    if (entry) {
        entries.push_back(entry);
        return 0;
    }
    SharedPtr<IObjectStream> object;
    if (!storedObject(m_book, 0, name, object)) return kNavUnresolved;
    SymbolID type = object->getType();
    // Objects of other types are passed over with 0, and so are units or groups that fail to load.
    // Only a missing object gives kNavUnresolved.
    if (type == kSym_nav_unit) {
        SharedPtr<__NavigationUnit> unit;
        if (loadUnit(m_book, m_registry, name, object, unit) == 0) entries.push_back(unitEntry(unit));
    } else if (type == kSym_conditional_nav_group_unit) {
        // Held to the end of this branch, past the registration, so a group that refers back to
        // itself is refused while it is being read.
        LoadingMark mark(m_registry, name);
        if (!mark.entered()) return 0;
        ConditionalNavGroupUnitCreator creator(m_book, m_registry);
        SharedPtr<__ConditionalNavigationGroupUnit> group;
        if (creator.create(group, contentOf(object)) == 0) {
            SharedPtr<__NavigationContainerEntry> added = entryOf(group);
            m_registry->add(name, added);
            if (added) entries.push_back(added);
        }
    }
    return 0;
}

int handler_NavigationContainerEntriesList::handleStruct(StreamParser *parser, SymbolID)
{
    SharedPtr<__NavigationUnit> unit;
    if (!adoptShared(unit, new __NavigationUnit(m_book))) return kNavParseFailed;
    handler_NavigationUnitStruct handler(m_book, m_registry, unit);
    // The unit is kept even when part of it could not be read.
    parseObject(parser, &handler);
    SharedPtr<__NavigationContainerEntry> entry = unitEntry(unit);
    if (entry) entries.push_back(entry);
    return 0;
}

// Names are just collected while the list is being read; handleEnd loads them, so no other stream
// is opened before this list is through.
int handler_NavigationContainerImportsList::handleValue(StreamParser *, SymbolID, PropertyValue value)
{
    m_names.push_back(nameOf(value));
    return 0;
}

// Resolves the collected imports in order and skips whatever cannot be found or parsed. If
// container A is being loaded under its mark and imports B, and B imports A, then A is not
// registered yet, its mark is refused inside B, and B completes without A.
int handler_NavigationContainerImportsList::handleEnd(StreamParser *)
{
    for (SymbolID name : m_names) {
        SharedPtr<__NavigationContainerEntry> entry = m_registry->find(name);
        if (entry) {
            entries.push_back(entry);
            continue;
        }
        SharedPtr<IObjectStream> object;
        if (!storedObject(m_book, kSym_nav_container, name, object)) continue;
        // Scoped to one pass of the loop, so each way out of the pass, including continue, ends
        // the loading of this name.
        LoadingMark mark(m_registry, name);
        if (!mark.entered()) continue;
        NavigationContainerCreator creator(m_book, m_registry);
        SharedPtr<__NavigationContainer> container;
        if (creator.create(container, contentOf(object)) != 0) continue;
        SymbolID parsedName = 0;
        container->getName(parsedName);
        SharedPtr<__NavigationContainerEntry> added = entryOf(container);
        m_registry->add(parsedName, added);
        if (added) entries.push_back(added);
    }
    return 0;
}

// ---- units

handler_NavigationUnitStruct::handler_NavigationUnitStruct(IDigitalBook *book, NavigationRegistry *registry,
                                                           const SharedPtr<__NavigationUnit> &unit)
    : NavigationHandler(book, registry), m_unit(unit), m_properties(__PropertyList::create(book))
{
}

int handler_NavigationUnitStruct::handleValue(StreamParser *, SymbolID field, PropertyValue value)
{
    // Only a symbol names a unit.
    if (field == kSym_nav_unit_name && value.isSymbol()) m_unit->setName(static_cast<SymbolID>(value.getPayload()));
    // The name is stored as a property as well. The list reaches the unit in handleEnd.
    if (m_properties) m_properties->setProperty(field, value, true);
    return 0;
}

// The representation handler writes to the unit itself when its struct ends, whereas a position is
// copied over here, and then only if it parsed without error.
int handler_NavigationUnitStruct::handleStruct(StreamParser *parser, SymbolID field)
{
    if (field == kSym_representation) {
        handler_NavigationRepresentationStruct representation(m_book, m_unit);
        return parser->parseContainer(&representation);
    }
    if (field == kSym_target_position) {
        handler_PositionStruct position(m_book);
        int rc = parser->parseContainer(&position);
        if (rc == 0) m_unit->setTargetPosition(position.position);
        return rc;
    }
    return 0;
}

int handler_NavigationUnitStruct::handleList(StreamParser *parser, SymbolID field)
{
    if (field != kSym_entries) return 0;
    handler_NavigationEntriesList list(m_book, m_registry);
    int rc = parser->parseContainer(&list);
    if (rc != 0) return rc;
    // Reached only when the whole list parsed, so a failed list attaches no children. A child that
    // is not a __NavigationUnit is appended without a parent link.
    for (const auto &child : list.units) {
        SharedPtr<__NavigationUnit> unit = __NavigationUnit::cast(child);
        if (unit) unit->setParent(m_unit);
        m_unit->appendChild(child);
    }
    return 0;
}

int handler_NavigationUnitStruct::handleEnd(StreamParser *)
{
    m_unit->setProperties(m_properties);
    return 0;
}

// Passes no registry, so this handler must not call parseObject, which fails without one, nor
// resolve names.
handler_NavigationRepresentationStruct::handler_NavigationRepresentationStruct(IDigitalBook *book,
                                                                               const SharedPtr<__NavigationUnit> &unit)
    : NavigationHandler(book, nullptr), m_unit(unit), m_properties(__PropertyList::create(book))
{
}

int handler_NavigationRepresentationStruct::handleValue(StreamParser *, SymbolID field, PropertyValue value)
{
    // Accepts the symbol ids from kSym_designation through kSym_icon as a numeric range, so
    // renumbering these symbols changes what is stored. Complex data is released here when the
    // value is not handed to the property list.
    if (field >= kSym_designation && field <= kSym_icon && m_properties)
        m_properties->setProperty(field, value, true);
    else if (value.isComplex())
        value.releaseComplexData();
    return 0;
}

int handler_NavigationRepresentationStruct::handleEnd(StreamParser *)
{
    m_unit->setRepresentation(m_properties);
    return 0;
}

// Resolves a child unit by name. A registered entry that is not a unit is dropped with 0 and
// storage is not asked, unlike in the container list; a stored object must be of type
// kSym_nav_unit.
int handler_NavigationEntriesList::handleValue(StreamParser *, SymbolID, PropertyValue value)
{
    SymbolID name = nameOf(value);
    SharedPtr<__NavigationContainerEntry> entry = m_registry->find(name);
    if (entry) {
        if (entry->kind == __NavigationContainerEntry::kUnit && entry->unit) units.push_back(entry->unit);
        return 0;
    }
    SharedPtr<IObjectStream> object;
    if (!storedObject(m_book, kSym_nav_unit, name, object)) return kNavUnresolved;
    SharedPtr<__NavigationUnit> unit;
    if (loadUnit(m_book, m_registry, name, object, unit) == 0) units.push_back(unit);
    return 0;
}

// Here a unit that fails to parse fails the list, while the entries list of a container keeps such
// a unit.
int handler_NavigationEntriesList::handleStruct(StreamParser *parser, SymbolID)
{
    SharedPtr<__NavigationUnit> unit;
    if (!adoptShared(unit, new __NavigationUnit(m_book))) return kNavParseFailed;
    handler_NavigationUnitStruct handler(m_book, m_registry, unit);
    int rc = parseObject(parser, &handler);
    if (rc != 0) return rc;
    units.push_back(unit);
    return 0;
}

// ---- conditional groups

int handler_ConditionalNavigationGroupUnit::handleValue(StreamParser *, SymbolID field, PropertyValue value)
{
    // Called for every field, not just the name, because it also releases complex data that would
    // otherwise be left behind.
    SymbolID payload = nameOf(value);
    if (field == kSym_nav_unit_name) m_group->name = payload;
    return 0;
}

int handler_ConditionalNavigationGroupUnit::handleList(StreamParser *parser, SymbolID field)
{
    if (field != kSym_entry_set) return 0;
    handler_OrientationSpecificNavGroupList list(m_book, m_registry);
    int rc = parser->parseContainer(&list);
    if (rc != 0) return rc;
    // Appends, so a second entry_set field adds to the alternatives of the first. The same holds
    // for the units of an alternative below.
    m_group->entrySet.insert(m_group->entrySet.end(), list.alternatives.begin(), list.alternatives.end());
    return 0;
}

int handler_OrientationSpecificNavGroupList::handleStruct(StreamParser *parser, SymbolID)
{
    SharedPtr<__ConditionalNavigationGroupUnitEntry> alternative;
    if (!adoptShared(alternative, new __ConditionalNavigationGroupUnitEntry())) return kNavParseFailed;
    handler_OrientationSpecificNavGroup handler(m_book, m_registry, alternative);
    int rc = parser->parseContainer(&handler);
    if (rc != 0) return rc;
    alternatives.push_back(alternative);
    return 0;
}

int handler_OrientationSpecificNavGroup::handleValue(StreamParser *, SymbolID field, PropertyValue value)
{
    // As in the group handler, taking the payload before the field test releases complex data of
    // unused fields.
    SymbolID payload = nameOf(value);
    if (field == kSym_orientation) m_alternative->orientation = payload;
    return 0;
}

int handler_OrientationSpecificNavGroup::handleList(StreamParser *parser, SymbolID field)
{
    if (field != kSym_entries) return 0;
    handler_NavigationEntriesList list(m_book, m_registry);
    int rc = parser->parseContainer(&list);
    if (rc != 0) return rc;
    m_alternative->units.insert(m_alternative->units.end(), list.units.begin(), list.units.end());
    return 0;
}

// ---- creators

int NavigationUnitCreator::create(SharedPtr<__NavigationUnit> &out, const SharedPtr<__ISimpleIStream> &stream)
{
    if (!stream) return kNavParseFailed;
    SharedPtr<__NavigationUnit> unit;
    if (!adoptShared(unit, new __NavigationUnit(m_book))) return kNavParseFailed;
    StreamParser parser(m_book, stream);
    if (firstValue(parser) != 0) return kNavParseFailed;
    // Entered after the checks that can return early, so none of them has to call leave.
    if (!m_registry->enter()) return kNavParseFailed;
    handler_NavigationUnitStruct handler(m_book, m_registry, unit);
    int rc = parser.parseContainer(&handler);
    m_registry->leave();
    if (rc != 0) return kNavParseFailed;
    out = unit;
    return 0;
}

int ConditionalNavGroupUnitCreator::create(SharedPtr<__ConditionalNavigationGroupUnit> &out,
                                           const SharedPtr<__ISimpleIStream> &stream)
{
    if (!stream) return kNavParseFailed;
    SharedPtr<__ConditionalNavigationGroupUnit> group;
    if (!adoptShared(group, new __ConditionalNavigationGroupUnit())) return kNavParseFailed;
    StreamParser parser(m_book, stream);
    if (firstValue(parser) != 0) return kNavParseFailed;
    // From here to leave there is no return, which keeps the registry's count of open objects
    // balanced.
    if (!m_registry->enter()) return kNavParseFailed;
    handler_ConditionalNavigationGroupUnit handler(m_book, m_registry, group);
    int rc = parser.parseContainer(&handler);
    m_registry->leave();
    if (rc != 0) return kNavParseFailed;
    out = group;
    return 0;
}

int NavigationContainerCreator::create(SharedPtr<__NavigationContainer> &out, const SharedPtr<__ISimpleIStream> &stream)
{
    if (!stream) return kNavParseFailed;
    SharedPtr<__NavigationContainer> container;
    if (!adoptShared(container, new __NavigationContainer(m_book, 0))) return kNavParseFailed;
    StreamParser parser(m_book, stream);
    if (firstValue(parser) != 0) return kNavParseFailed;
    if (!m_registry->enter()) return kNavParseFailed;
    handler_NavigationContainerStruct handler(m_book, m_registry, container);
    int rc = parser.parseContainer(&handler);
    m_registry->leave();
    if (rc != 0) return kNavParseFailed;
    SymbolID name = 0;
    container->getName(name);
    // The id is made from the container's name, so it can be set only after the parse has
    // delivered that name.
    container->setId(SharedPtr<IUlxId>(new UlxIdBase(name, m_book)));
    out = container;
    return 0;
}

// Fills a new navigation object and hands it over when the whole parse succeeds. After a failure
// the partial object is dropped, but units and containers registered on the way stay in the
// registry for later lookups.
int SectionNavigationCreator::create(SharedPtr<SectionNavigation> &out, const SharedPtr<__ISimpleIStream> &stream)
{
    if (!stream) return kNavParseFailed;
    SharedPtr<SectionNavigation> navigation;
    if (!adoptShared(navigation, new SectionNavigation())) return kNavParseFailed;
    StreamParser parser(m_book, stream);
    if (firstValue(parser) != 0) return kNavParseFailed;
    handler_SectionNavigationList handler(m_book, m_registry, *navigation);
    if (parser.parseContainer(&handler) != 0) return kNavParseFailed;
    out = navigation;
    return 0;
}

// Works as the section creator does, but its handler also keeps structs without a name, under
// kSym_default.
int BookNavigationCreator::create(SharedPtr<BookNavigation> &out, const SharedPtr<__ISimpleIStream> &stream)
{
    if (!stream) return kNavParseFailed;
    SharedPtr<BookNavigation> navigation;
    if (!adoptShared(navigation, new BookNavigation())) return kNavParseFailed;
    StreamParser parser(m_book, stream);
    if (firstValue(parser) != 0) return kNavParseFailed;
    handler_BookNavigation handler(m_book, m_registry, *navigation);
    if (parser.parseContainer(&handler) != 0) return kNavParseFailed;
    out = navigation;
    return 0;
}

}  // namespace quorsdk
