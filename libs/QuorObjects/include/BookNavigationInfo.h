// The navigation of one opened book: its containers per reading order and per section,
// handed out through providers, its landmarks, and its written form. The navigation is read
// from the book once, when it is first asked for.
#ifndef QUORSDK_BOOKNAVIGATIONINFO_H
#define QUORSDK_BOOKNAVIGATIONINFO_H

#include <atomic>
#include <vector>

#include <boost/weak_ptr.hpp>

#include "HashMap.h"
#include "Mutex.h"
#include "Navigation.h"
#include "SDKExport.h"
#include "SDKMemory.h"
#include "SharedPtr.h"
#include "UlxSymbols.h"

namespace quorsdk {

class IBookStorage;
class IDigitalBook;
class IIonWriter;

typedef std::vector<SharedPtr<INavigationContainer>> NavigationContainerVector;

// The containers of one reading order or section, by type. Adding goes into the book's
// navigation itself.
class QUORSDK_API INavigationProvider {
public:
    QUORSDK_DECLARE_ALLOCATION
    virtual ~INavigationProvider() {}
    virtual bool hasNavigationContainer(eNavType type) = 0;
    // 13 (out untouched) when there is none of the type.
    virtual int getNavigationContainer(SharedPtr<INavigationContainer> &out, eNavType type) = 0;
    // Appends every container; 0.
    virtual int getNavigationContainers(NavigationContainerVector &out) = 0;
    // Stores it under its type, replacing one held; 1 without a type or for another kind.
    virtual int addNavigationContainer(const SharedPtr<INavigationContainer> &container) = 0;
};

class QUORSDK_API IBookLandmarks {
public:
    QUORSDK_DECLARE_ALLOCATION
    virtual ~IBookLandmarks() {}
    // The unit of the landmark type (toc, srl, cover_page ...); 13 (out untouched) when none.
    virtual int getLandmark(SharedPtr<INavigationUnit> &out, SymbolID type) = 0;
};

class QUORSDK_API IBookNavigationInfo {
public:
    QUORSDK_DECLARE_ALLOCATION
    virtual ~IBookNavigationInfo() {}
    // For the reading order `default`.
    virtual int getNavigationProvider(SharedPtr<INavigationProvider> &out) = 0;
    // Always 0: a reading order the book does not have gets an empty map, kept from then on.
    virtual int getNavigationProvider(SharedPtr<INavigationProvider> &out, SymbolID readingOrder) = 0;
    // 13 without section navigation (logged) or without that section.
    virtual int getSectionNavigationProvider(SharedPtr<INavigationProvider> &out, SymbolID section) = 0;
    virtual int getBookLandmarks(SharedPtr<IBookLandmarks> &out) = 0;
    // 13 when the reading order has no landmarks container.
    virtual int getBookLandmarks(SharedPtr<IBookLandmarks> &out, SymbolID readingOrder) = 0;
    // book_navigation::[{reading_order_name, nav_containers:[...]}...], the containers inline or
    // by name followed by one value each; 0 or the first writer error.
    virtual int serialize(const SharedPtr<IIonWriter> &writer, bool inlineContainers) = 0;
    // Whether the navigation was read from the book.
    virtual bool isInitialized() = 0;
};

class QUORSDK_API NavigationProvider : public INavigationProvider {
public:
    explicit NavigationProvider(const SharedPtr<NavigationTypeMap> &map) : m_map(map) {}
    bool hasNavigationContainer(eNavType type) override;
    int getNavigationContainer(SharedPtr<INavigationContainer> &out, eNavType type) override;
    int getNavigationContainers(NavigationContainerVector &out) override;
    int addNavigationContainer(const SharedPtr<INavigationContainer> &container) override;

private:
    SharedPtr<NavigationTypeMap> m_map;
};

class QUORSDK_API BookLandmarks : public IBookLandmarks {
public:
    // The container is read by initialize only, and not kept alive.
    explicit BookLandmarks(const SharedPtr<__NavigationContainer> &container) : m_container(container) {}
    // The flattened units (no orientation) by their landmark_type; the first of a type is
    // kept. 0.
    int initialize();
    int getLandmark(SharedPtr<INavigationUnit> &out, SymbolID type) override;

private:
    boost::weak_ptr<__NavigationContainer> m_container;
    HashMap<SymbolID, SharedPtr<INavigationUnit>> m_landmarks;
};

class QUORSDK_API BookNavigationInfo : public IBookNavigationInfo {
public:
    // The book (not owned) outlives this object.
    explicit BookNavigationInfo(IDigitalBook *book);
    ~BookNavigationInfo() override;
    BookNavigationInfo(const BookNavigationInfo &) = delete;
    BookNavigationInfo &operator=(const BookNavigationInfo &) = delete;

    int getNavigationProvider(SharedPtr<INavigationProvider> &out) override
    {
        return getNavigationProvider(out, kSym_default);
    }
    int getNavigationProvider(SharedPtr<INavigationProvider> &out, SymbolID readingOrder) override;
    int getSectionNavigationProvider(SharedPtr<INavigationProvider> &out, SymbolID section) override;
    int getBookLandmarks(SharedPtr<IBookLandmarks> &out) override { return getBookLandmarks(out, kSym_default); }
    int getBookLandmarks(SharedPtr<IBookLandmarks> &out, SymbolID readingOrder) override;
    int serialize(const SharedPtr<IIonWriter> &writer, bool inlineContainers) override;
    bool isInitialized() override { return m_loaded.load(std::memory_order_acquire); }

    // Reads the book's navigation entities once (units, groups, containers, then the
    // section and book navigation); later calls, also after failures, do nothing. 0.
    int ensureLoaded();
    int initialize() { return ensureLoaded(); }

    // Only while no other thread uses the navigation.
    NavigationRegistry &getRegistry() { return m_registry; }
    SharedPtr<BookNavigation> getBookNavigation();
    SharedPtr<SectionNavigation> getSectionNavigation();

private:
    void loadObjects(const SharedPtr<IBookStorage> &storage, SymbolID type);

    IDigitalBook *m_book;
    std::atomic<bool> m_loaded;
    SharedPtr<BookNavigation> m_bookNavigation;
    SharedPtr<SectionNavigation> m_sectionNavigation;
    NavigationRegistry m_registry;
    // Loading, and every look-up or change of the two navigation maps.
    Mutex m_mutex;
};

}  // namespace quorsdk

#endif
