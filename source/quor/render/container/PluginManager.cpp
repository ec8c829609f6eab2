#include "render/container/PluginManager.h"

#include "UlxSymbols.h"
#include "render/container/Container.h"
#include "render/container/RenderDocPage.h"

namespace quor {
namespace Plugin {

namespace {

void visitTree(Container &container, const std::weak_ptr<const void> &owner,
               const std::function<void(const ContentNodePtr &)> &visit)
{
    if (container.getKind() == 5) visit(ContentNodeImpl::create(&container, owner));
    for (Container *child : container.getChildren()) visitTree(*child, owner, visit);
}

}  // namespace

PluginContent *Manager::contentOf(const ContentNodePtr &node) { return node ? node->getPluginContent() : nullptr; }

void Manager::create(const std::vector<ContentNodePtr> &nodes, const std::shared_ptr<const void> &page, bool show)
{
    if (!m_handler) return;
    for (const ContentNodePtr &node : nodes) {
        PluginContent *content = contentOf(node);
        // One handle per id: a frame already managed keeps the one it has.
        if (!content || m_plugins.count(content->getPluginId())) continue;
        std::shared_ptr<Callbacks::Plugin::Handle> handle;
        m_handler->createPlugin(handle);
        if (!handle) continue;
        handle->initialize(buildInitialState(node));
        const Entry entry{page, handle, node};
        const PluginIdPtr id = content->getPluginId();
        m_plugins[id] = entry;
        if (!show) continue;
        handle->updateLifecycle(Callbacks::Plugin::Lifecycle::kShown);
        m_shown[id] = entry;
    }
}

void Manager::createPlugins(const std::vector<ContentNodePtr> &nodes, const std::shared_ptr<const void> &page)
{
    create(nodes, page, true);
}

void Manager::createPluginsHidden(const std::vector<ContentNodePtr> &nodes, const std::shared_ptr<const void> &page)
{
    create(nodes, page, false);
}

void Manager::showPlugins(const std::vector<Entry> &entries)
{
    for (const Entry &entry : entries) {
        PluginContent *content = contentOf(entry.node);
        if (!entry.handle || !content) continue;
        entry.handle->updateLifecycle(Callbacks::Plugin::Lifecycle::kShown);
        updateCoords(entry);
        m_shown[content->getPluginId()] = entry;
    }
}

void Manager::updateCoords(const Entry &entry)
{
    Rectangle rect;
    double scale = 1;
    if (!entry.handle || !computePlacement(entry.node, rect, scale)) return;
    entry.handle->updateCoords(rect.x, rect.y, rect.width, rect.height, scale);
}

void Manager::updateAllCoords(const std::vector<Entry> &entries)
{
    for (const Entry &entry : entries) updateCoords(entry);
}

void Manager::placeContent(const ContentNodePtr &node, Container &container)
{
    PluginContent *content = contentOf(node);
    Entry entry;
    if (!content || !lookup(*content, entry) || !entry.handle) return;
    Rectangle rect;
    if (computePlacement(node, container, rect)) entry.handle->updatePlacement(rect);
}

void Manager::placePluginsOfPage(RenderDocPage &page)
{
    if (!page.getDocRender()) return;
    visitPluginNodes(page, [this, &page](const ContentNodePtr &node) { placeContent(node, page); });
}

Callbacks::Plugin::InitialState Manager::buildInitialState(const ContentNodePtr &node) const
{
    Callbacks::Plugin::InitialState state;
    PluginContent *content = contentOf(node);
    if (!content) return state;
    const PluginData &data = content->getPluginData();
    state.resourceId = data.manifest ? data.manifest : data.resourceName;
    state.startPosition = content->getStartPosition();
    state.endPosition = content->getEndPosition();
    const PluginIdPtr id = content->getPluginId();
    if (auto dynamic = std::dynamic_pointer_cast<const DynamicPluginId>(id)) {
        const char *name = dynamic->getName().c_str();
        if (name) state.name.assign(name, name + dynamic->getName().length());
    }
    state.idKind = id->getKind();
    Rectangle rect;
    double scale = 1;
    computePlacement(node, rect, scale);
    state.x = rect.x;
    state.y = rect.y;
    state.width = rect.width;
    state.height = rect.height;
    state.scale = scale;
    state.flowIndex = data.flowIndex;
    state.contentId = content->getId();
    return state;
}

bool Manager::lookup(PluginContent &content, Entry &out) const
{
    auto it = m_plugins.find(content.getPluginId());
    if (it == m_plugins.end()) return false;
    out = it->second;
    return true;
}

void Manager::visitPluginNodes(RenderDocPage &page, const std::function<void(const ContentNodePtr &)> &visit)
{
    const std::shared_ptr<const void> owner = page.shared_from_this();
    visitTree(page, owner, visit);
}

bool Manager::computePlacement(const ContentNodePtr &node, Rectangle &out, double &scale)
{
    PluginContent *content = contentOf(node);
    if (!content) return false;
    content->getBounds(out, quorsdk::kSym_content_bounds);
    scale = content->getScale();
    return true;
}

bool Manager::computePlacement(const ContentNodePtr &node, const Container &container, Rectangle &out)
{
    PluginContent *content = contentOf(node);
    if (!content) return false;
    content->mapRectToAncestor(out, &container,
                               Rectangle(0, 0, content->getContentWidth(), content->getContentHeight()));
    return true;
}

}  // namespace Plugin
}  // namespace quor
