/*
 * Holds a book's navigation data: type-to-container maps, kept by reading order and by section.
 * ensureLoaded parses the stored objects into m_registry and then into m_bookNavigation and
 * m_sectionNavigation; the getters here do not call it, so they see just what has been set so far.
 * Lookups hand out a NavigationProvider, a view on one shared type map, so a container added
 * through it reaches serialize when that map is part of m_bookNavigation. BookLandmarks indexes
 * the units of one landmarks container by landmark type. m_mutex guards the two navigation
 * pointers and the lookups made through them.
 */
#include "BookNavigationInfo.h"

#include "IBookStorage.h"
#include "IDigitalBook.h"
#include "IIonWriter.h"
#include "IObjectStream.h"
#include "NavigationCreators.h"
#include "SDKLog.h"

namespace quorsdk {

namespace {

const char kSource[] = "BookNavigationInfo";

// A null object or a failed getStream gives an empty stream, so callers pass the result straight
// to a creator and judge by the creator's return code.
SharedPtr<__ISimpleIStream> contentOf(const SharedPtr<IObjectStream> &object)
{
    SharedPtr<__ISimpleIStream> stream;
    if (object && object->getStream(stream) != 0) stream.reset();
    return stream;
}

// The first stored object of the type; empty when there is none.
SharedPtr<IObjectStream> firstObject(const SharedPtr<IBookStorage> &storage, SymbolID type)
{
    ObjectStreamVector objects;
    if (storage->getObjectsByType(objects, type) != 0 || objects.empty()) return SharedPtr<IObjectStream>();
    return objects.front();
}

}  // namespace

// ---- NavigationProvider

bool NavigationProvider::hasNavigationContainer(eNavType type) { return m_map && m_map->contains(type); }

int NavigationProvider::getNavigationContainer(SharedPtr<INavigationContainer> &out, eNavType type)
{
    const SharedPtr<__NavigationContainer> *found = m_map ? m_map->find(type) : nullptr;
    if (!found || !*found) return kNavNotFound;
    out = SharedPtr<INavigationContainer>(*found);
    return 0;
}

int NavigationProvider::getNavigationContainers(NavigationContainerVector &out)
{
    if (!m_map) return 0;
    for (const auto &entry : *m_map)
        if (entry.second) out.push_back(SharedPtr<INavigationContainer>(entry.second));
    return 0;
}

// Accepts only containers that are __NavigationContainer underneath and can report their type. A
// container already held for that type is replaced, and the change shows in other providers that
// share the map.
int NavigationProvider::addNavigationContainer(const SharedPtr<INavigationContainer> &container)
{
    SharedPtr<__NavigationContainer> own = boost::dynamic_pointer_cast<__NavigationContainer>(container);
    if (!own || !m_map) return kNavMissing;
    eNavType type = kSym_null;
    if (own->getNavType(type) != 0) return kNavMissing;
    (*m_map)[type] = own;
    return 0;
}

// ---- BookLandmarks

int BookLandmarks::initialize()
{
    // The container is held weakly and may be gone by now. That leaves the landmarks empty with a
    // success code, and getLandmark then answers kNavNotFound.
    SharedPtr<__NavigationContainer> container = m_container.lock();
    if (!container) return 0;
    NavigationUnitVector units;
    int rc = container->getNavigationUnits(units);
    if (rc != 0) return rc;
    for (const auto &unit : units) {
        PropertyValue type;
        if (!unit || unit->getProperty(kSym_landmark_type, type) != 0 || type.isUnset()) continue;
        m_landmarks.insert(static_cast<SymbolID>(type.getPayload()), unit);
    }
    return 0;
}

int BookLandmarks::getLandmark(SharedPtr<INavigationUnit> &out, SymbolID type)
{
    const SharedPtr<INavigationUnit> *found = m_landmarks.find(type);
    if (!found || !*found) return kNavNotFound;
    out = *found;
    return 0;
}

// ---- BookNavigationInfo

BookNavigationInfo::BookNavigationInfo(IDigitalBook *book) : m_book(book), m_loaded(false) {}

BookNavigationInfo::~BookNavigationInfo() {}

SharedPtr<BookNavigation> BookNavigationInfo::getBookNavigation()
{
    ScopedMutexLock lock(&m_mutex);
    return m_bookNavigation;
}

SharedPtr<SectionNavigation> BookNavigationInfo::getSectionNavigation()
{
    ScopedMutexLock lock(&m_mutex);
    return m_sectionNavigation;
}

// Has no failure code: an unknown reading order gets an empty map, stored under its name so that
// later callers share it and serialize writes it too. kSym_default means the first reading order
// present, whatever its name; with none present, a map is stored under kSym_default itself.
int BookNavigationInfo::getNavigationProvider(SharedPtr<INavigationProvider> &out, SymbolID readingOrder)
{
    SharedPtr<NavigationTypeMap> map;
    {
        // The renderer and the application ask at the same time; a new name is inserted here.
        ScopedMutexLock lock(&m_mutex);
        if (!m_bookNavigation) adoptShared(m_bookNavigation, new BookNavigation());
        if (m_bookNavigation) {
            if (readingOrder == kSym_default && !m_bookNavigation->empty()) {
                map = m_bookNavigation->begin()->second;
            } else {
                SharedPtr<NavigationTypeMap> *found = m_bookNavigation->find(readingOrder);
                if (found) map = *found;
            }
            if (!map && adoptShared(map, new NavigationTypeMap())) m_bookNavigation->insert(readingOrder, map);
        }
    }
    // A provider still needs a map if none could be made above. This one is private to it, so
    // containers added there do not reach other providers.
    if (!map) map = SharedPtr<NavigationTypeMap>(new NavigationTypeMap());
    out = SharedPtr<INavigationProvider>(new NavigationProvider(map));
    return 0;
}

int BookNavigationInfo::getSectionNavigationProvider(SharedPtr<INavigationProvider> &out, SymbolID section)
{
    SharedPtr<NavigationTypeMap> map;
    {
        ScopedMutexLock lock(&m_mutex);
        if (!m_sectionNavigation) {
            lock.unlock();
            sdkLog(0, kSource, __LINE__, "%s:Section Navigation not initialized ( Errorcode : %d )\r", kLogError,
                   kNavNotFound);
            return kNavNotFound;
        }
        SharedPtr<NavigationTypeMap> *found = m_sectionNavigation->find(section);
        if (!found || !*found) return kNavNotFound;
        map = *found;
    }
    out = SharedPtr<INavigationProvider>(new NavigationProvider(map));
    return 0;
}

int BookNavigationInfo::getBookLandmarks(SharedPtr<IBookLandmarks> &out, SymbolID readingOrder)
{
    SharedPtr<INavigationProvider> provider;
    int rc = getNavigationProvider(provider, readingOrder);
    if (rc != 0) return rc;
    SharedPtr<INavigationContainer> container;
    if ((rc = provider->getNavigationContainer(container, kSym_landmarks)) != 0) return rc;
    SharedPtr<BookLandmarks> landmarks;
    if (!adoptShared(landmarks, new BookLandmarks(boost::dynamic_pointer_cast<__NavigationContainer>(container))))
        return kNavMissing;
    rc = landmarks->initialize();
    if (rc != 0) {
        sdkLog(0, kSource, __LINE__, "%s:Error while initializing landmarks for reading order %d with errcode %d\r",
               kLogError, static_cast<int>(readingOrder), rc);
        return rc;
    }
    out = landmarks;
    return 0;
}

// Writes one annotated list with a struct for each reading order, holding its name and its
// containers. With inlineContainers the containers are written inside the list; otherwise a named
// one appears there as a symbol and its body follows the outer list. For example, a named A and an
// unnamed B give A's symbol and B's body in the list, then A's body at the end. After the first
// error rc stops all further writing.
int BookNavigationInfo::serialize(const SharedPtr<IIonWriter> &writer, bool inlineContainers)
{
    ScopedMutexLock lock(&m_mutex);
    // Checked before the writer, so a null writer is accepted when there is nothing to write.
    if (!m_bookNavigation || m_bookNavigation->empty()) return 0;
    if (!writer) return kNavMissing;
    std::vector<SharedPtr<__NavigationContainer>> named;
    int rc = writer->addAnnotationSymbol(kSym_book_navigation);
    if (rc == 0) rc = writer->startContainer(0, tid_LIST);
    for (auto order = m_bookNavigation->begin(); rc == 0 && order != m_bookNavigation->end(); ++order) {
        rc = writer->startContainer(0, tid_STRUCT);
        if (rc == 0) rc = writer->writeSymbol(kSym_reading_order_name, order->first);
        if (rc == 0) rc = writer->startContainer(kSym_nav_containers, tid_LIST);
        if (rc == 0 && order->second) {
            for (auto it = order->second->begin(); rc == 0 && it != order->second->end(); ++it) {
                const SharedPtr<__NavigationContainer> &container = it->second;
                if (!container) continue;
                SymbolID name = 0;
                // A container without a name cannot be named: it is written in place.
                if (inlineContainers || container->getName(name) != 0) {
                    rc = container->serialize(writer.get());
                } else {
                    rc = writer->writeSymbol(0, name);
                    named.push_back(container);
                }
            }
        }
        if (rc == 0) rc = writer->finishContainer();
        if (rc == 0) rc = writer->finishContainer();
    }
    if (rc == 0) rc = writer->finishContainer();
    // Bodies can start only now, with the outer list closed; written earlier they would land
    // inside it.
    for (size_t i = 0; rc == 0 && i < named.size(); ++i) rc = named[i]->serialize(writer.get());
    return rc;
}

// Parses the stored objects of one type and registers the results, so that creators given the
// registry can find them. An object that fails to parse is skipped and the rest still load. Units
// are registered under their own name, groups under the object id, and containers under the name
// they report.
void BookNavigationInfo::loadObjects(const SharedPtr<IBookStorage> &storage, SymbolID type)
{
    ObjectStreamVector objects;
    if (storage->getObjectsByType(objects, type) != 0) return;
    for (const auto &object : objects) {
        if (!object) continue;
        SymbolID id = object->getId();
        // Skips ids already registered or being loaded. A successful beginLoading must be paired
        // with the endLoading below, so a failure in between has to fall through and not leave the
        // loop.
        if (m_registry.find(id) || !m_registry.beginLoading(id)) continue;
        SharedPtr<__ISimpleIStream> stream = contentOf(object);
        SharedPtr<__NavigationContainerEntry> entry;
        SymbolID name = 0;
        if (type == kSym_nav_unit) {
            SharedPtr<__NavigationUnit> unit;
            NavigationUnitCreator creator(m_book, &m_registry);
            if (creator.create(unit, stream) == 0) {
                name = unit->getName();
                adoptShared(entry, new __NavigationContainerEntry(SharedPtr<INavigationUnit>(unit)));
            }
        } else if (type == kSym_conditional_nav_group_unit) {
            SharedPtr<__ConditionalNavigationGroupUnit> group;
            ConditionalNavGroupUnitCreator creator(m_book, &m_registry);
            if (creator.create(group, stream) == 0) {
                name = id;
                adoptShared(entry, new __NavigationContainerEntry(group));
            }
        } else {
            SharedPtr<__NavigationContainer> container;
            NavigationContainerCreator creator(m_book, &m_registry);
            if (creator.create(container, stream) == 0) {
                container->getName(name);
                adoptShared(entry, new __NavigationContainerEntry(container));
            }
        }
        m_registry.endLoading(id);
        if (entry) m_registry.add(name, entry);
    }
}

// The flag is tested without the lock first, then again under it, so that two threads arriving
// together load once. It is set even when the storage is unavailable or a list fails to parse, so
// such a load is not repeated and the result is 0 either way.
int BookNavigationInfo::ensureLoaded()
{
    if (m_loaded.load(std::memory_order_acquire)) return 0;
    ScopedMutexLock lock(&m_mutex);
    if (m_loaded.load(std::memory_order_relaxed)) return 0;
    SharedPtr<IBookStorage> storage;
    if (m_book && m_book->getBookStorage(storage) == 0 && storage) {
        // Units before the groups and containers that name them, containers before the
        // navigation lists.
        loadObjects(storage, kSym_nav_unit);
        loadObjects(storage, kSym_conditional_nav_group_unit);
        loadObjects(storage, kSym_nav_container);
        SharedPtr<IObjectStream> object = firstObject(storage, kSym_section_navigation);
        if (object) {
            SectionNavigationCreator creator(m_book, &m_registry);
            SharedPtr<SectionNavigation> navigation;
            if (creator.create(navigation, contentOf(object)) == 0) m_sectionNavigation = navigation;
        }
        object = firstObject(storage, kSym_book_navigation);
        if (object) {
            BookNavigationCreator creator(m_book, &m_registry);
            SharedPtr<BookNavigation> navigation;
            // A list that fails to parse is dropped. A parsed one replaces any m_bookNavigation
            // that getNavigationProvider made earlier, and providers handed out before that keep
            // the old maps, so load before asking for providers.
            if (creator.create(navigation, contentOf(object)) == 0) m_bookNavigation = navigation;
        }
    }
    m_loaded.store(true, std::memory_order_release);
    return 0;
}

}  // namespace quorsdk
