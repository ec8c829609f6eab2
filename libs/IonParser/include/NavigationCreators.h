// Readers of the navigation entities: `nav_unit`, `conditional_nav_group_unit`,
// `nav_container`, `section_navigation` and `book_navigation`. Names that one entity uses for
// another are resolved through the registry, and a name it does not hold yet is read from the
// book's storage on the spot and registered. A stored object is never read again while it is
// being read (a reference back to it adds nothing), and objects nest at most
// kMaxNavigationDepth levels deep (deeper: 4).
#ifndef QUORSDK_NAVIGATIONCREATORS_H
#define QUORSDK_NAVIGATIONCREATORS_H

#include <vector>

#include "AbstractCreator.h"
#include "AbstractParserHandler.h"
#include "Navigation.h"
#include "SharedPtr.h"

namespace quorsdk {

class StreamParser;

// Handlers share the book and the registry (neither owned).
class QUORSDK_API NavigationHandler : public AbstractParserHandler {
public:
    NavigationHandler(IDigitalBook *book, NavigationRegistry *registry)
        : AbstractParserHandler(book), m_registry(registry)
    {
    }
    // Struct and list fields a handler does not name are skipped.
    int handleStruct(StreamParser *, SymbolID) override { return 0; }
    int handleList(StreamParser *, SymbolID) override { return 0; }

protected:
    // Parses the current struct as one more level of nested objects: 4 at the depth limit.
    int parseObject(StreamParser *parser, AbstractParserHandler *handler);

    NavigationRegistry *m_registry;
};

// A book_navigation list: one reading-order struct per item.
class QUORSDK_API handler_BookNavigation : public NavigationHandler {
public:
    handler_BookNavigation(IDigitalBook *book, NavigationRegistry *registry, BookNavigation &target)
        : NavigationHandler(book, registry), m_target(target)
    {
    }
    int handleStruct(StreamParser *parser, SymbolID field) override;

private:
    BookNavigation &m_target;
};

// {reading_order_name, nav_containers}: a non-empty type map goes in under the name
// (default when absent), unless the name is there already.
class QUORSDK_API handler_ReadingOrderNavigationStruct : public NavigationHandler {
public:
    handler_ReadingOrderNavigationStruct(IDigitalBook *book, NavigationRegistry *registry,
                                         HashMap<SymbolID, SharedPtr<NavigationTypeMap>> &target,
                                         SymbolID nameField = kSym_reading_order_name);
    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;
    int handleList(StreamParser *parser, SymbolID field) override;
    int handleEnd(StreamParser *parser) override;

protected:
    HashMap<SymbolID, SharedPtr<NavigationTypeMap>> &m_target;
    SymbolID m_nameField;
    SymbolID m_name;
    SharedPtr<NavigationTypeMap> m_map;
};

class QUORSDK_API handler_SectionNavigationList : public NavigationHandler {
public:
    handler_SectionNavigationList(IDigitalBook *book, NavigationRegistry *registry, SectionNavigation &target)
        : NavigationHandler(book, registry), m_target(target)
    {
    }
    int handleStruct(StreamParser *parser, SymbolID field) override;

private:
    SectionNavigation &m_target;
};

// {section_name, nav_containers}: as a reading order, but a struct without a section name
// is dropped.
class QUORSDK_API handler_SectionNavigationStruct : public handler_ReadingOrderNavigationStruct {
public:
    handler_SectionNavigationStruct(IDigitalBook *book, NavigationRegistry *registry, SectionNavigation &target)
        : handler_ReadingOrderNavigationStruct(book, registry, target, kSym_section_name)
    {
    }
    int handleEnd(StreamParser *parser) override;
};

// nav_containers: names of containers (40 for one neither registered nor stored) and inline
// containers, into the type map (a type already there keeps its container).
class QUORSDK_API handler_NavigationContainerList : public NavigationHandler {
public:
    handler_NavigationContainerList(IDigitalBook *book, NavigationRegistry *registry, NavigationTypeMap &target)
        : NavigationHandler(book, registry), m_target(target)
    {
    }
    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;
    int handleStruct(StreamParser *parser, SymbolID field) override;

private:
    void insert(const SharedPtr<__NavigationContainer> &container);

    NavigationTypeMap &m_target;
};

class QUORSDK_API handler_NavigationContainerStruct : public NavigationHandler {
public:
    handler_NavigationContainerStruct(IDigitalBook *book, NavigationRegistry *registry,
                                      const SharedPtr<__NavigationContainer> &container);
    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;
    int handleList(StreamParser *parser, SymbolID field) override;
    // Other structs become property-list values.
    int handleStruct(StreamParser *parser, SymbolID field) override
    {
        return AbstractParserHandler::handleStruct(parser, field);
    }
    int handleEnd(StreamParser *parser) override;

private:
    SharedPtr<__NavigationContainer> m_container;
    SharedPtr<__PropertyList> m_properties;
};

// A container's entries: names of units, groups or containers, and inline units.
class QUORSDK_API handler_NavigationContainerEntriesList : public NavigationHandler {
public:
    handler_NavigationContainerEntriesList(IDigitalBook *book, NavigationRegistry *registry)
        : NavigationHandler(book, registry)
    {
    }
    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;
    int handleStruct(StreamParser *parser, SymbolID field) override;

    NavigationEntryVector entries;
};

// A container's imports: names resolved at the end; those that cannot be are skipped.
class QUORSDK_API handler_NavigationContainerImportsList : public NavigationHandler {
public:
    handler_NavigationContainerImportsList(IDigitalBook *book, NavigationRegistry *registry)
        : NavigationHandler(book, registry)
    {
    }
    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;
    int handleEnd(StreamParser *parser) override;

    NavigationEntryVector entries;

private:
    std::vector<SymbolID> m_names;
};

class QUORSDK_API handler_NavigationUnitStruct : public NavigationHandler {
public:
    handler_NavigationUnitStruct(IDigitalBook *book, NavigationRegistry *registry,
                                 const SharedPtr<__NavigationUnit> &unit);
    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;
    int handleStruct(StreamParser *parser, SymbolID field) override;
    int handleList(StreamParser *parser, SymbolID field) override;
    int handleEnd(StreamParser *parser) override;

private:
    SharedPtr<__NavigationUnit> m_unit;
    SharedPtr<__PropertyList> m_properties;
};

// designation, enumeration, label and icon; anything else is ignored.
class QUORSDK_API handler_NavigationRepresentationStruct : public NavigationHandler {
public:
    handler_NavigationRepresentationStruct(IDigitalBook *book, const SharedPtr<__NavigationUnit> &unit);
    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;
    int handleEnd(StreamParser *parser) override;

private:
    SharedPtr<__NavigationUnit> m_unit;
    SharedPtr<__PropertyList> m_properties;
};

// A list of units: names of units (40 for one neither registered nor stored; a name
// registered as another kind adds nothing) and inline units.
class QUORSDK_API handler_NavigationEntriesList : public NavigationHandler {
public:
    handler_NavigationEntriesList(IDigitalBook *book, NavigationRegistry *registry)
        : NavigationHandler(book, registry)
    {
    }
    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;
    int handleStruct(StreamParser *parser, SymbolID field) override;

    NavigationUnitVector units;
};

class QUORSDK_API handler_ConditionalNavigationGroupUnit : public NavigationHandler {
public:
    handler_ConditionalNavigationGroupUnit(IDigitalBook *book, NavigationRegistry *registry,
                                           const SharedPtr<__ConditionalNavigationGroupUnit> &group)
        : NavigationHandler(book, registry), m_group(group)
    {
    }
    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;
    int handleList(StreamParser *parser, SymbolID field) override;

private:
    SharedPtr<__ConditionalNavigationGroupUnit> m_group;
};

class QUORSDK_API handler_OrientationSpecificNavGroupList : public NavigationHandler {
public:
    handler_OrientationSpecificNavGroupList(IDigitalBook *book, NavigationRegistry *registry)
        : NavigationHandler(book, registry)
    {
    }
    int handleStruct(StreamParser *parser, SymbolID field) override;

    std::vector<SharedPtr<__ConditionalNavigationGroupUnitEntry>> alternatives;
};

class QUORSDK_API handler_OrientationSpecificNavGroup : public NavigationHandler {
public:
    handler_OrientationSpecificNavGroup(IDigitalBook *book, NavigationRegistry *registry,
                                        const SharedPtr<__ConditionalNavigationGroupUnitEntry> &alternative)
        : NavigationHandler(book, registry), m_alternative(alternative)
    {
    }
    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;
    int handleList(StreamParser *parser, SymbolID field) override;

private:
    SharedPtr<__ConditionalNavigationGroupUnitEntry> m_alternative;
};

// Each creator reads the first value of an entity stream: 0 with out set, or 4 with out
// unchanged. Without a registry a creator resolves names through one of its own.
class QUORSDK_API NavigationCreatorBase : public AbstractCreator {
public:
    NavigationCreatorBase(IDigitalBook *book, NavigationRegistry *registry)
        : AbstractCreator(book), m_registry(registry ? registry : &m_ownRegistry)
    {
    }

protected:
    NavigationRegistry *m_registry;

private:
    NavigationRegistry m_ownRegistry;
};

class QUORSDK_API NavigationUnitCreator : public NavigationCreatorBase {
public:
    explicit NavigationUnitCreator(IDigitalBook *book, NavigationRegistry *registry = nullptr)
        : NavigationCreatorBase(book, registry)
    {
    }
    int create(SharedPtr<__NavigationUnit> &out, const SharedPtr<__ISimpleIStream> &stream);
};

class QUORSDK_API ConditionalNavGroupUnitCreator : public NavigationCreatorBase {
public:
    explicit ConditionalNavGroupUnitCreator(IDigitalBook *book, NavigationRegistry *registry = nullptr)
        : NavigationCreatorBase(book, registry)
    {
    }
    int create(SharedPtr<__ConditionalNavigationGroupUnit> &out, const SharedPtr<__ISimpleIStream> &stream);
};

// The container gets an id made from its parsed name.
class QUORSDK_API NavigationContainerCreator : public NavigationCreatorBase {
public:
    explicit NavigationContainerCreator(IDigitalBook *book, NavigationRegistry *registry = nullptr)
        : NavigationCreatorBase(book, registry)
    {
    }
    int create(SharedPtr<__NavigationContainer> &out, const SharedPtr<__ISimpleIStream> &stream);
};

class QUORSDK_API SectionNavigationCreator : public NavigationCreatorBase {
public:
    explicit SectionNavigationCreator(IDigitalBook *book, NavigationRegistry *registry = nullptr)
        : NavigationCreatorBase(book, registry)
    {
    }
    int create(SharedPtr<SectionNavigation> &out, const SharedPtr<__ISimpleIStream> &stream);
};

class QUORSDK_API BookNavigationCreator : public NavigationCreatorBase {
public:
    explicit BookNavigationCreator(IDigitalBook *book, NavigationRegistry *registry = nullptr)
        : NavigationCreatorBase(book, registry)
    {
    }
    int create(SharedPtr<BookNavigation> &out, const SharedPtr<__ISimpleIStream> &stream);
};

}  // namespace quorsdk

#endif
