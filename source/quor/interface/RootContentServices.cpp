// The content elements in the composition root: the classes built so far are made here, the
// rest is left to the defaults.
#include "graphics/StandardIcons.h"
#include "interface/Composition.h"

#include <algorithm>

#include "render/container/Caption.h"
#include "render/container/ComponentContent.h"
#include "render/container/ContainerRegistry.h"
#include "render/container/HorizontalRule.h"
#include "render/container/ImageContent.h"
#include "render/container/ListContent.h"
#include "render/container/PluginContent.h"
#include "render/container/PluginManager.h"
#include "render/container/SVGContent.h"
#include "render/container/SharedResources.h"
#include "render/container/TableContent.h"
#include "render/container/TableRow.h"
#include "render/container/TextContent.h"
#include "render/structure/DocRenderImpl.h"

namespace quor {
namespace {

// Chooses the concrete content class for a kind, sets up and tears down the library's shared
// caches, and forwards registry and plugin work to the objects that hold it. It has no fields; a
// null registry or a view without plugins turns the forwarding calls into no-ops.
class RootContentServices : public ContentServices {
public:
    Container *createContent(ContentClass kind, const RenderPropertyListPtr &node) override
    {
        // Text, captions and list items are made with an empty structure pointer, so the node is
        // all they are given to start from.
        if (kind == ContentClass::Text) return TextContent::create(TextContent::StructurePtr(), node);
        if (kind == ContentClass::Component) return ComponentContent::create(node);
        if (kind == ContentClass::Caption) return Caption::create(TextContent::StructurePtr(), node);
        if (kind == ContentClass::HorizontalRule) return new HorizontalRule(node);
        if (kind == ContentClass::List) return new ListContent(node);
        if (kind == ContentClass::ListItem) return ListItem::create(TextContent::StructurePtr(), node);
        if (kind == ContentClass::Table) return TableContent::create(node);
        if (kind == ContentClass::TableRow) return TableRow::create(node);
        if (kind == ContentClass::Image) return ImageContent::create(node);
        if (kind == ContentClass::SVG) return new SVGContent(node);
        if (kind == ContentClass::Plugin) return PluginContent::create(node);
        // Kinds not matched above reach the defaults, so a new class takes effect only once it has
        // its own test before this line.
        return base().createContent(kind, node);
    }
    // The qualification is essential: unqualified, the name would find this method, whose
    // signature fits, and it would call itself without end.
    bool openResourceBundle(const char *path) override { return quor::openResourceBundle(path); }
    void createLibraryState() override
    {
        initStandardIconCache();
        initSharedResources();
    }
    // The icons drawn from the bundles go with them.
    void destroyLibraryState() override
    {
        // Done first, while the shared resources still exist; swapping the two calls would leave
        // cached icons behind after their source was released.
        services().graphics->clearIconCache();
        releaseSharedResources();
    }
    std::shared_ptr<ContainerRegistry> createContainerRegistry(Document &document) override
    {
        // The registry receives a plain address, which does not keep the document alive, so the
        // document must outlast the registry's use of it.
        return std::make_shared<ContainerRegistry>(&document);
    }
    void attachAvailableContainers(const std::shared_ptr<ContainerRegistry> &registry,
                                   std::vector<Container *> &containers) override
    {
        if (registry) registry->attachAvailable(containers);
    }
    void refreshContainerRegistry(const std::shared_ptr<ContainerRegistry> &registry) override
    {
        if (registry) registry->refresh();
    }
    void dropRegistryGraphics(const std::shared_ptr<ContainerRegistry> &registry) override
    {
        if (registry) registry->dropGraphics();
    }
    void updatePlugins(DocRenderImpl *view, RenderDocPage &page, int32_t width, int32_t height) override
    {
        Plugin::Manager *plugins = pluginsOf(view);
        if (!plugins) return;
        // A wrapper on the stack around the page, valid only during the update below.
        Plugin::RenderedPage source(page);
        // Negative sizes become 0 before the cast; -5 would otherwise turn into 4294967291 with a
        // 32-bit unsigned.
        plugins->updatePage(source, static_cast<unsigned>(std::max(width, 0)),
                            static_cast<unsigned>(std::max(height, 0)));
    }
    void reattachPlugins(DocRenderImpl *view, RenderDocPage &page) override
    {
        if (Plugin::Manager *plugins = pluginsOf(view)) plugins->placePluginsOfPage(page);
    }
    static Plugin::Manager *pluginsOf(DocRenderImpl *view)
    {
        // Null when the view, its state or the manager is missing. The pointer is borrowed from
        // the state, so it is used at once and not stored.
        return view && view->getState() ? view->getState()->plugins.get() : nullptr;
    }
    static ContentServices &base() { return *defaultServices().content; }
};

}  // namespace

ContentServices &rootContentServices()
{
    // One instance, created on first use and shared by all callers for the rest of the process.
    static RootContentServices root;
    return root;
}

}  // namespace quor
