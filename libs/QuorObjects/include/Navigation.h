// A book's navigation aids (table of contents, landmarks, page list, thumbnails ...): named
// containers of entries, where an entry is a navigation unit (a labelled target with child
// units), a group of units chosen by screen orientation, or another container. A container
// flattens its entries into one chain of units for an orientation and finds the unit of a
// position id in that chain.
#ifndef QUORSDK_NAVIGATION_H
#define QUORSDK_NAVIGATION_H

#include <atomic>
#include <cstdint>
#include <vector>

#include <boost/enable_shared_from_this.hpp>
#include <boost/weak_ptr.hpp>

#include "HashMap.h"
#include "Position.h"
#include "PropertyList.h"
#include "PropertyValue.h"
#include "SDKExport.h"
#include "SDKMemory.h"
#include "SharedPtr.h"
#include "StringTable.h"
#include "UlxObject.h"
#include "UlxSymbols.h"

namespace quorsdk {

class IDigitalBook;
class IIonWriter;
class IObjectFactory;
class __NavigationContainer;
class __ConditionalNavigationGroupUnit;
struct __NavigationContainerEntry;

// Result codes of the navigation besides 0.
enum {
    kNavMissing = 1,      // absent property, target, link, child list; a foreign implementation
    kNavOutOfRange = 2,   // an index not below the count
    kNavParseFailed = 4,  // an entity that could not be read (also one nested too deeply)
    kNavNotFound = 13,
    kNavUnresolved = 40,  // a name neither registered nor stored
};

// The most levels of nested navigation objects that parsing, flattening, searching and
// writing follow; deeper ones are refused (parsing: 4) or left out.
constexpr int kMaxNavigationDepth = 256;

// The type of a container: the symbol of its nav_type (toc, thumbnails, landmarks,
// page_list or any other); null (348) when none is set.
typedef uint32_t eNavType;

class INavigationUnit;
typedef std::vector<SharedPtr<INavigationUnit>> NavigationUnitVector;

class QUORSDK_API INavigationUnit {
public:
    QUORSDK_DECLARE_ALLOCATION
    virtual ~INavigationUnit() {}
    // The texts of designation, enumeration and label; 1 (out untouched) when absent.
    virtual int getDesignation(ImmutableString &out) = 0;
    virtual int getEnumeration(ImmutableString &out) = 0;
    virtual int getLabel(ImmutableString &out) = 0;
    // The icon's symbol; 1 when absent.
    virtual int getIcon(SymbolID &out) = 0;
    // A copy of the target; 1 when the unit has none.
    virtual int getTargetPosition(Position &out) = 0;
    // The target's position id, computed once; 1 without a target, else the conversion's code.
    virtual int getTargetPositionId(uint32_t &out) = 0;
    // The linked unit (possibly empty); 1 when empty.
    virtual int getParent(SharedPtr<INavigationUnit> &out) = 0;
    virtual int getNext(SharedPtr<INavigationUnit> &out) = 0;
    virtual int getPrevious(SharedPtr<INavigationUnit> &out) = 0;
    // Out cleared, then the children; 1 when there are none.
    virtual int getChildren(NavigationUnitVector &out) = 0;
    // From the representation, else the other properties; 1 (out unset) when neither has it.
    virtual int getProperty(SymbolID property, PropertyValue &out) = 0;
    virtual int setProperty(SymbolID property, const PropertyValue &value) = 0;
    // Inserts before the child at the index, or appends; 1 for a unit of another kind.
    virtual int insertChild(const SharedPtr<INavigationUnit> &child, uint32_t index) = 0;
    // 2 when the index is not below the count.
    virtual int removeChild(uint32_t index) = 0;
    virtual int removeAllChildren() = 0;
    virtual uint32_t getChildCount() = 0;
};

class QUORSDK_API __NavigationUnit : public INavigationUnit, public boost::enable_shared_from_this<__NavigationUnit> {
public:
    // The book (not owned) gives the string table and the position info.
    explicit __NavigationUnit(IDigitalBook *book);
    ~__NavigationUnit() override;
    __NavigationUnit(const __NavigationUnit &) = delete;
    __NavigationUnit &operator=(const __NavigationUnit &) = delete;

    int getDesignation(ImmutableString &out) override { return representationText(kSym_designation, out); }
    int getEnumeration(ImmutableString &out) override { return representationText(kSym_enumeration, out); }
    int getLabel(ImmutableString &out) override { return representationText(kSym_label, out); }
    int getIcon(SymbolID &out) override;
    int getTargetPosition(Position &out) override;
    int getTargetPositionId(uint32_t &out) override;
    int getParent(SharedPtr<INavigationUnit> &out) override { return linked(m_parent, out); }
    int getNext(SharedPtr<INavigationUnit> &out) override { return linked(m_next, out); }
    int getPrevious(SharedPtr<INavigationUnit> &out) override { return linked(m_previous, out); }
    int getChildren(NavigationUnitVector &out) override;
    int getProperty(SymbolID property, PropertyValue &out) override;
    int setProperty(SymbolID property, const PropertyValue &value) override;
    int insertChild(const SharedPtr<INavigationUnit> &child, uint32_t index) override;
    int removeChild(uint32_t index) override;
    int removeAllChildren() override;
    uint32_t getChildCount() override { return static_cast<uint32_t>(m_children.size()); }

    void setName(SymbolID name) { m_name = name; }
    SymbolID getName() const { return m_name; }
    // Copies the target; a position id computed earlier is kept.
    void setTargetPosition(const Position &target);
    void setRepresentation(const SharedPtr<__PropertyList> &list) { m_representation = list; }
    void setProperties(const SharedPtr<__PropertyList> &list) { m_properties = list; }
    // In the properties (not the representation).
    bool hasProperty(SymbolID property) const;
    // Links are read and written under one lock: flattening rewrites the links of units that
    // the renderer and the program read at the same time.
    void setParent(const SharedPtr<__NavigationUnit> &unit);
    void setNext(const SharedPtr<__NavigationUnit> &unit);
    void setPrevious(const SharedPtr<__NavigationUnit> &unit);
    // Links the last child to it and appends it; the parent link is the caller's.
    void appendChild(const SharedPtr<INavigationUnit> &child);
    // nav_unit::{properties..., representation:{...}, target_position:{id, offset},
    // entries:[children]}; an empty representation and a missing target are left out.
    // 0, the first writer error, or 4 below the depth limit.
    int serialize(IIonWriter *writer) { return serializeAt(writer, 0); }

    // The unit of another kind as this implementation; empty when it is not one.
    static SharedPtr<__NavigationUnit> cast(const SharedPtr<INavigationUnit> &unit);

private:
    int representationText(SymbolID property, ImmutableString &out);
    int linked(const boost::weak_ptr<__NavigationUnit> &link, SharedPtr<INavigationUnit> &out);
    int serializeAt(IIonWriter *writer, int depth);

    IDigitalBook *m_book;
    SymbolID m_name;
    SharedPtr<__PropertyList> m_representation;
    SharedPtr<__PropertyList> m_properties;
    Position m_target;
    std::atomic<uint32_t> m_positionId;  // 0xFFFFFFFF until computed
    boost::weak_ptr<__NavigationUnit> m_parent;
    boost::weak_ptr<__NavigationUnit> m_next;
    boost::weak_ptr<__NavigationUnit> m_previous;
    NavigationUnitVector m_children;
};

class QUORSDK_API INavigationContainer : public virtual IUlxObject {
public:
    ~INavigationContainer() override {}
    // The nav_type symbol; null (348) and 1 when it is not set as a symbol.
    virtual int getNavType(eNavType &out) = 0;
    virtual bool hasConditionalEntries() = 0;
    // Out cleared, then the flattened units of the orientation (null: none named); 0.
    virtual int getNavigationUnits(NavigationUnitVector &out, SymbolID orientation) = 0;
    virtual int getNavigationUnits(NavigationUnitVector &out) = 0;
    // The deepest unit at or before the position id; 13 (out empty) when there is none.
    virtual int findNavigationUnit(SharedPtr<INavigationUnit> &out, uint32_t positionId, SymbolID orientation) = 0;
    virtual int findNavigationUnit(SharedPtr<INavigationUnit> &out, uint32_t positionId) = 0;
    // 1 and unset when absent.
    virtual int getProperty(SymbolID property, PropertyValue &out) = 0;
    // As a unit entry before the entry at the index, or appended; 1 for a unit of another kind.
    virtual int insertNavigationUnit(const SharedPtr<INavigationUnit> &unit, uint32_t index) = 0;
    // 2 when the index is not below the count.
    virtual int removeEntry(uint32_t index) = 0;
    virtual int removeAllEntries() = 0;
    virtual uint32_t getEntryCount() = 0;
};

typedef std::vector<SharedPtr<__NavigationContainerEntry>> NavigationEntryVector;

class QUORSDK_API __NavigationContainer : public INavigationContainer, public UlxObject {
public:
    // Named by the symbol (0 for none), which is also its id.
    __NavigationContainer(IDigitalBook *book, SymbolID name);
    ~__NavigationContainer() override;

    // A new container of the type named by a fresh id of the book's object factory: 0, or
    // the factory's code (1 without a book or factory).
    static int create(IDigitalBook *book, eNavType type, SharedPtr<__NavigationContainer> &out);
    // The same with an id of the given factory.
    static int create(IDigitalBook *book, IObjectFactory &factory, eNavType type,
                      SharedPtr<__NavigationContainer> &out);

    int getNavType(eNavType &out) override;
    bool hasConditionalEntries() override { return m_hasConditionalEntries; }
    int getNavigationUnits(NavigationUnitVector &out, SymbolID orientation) override;
    int getNavigationUnits(NavigationUnitVector &out) override { return getNavigationUnits(out, kSym_null); }
    int findNavigationUnit(SharedPtr<INavigationUnit> &out, uint32_t positionId, SymbolID orientation) override;
    int findNavigationUnit(SharedPtr<INavigationUnit> &out, uint32_t positionId) override
    {
        return findNavigationUnit(out, positionId, kSym_null);
    }
    int getProperty(SymbolID property, PropertyValue &out) override;
    int insertNavigationUnit(const SharedPtr<INavigationUnit> &unit, uint32_t index) override;
    int removeEntry(uint32_t index) override;
    int removeAllEntries() override;
    uint32_t getEntryCount() override { return static_cast<uint32_t>(m_entries.size()); }

    SymbolID getObjectType() override { return kSym_nav_container; }
    int getReferences(UlxObjectInfoList &) override { return 0; }
    // nav_container::{properties..., entries:[units]}: only the unit entries are written.
    int serialize(const SharedPtr<IIonWriter> &writer, bool flag) override;
    int serialize(IIonWriter *writer);
    int setProperty(SymbolID property, const PropertyValue &value) override;

    // The nav_container_name symbol, cached; 1 (out 0) when it is not a symbol.
    int getName(SymbolID &out);
    void setName(SymbolID name) { m_name = name; }
    void setNavType(eNavType type);
    bool hasProperty(SymbolID property) const;
    // Copies the parsed properties into the container's own.
    void mergeProperties(const SharedPtr<__PropertyList> &list);
    // Appends the entry; a group, or a container with conditional entries, sets the flag.
    void addEntry(const SharedPtr<__NavigationContainerEntry> &entry);
    const NavigationEntryVector &getEntries() const { return m_entries; }

private:
    void collect(NavigationUnitVector &out, SymbolID orientation, int depth);

    SymbolID m_name;
    NavigationEntryVector m_entries;
    bool m_hasConditionalEntries;
    SharedPtr<__PropertyList> m_properties;
};

// One entry of a container: a unit (kind 0), a conditional group (1) or a container (2).
struct QUORSDK_API __NavigationContainerEntry {
    QUORSDK_DECLARE_ALLOCATION
    enum : uint32_t { kUnit = 0, kGroup = 1, kContainer = 2 };

    explicit __NavigationContainerEntry(const SharedPtr<INavigationUnit> &u) : kind(kUnit), unit(u) {}
    explicit __NavigationContainerEntry(const SharedPtr<__ConditionalNavigationGroupUnit> &g) : kind(kGroup), group(g) {}
    explicit __NavigationContainerEntry(const SharedPtr<__NavigationContainer> &c) : kind(kContainer), container(c) {}

    uint32_t kind;
    SharedPtr<INavigationUnit> unit;
    SharedPtr<__NavigationContainer> container;
    SharedPtr<__ConditionalNavigationGroupUnit> group;
};

// The units of one orientation (null when the book names none).
struct QUORSDK_API __ConditionalNavigationGroupUnitEntry {
    QUORSDK_DECLARE_ALLOCATION
    __ConditionalNavigationGroupUnitEntry() : orientation(kSym_null) {}
    SymbolID orientation;
    NavigationUnitVector units;
};

class QUORSDK_API __ConditionalNavigationGroupUnit {
public:
    QUORSDK_DECLARE_ALLOCATION
    __ConditionalNavigationGroupUnit() : name(0) {}
    // Appends a copy of the units of the first alternative of the orientation: 0, or 13.
    int selectUnits(SymbolID orientation, NavigationUnitVector &out) const;

    SymbolID name;
    std::vector<SharedPtr<__ConditionalNavigationGroupUnitEntry>> entrySet;
};

// The containers of one reading order or section, by type.
typedef HashMap<eNavType, SharedPtr<__NavigationContainer>> NavigationTypeMap;

// Type maps by reading-order name.
class QUORSDK_API BookNavigation : public HashMap<SymbolID, SharedPtr<NavigationTypeMap>> {};
// Type maps by section name.
class QUORSDK_API SectionNavigation : public HashMap<SymbolID, SharedPtr<NavigationTypeMap>> {};

// The named units, groups and containers of a book's navigation, and what keeps their
// loading finite: the stored objects being parsed (a reference back to one of them adds
// nothing) and the nesting of the objects being parsed.
class QUORSDK_API NavigationRegistry {
public:
    QUORSDK_DECLARE_ALLOCATION
    NavigationRegistry() : m_depth(0) {}

    // The entry of the name; empty when absent.
    SharedPtr<__NavigationContainerEntry> find(SymbolID name) const;
    // Keeps an entry registered earlier under the name: true when added. Name 0 is not kept.
    bool add(SymbolID name, const SharedPtr<__NavigationContainerEntry> &entry);
    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }

    // Marks a stored object as being parsed: false when it already is.
    bool beginLoading(SymbolID id);
    void endLoading(SymbolID id);
    // One more level of nested objects: false at the depth limit.
    bool enter();
    void leave();

private:
    HashMap<SymbolID, SharedPtr<__NavigationContainerEntry>> m_entries;
    std::vector<SymbolID> m_loading;
    int m_depth;
};

}  // namespace quorsdk

#endif
