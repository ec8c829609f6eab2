/*
 * Finds the function that builds a container for a structure's type symbol, and registers the ones
 * for the built-in types. One table behind a mutex is made by the first add and lives until
 * destroy. A lookup copies the creator out under the lock and calls it afterwards; the built-in
 * creators then pass the node to the container or content services. The free functions at the end
 * forward to the table, and both unregisterContentFactories and destroyContainerRegistry drop it
 * whole, with the entries added one by one.
 */
#include "render/container/ContentFactoryTable.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "PropertyValue.h"
#include "services/Services.h"

namespace quor {
namespace {

// Both members hold the same symbols and change together under the lock. The vector is there
// because the hash map does not keep the order of insertion.
struct Table {
    std::unordered_map<quorsdk::SymbolID, ContainerCreator> creators{8};
    std::vector<quorsdk::SymbolID> order;
};

std::mutex g_lock;
// Null before the first add and again after destroy; read and written only with g_lock held.
std::unique_ptr<Table> g_table;

Container *createLayout(const RenderPropertyListPtr &node, quorsdk::SymbolID defaultLayout)
{
    return services().containers->createLayoutContainer(node, defaultLayout);
}

Container *createKnockout(const RenderPropertyListPtr &node)
{
    Container *container = createLayout(node, quorsdk::kSym_fixed);
    if (container) services().containers->markKnockout(container);
    return container;
}

Container *createBlock(const RenderPropertyListPtr &node) { return createLayout(node, quorsdk::kSym_null); }

// Invisible unless the node sets its own visibility.
Container *createZoomTarget(const RenderPropertyListPtr &node)
{
    // The default is written into the node before the layout is made from it. A node without a
    // property list is left as it is.
    if (node && node->getPropertyList() && !node->getPropertyList()->hasProperty(quorsdk::kSym_visibility, false))
        node->setProperty(quorsdk::kSym_visibility, quorsdk::PropertyValue::makeFalse());
    return createBlock(node);
}

template <ContentClass kind>
Container *createContent(const RenderPropertyListPtr &node)
{
    // The kind is a template argument so that each instance is a plain function that fits
    // ContainerCreator, which has no place for it.
    return services().content->createContent(kind, node);
}

}  // namespace

void ContentFactoryTable::add(quorsdk::SymbolID type, ContainerCreator creator)
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (!g_table) g_table.reset(new Table);
    // emplace does not overwrite: adding A with x and then A with y keeps x, and A stands in the
    // order only once.
    if (g_table->creators.emplace(type, creator).second) g_table->order.push_back(type);
}

void ContentFactoryTable::remove(quorsdk::SymbolID type)
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (!g_table || g_table->creators.erase(type) == 0) return;
    auto &order = g_table->order;
    // The map did hold the symbol, so find cannot reach the end here, where erase would be
    // undefined.
    order.erase(std::find(order.begin(), order.end(), type));
}

void ContentFactoryTable::destroy()
{
    // Declared before the lock, the table is destroyed after it, so the memory is freed with the
    // mutex already released.
    std::unique_ptr<Table> table;
    std::lock_guard<std::mutex> lock(g_lock);
    table.swap(g_table);
}

bool ContentFactoryTable::exists()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_table != nullptr;
}

std::vector<quorsdk::SymbolID> ContentFactoryTable::ids()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_table ? g_table->order : std::vector<quorsdk::SymbolID>();
}

Container *ContentFactoryTable::create(quorsdk::SymbolID type, const RenderPropertyListPtr &node)
{
    // The creator runs outside the lock. The mutex is not recursive, so a creator that came back
    // to the table for a nested container would otherwise block itself.
    ContainerCreator creator = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (!g_table) return nullptr;
        auto it = g_table->creators.find(type);
        if (it == g_table->creators.end()) return nullptr;
        creator = it->second;
    }
    return creator ? creator(node) : nullptr;
}

void registerContentFactories()
{
    using namespace quorsdk;
    static const struct {
        SymbolID type;
        ContainerCreator creator;
    } kEntries[] = {
        {kSym_knockout, createKnockout},
        {kSym_sidebar, createBlock},
        {kSym_container, createBlock},
        {kSym_zoom_target, createZoomTarget},
        {kSym_text, createContent<ContentClass::Text>},
        {kSym_component, createContent<ContentClass::Component>},
        {kSym_list, createContent<ContentClass::List>},
        {kSym_listitem, createContent<ContentClass::ListItem>},
        {kSym_table, createContent<ContentClass::Table>},
        {kSym_table_row, createContent<ContentClass::TableRow>},
        {kSym_caption, createContent<ContentClass::Caption>},
        {kSym_horizontal_rule, createContent<ContentClass::HorizontalRule>},
        {kSym_qsh, createContent<ContentClass::SVG>},
        {kSym_image, createContent<ContentClass::Image>},
        {kSym_plugin, createContent<ContentClass::Plugin>},
    };
    // Running this twice changes nothing, and a creator registered earlier for one of these
    // symbols stays in force.
    for (const auto &entry : kEntries) ContentFactoryTable::add(entry.type, entry.creator);
}

void unregisterContentFactories() { ContentFactoryTable::destroy(); }

void registerContainerCreator(quorsdk::SymbolID type, ContainerCreator creator)
{
    ContentFactoryTable::add(type, creator);
}

void unregisterContainerCreator(quorsdk::SymbolID type) { ContentFactoryTable::remove(type); }

void destroyContainerRegistry() { ContentFactoryTable::destroy(); }

Container *createRegisteredContainer(quorsdk::SymbolID type, const RenderPropertyListPtr &node)
{
    return ContentFactoryTable::create(type, node);
}

}  // namespace quor
