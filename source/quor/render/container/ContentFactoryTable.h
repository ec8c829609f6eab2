// The process-wide table from a structure's type symbol to the creator of its container:
// filled by the library's initialisation, freed by its shut-down. Safe from any thread.
#ifndef QUOR_RENDER_CONTAINER_CONTENTFACTORYTABLE_H
#define QUOR_RENDER_CONTAINER_CONTENTFACTORYTABLE_H

#include <vector>

#include "UlxSymbols.h"
#include "render/property/RenderPropertyList.h"

namespace quor {

class Container;

// A new container over the node, owned by the caller; null when none can be made.
typedef Container *(*ContainerCreator)(const RenderPropertyListPtr &node);

class ContentFactoryTable {
public:
    // Creates the table when absent; an existing entry for the symbol stays.
    static void add(quorsdk::SymbolID type, ContainerCreator creator);
    static void remove(quorsdk::SymbolID type);
    // Frees the table.
    static void destroy();
    static bool exists();
    // The registered symbols in the order they were added; empty without a table.
    static std::vector<quorsdk::SymbolID> ids();
    // The registered creator's container; null without a table or a creator.
    static Container *create(quorsdk::SymbolID type, const RenderPropertyListPtr &node);
};

// Registers the creators of the structure types the renderer lays out.
void registerContentFactories();
void unregisterContentFactories();

void registerContainerCreator(quorsdk::SymbolID type, ContainerCreator creator);
void unregisterContainerCreator(quorsdk::SymbolID type);
void destroyContainerRegistry();
Container *createRegisteredContainer(quorsdk::SymbolID type, const RenderPropertyListPtr &node);

}  // namespace quor

#endif
