/*
 * Records which container holds each entity and which entities it depends on, then answers which
 * containers are needed to load one entity. ContainerEntityMapCreator parses a struct through
 * nested handlers, each passing its own child handler to the parser, and the innermost lists
 * gather symbol ids. The handlers fill the map when a container or dependency struct ends. Queries
 * walk the dependencies first and translate entities to containers afterwards.
 */
#include "ContainerEntityMap.h"

#include <new>
#include <unordered_set>

#include "BinaryContainer.h"
#include "IBookStorage.h"
#include "SDKResult.h"
#include "StorageCapability.h"
#include "StreamParser.h"

namespace quorsdk {

namespace {
const int kMissingId = 5;
}

// emplace keeps an existing entry, so an entity listed by two containers stays with the one added
// first.
void ContainerEntityMap::addEntity(SymbolID entityId, int32_t containerId)
{
    m_entityContainer.emplace(entityId, containerId);
}

// The first list set for an entity stays; a later call for the same entity changes nothing.
void ContainerEntityMap::setMandatoryDependencies(SymbolID entityId, const std::vector<SymbolID> &ids)
{
    m_mandatory.emplace(entityId, ids);
}

void ContainerEntityMap::setOptionalDependencies(SymbolID entityId, const std::vector<SymbolID> &ids)
{
    m_optional.emplace(entityId, ids);
}

// Appends to out without clearing it, starting with the container of entityId itself. If 10 needs
// 11, and 11 needs 10 and 12, the queue becomes 10, 11, 12: the second 10 is refused by queued, so
// cycles end. A mode that matches none of the three constants yields just the entity's own
// container.
int ContainerEntityMap::collectContainerIds(std::vector<int32_t> &out, SymbolID entityId, int mode)
{
    bool mandatory = mode == kDependenciesMandatory || mode == kDependenciesAll;
    bool optional = mode == kDependenciesOptional || mode == kDependenciesAll;

    // Breadth-first; an entity is marked when it is queued, so it is queued and expanded
    // once however many entities lead to it.
    std::vector<SymbolID> queue;
    std::unordered_set<SymbolID> queued;
    queue.push_back(entityId);
    queued.insert(entityId);
    for (std::size_t position = 0; position < queue.size(); ++position) {
        // Copied, not referenced, because push_back below may move the queue's storage.
        SymbolID current = queue[position];
        // Mandatory comes before optional, which also fixes the order in which containers are
        // reported. Pointers into the maps stay valid because nothing is added to the maps during
        // the walk.
        const std::vector<SymbolID> *lists[2] = {nullptr, nullptr};
        if (mandatory) {
            auto found = m_mandatory.find(current);
            if (found != m_mandatory.end()) lists[0] = &found->second;
        }
        if (optional) {
            auto found = m_optional.find(current);
            if (found != m_optional.end()) lists[1] = &found->second;
        }
        for (const std::vector<SymbolID> *list : lists) {
            if (!list) continue;
            for (SymbolID candidate : *list) {
                if (queued.insert(candidate).second) queue.push_back(candidate);
            }
        }
    }

    // Several entities often share a container, so each id is appended once per call. Entities
    // without a known container are skipped without an error. Ids that out held before the call
    // are not compared.
    std::unordered_set<int32_t> seen;
    for (SymbolID entity : queue) {
        auto found = m_entityContainer.find(entity);
        if (found != m_entityContainer.end() && seen.insert(found->second).second) out.push_back(found->second);
    }
    return QUORSDK_OK;
}

int ContainerEntityMap::getContainersForEntity(std::vector<ImmutableString> &out, SymbolID entityId, int mode)
{
    try {
        std::vector<int32_t> ids;
        collectContainerIds(ids, entityId, mode);
        IStringTable *strings = m_storage ? m_storage->getStringTable() : nullptr;
        for (int32_t id : ids) {
            ImmutableString text;
            // Without a string table the text stays default-constructed, yet it is still appended,
            // so out gains one entry per container id.
            if (strings) strings->stringFromId(text, id);
            out.push_back(text);
        }
    } catch (const std::bad_alloc &) {
        return kResultOutOfMemory;
    }
    return QUORSDK_OK;
}

// ---- parsing

int ContainerEntityMapCreator::create(SharedPtr<ContainerEntityMap> &out, SharedPtr<__ISimpleIStream> stream)
{
    ContainerEntityMap *created = new ContainerEntityMap(m_storage);
    if (!created) return kResultUnreadable;
    SharedPtr<ContainerEntityMap> map;
    try {
        map = SharedPtr<ContainerEntityMap>(created);
    } catch (const std::bad_alloc &) {
        return kResultUnreadable;
    }
    // The handlers write straight into map, and out is assigned after a successful parse, so a
    // failed one never exposes a half-filled map.
    handler_ContainerEntityMapStruct handler(*map);
    int rc = parseFirstValue(stream, m_storage, nullptr, tid_STRUCT, &handler);
    if (rc != QUORSDK_OK) return rc;
    out = map;
    return QUORSDK_OK;
}

// Lists under other fields are not descended into and are no error, so additional fields don't
// stop the parse.
int handler_ContainerEntityMapStruct::handleList(StreamParser *parser, SymbolID field)
{
    if (field == kSym_container_list) {
        handler_ContainerList list(m_map);
        return parser->parseContainer(&list);
    }
    if (field == kSym_entity_dependencies) {
        handler_EntityDependenciesList list(m_map);
        return parser->parseContainer(&list);
    }
    return 0;
}

int handler_ContainerList::handleStruct(StreamParser *parser, SymbolID)
{
    handler_ContainerStruct container(m_map);
    return parser->parseContainer(&container);
}

int handler_ContainerStruct::handleValue(StreamParser *, SymbolID field, PropertyValue value)
{
    // The string's payload is kept as the container id; getContainersForEntity later turns it back
    // into text through the storage's string table.
    if (field == kSym_id && value.isString()) {
        m_containerId = value.getPayload();
        m_hasId = true;
    }
    return 0;
}

int handler_ContainerStruct::handleList(StreamParser *parser, SymbolID field)
{
    if (field != kSym_contains) return 0;
    // Entities collect in m_entities rather than going to the map directly, because "contains" may
    // come before the id in the struct.
    handler_EntityList list(m_entities);
    return parser->parseContainer(&list);
}

int handler_ContainerStruct::handleEnd(StreamParser *)
{
    // The id can be judged missing just here, once every field has been read. None of this
    // container's entities are added then.
    if (!m_hasId) return kMissingId;
    for (SymbolID entity : m_entities) m_map.addEntity(entity, m_containerId);
    return 0;
}

int handler_EntityDependenciesList::handleStruct(StreamParser *parser, SymbolID)
{
    handler_EntityDependenciesStruct dependencies(m_map);
    return parser->parseContainer(&dependencies);
}

int handler_EntityDependenciesStruct::handleValue(StreamParser *, SymbolID field, PropertyValue value)
{
    // An id that isn't a symbol is ignored, which handleEnd then reports as missing.
    if (field == kSym_id && value.isSymbol()) m_entityId = value.getInt();
    return 0;
}

int handler_EntityDependenciesStruct::handleList(StreamParser *parser, SymbolID field)
{
    if (field == kSym_mandatory_dependencies) {
        handler_EntityList list(m_mandatory);
        return parser->parseContainer(&list);
    }
    if (field == kSym_optional_dependencies) {
        handler_EntityList list(m_optional);
        return parser->parseContainer(&list);
    }
    return 0;
}

int handler_EntityDependenciesStruct::handleEnd(StreamParser *)
{
    // Symbol 0 stands for "no id seen", so it can't be used as an entity id here.
    if (m_entityId == 0) return kMissingId;
    // Empty lists are not stored. As the first stored list wins, an empty one would otherwise
    // block a later struct for the same entity.
    if (!m_mandatory.empty()) m_map.setMandatoryDependencies(m_entityId, m_mandatory);
    if (!m_optional.empty()) m_map.setOptionalDependencies(m_entityId, m_optional);
    return 0;
}

int handler_EntityList::handleValue(StreamParser *, SymbolID, PropertyValue value)
{
    // Values of other kinds are passed over without failing the list.
    if (value.isSymbol()) m_ids.push_back(value.getInt());
    return 0;
}

}  // namespace quorsdk
