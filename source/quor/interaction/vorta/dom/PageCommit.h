// Writing an edited page's node tree back into the book: the page's storyline gets one
// page container whose children mirror the nodes. A node that carries the id of a structure
// of the old page reuses it; the others get new structures; old structures no node claims
// are marked deleted. Every object touched is registered with the book's object cache; the
// book is not stored. One synchronous pass without locks; the text of a text node may throw
// QuorException (the page's content iterator).
#ifndef QUOR_INTERACTION_VORTA_DOM_PAGECOMMIT_H
#define QUOR_INTERACTION_VORTA_DOM_PAGECOMMIT_H

#include <cstdint>
#include <unordered_map>

#include "IStructure.h"
#include "PropertyValue.h"
#include "SharedPtr.h"
#include "UlxSymbols.h"

namespace quorsdk {
class IDigitalBook;
class IObjectFactory;
class IResource;
class __PropertyList;
}

namespace quor {

class RenderNode;
struct QshShapeStyle;

// The structures of the old page by structureIdOf.
typedef std::unordered_map<int32_t, quorsdk::SharedPtr<quorsdk::IStructure>> StructureIdMap;

// Rewrites the page of the section from the root node; false when the section, its single
// template, the template's storyline or the page container is missing, or when the page's
// structures or nodes lie deeper than the container-tree cap (the page container then
// keeps its children).
bool commitPage(quorsdk::IDigitalBook &book, int32_t sectionId, RenderNode &root);

// ulx_id as an integer when set and not 0, else the structure's own id.
int32_t structureIdOf(quorsdk::IStructure &structure);
// Registers every structure below the one (depth first, in order), resets it to unchanged
// and maps it by id; false, with the walk stopped, below the container-tree cap.
bool collectStructures(StructureIdMap &map, quorsdk::IStructure &structure, int32_t depth = 0);
// Rebuilds the parent's children from the node's; false below the container-tree cap.
bool serialiseRenderChildren(quorsdk::IDigitalBook &book, RenderNode &node, quorsdk::IStructure &parent,
                             quorsdk::IObjectFactory &factory, StructureIdMap &map, int32_t depth = 0);
// The structure of one node, taken from the map or made new; empty when none can be made.
quorsdk::SharedPtr<quorsdk::IStructure> serialiseRenderNode(quorsdk::IDigitalBook &book,
                                                            quorsdk::IObjectFactory &factory, RenderNode &node,
                                                            StructureIdMap &map);
void copyTextStyle(RenderNode &node, quorsdk::__PropertyList &properties);
bool writeTextNode(quorsdk::IStructure &structure, RenderNode &node);
bool writeImageNode(quorsdk::IDigitalBook &book, quorsdk::IStructure &structure, RenderNode &node);
// A new resource of the book named by its own id; empty on failure.
quorsdk::SharedPtr<quorsdk::IResource> createImageResource(quorsdk::IDigitalBook &book);
bool writeVectorNode(quorsdk::IDigitalBook &book, quorsdk::IStructure &structure, RenderNode &node);
// The shape's path commands as a vector of numbers; unset without commands.
quorsdk::PropertyValue makePathValue(const QshShapeStyle &shape);
// Cap 1 round, 2 square, else butt; join 1 round, 2 bevel, else miter.
quorsdk::SymbolID lineCapSymbol(int32_t code);
quorsdk::SymbolID lineJoinSymbol(int32_t code);

}  // namespace quor

#endif
