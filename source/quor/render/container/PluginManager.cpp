/*
 * Keeps the host's plug-in handles in step with the page being served. updatePage sorts that
 * page's frames against the two maps into new, to show, still shown, to hide and to drop, then
 * reports the groups to the host in a set order. Both maps are keyed by plug-in id rather than by
 * node, so a frame keeps its handle when its page comes back as a new tree. The shown map holds
 * its own copies of entries, so a change to an entry has to be made in both maps.
 */
#include "render/container/PluginManager.h"

#include <algorithm>
#include <cstdlib>

#include "UlxSymbols.h"
#include "render/container/Container.h"
#include "render/container/RenderDocPage.h"
#include "render/structure/DocRenderImpl.h"
#include "render/structure/PageStateSet.h"

namespace quor {
namespace Plugin {

namespace {

// Depth first, a container before its children. The walk goes on below a container it has
// reported, so a frame nested in another is reported too. The node gets the page as a weak
// reference; the strong one is in the Entry.
void visitTree(Container &container, const std::weak_ptr<const void> &owner,
               const std::function<void(const ContentNodePtr &)> &visit)
{
    if (container.getKind() == 5) visit(ContentNodeImpl::create(&container, owner));
    for (Container *child : container.getChildren()) visitTree(*child, owner, visit);
}

}  // namespace

PluginContent *Manager::contentOf(const ContentNodePtr &node) { return node ? node->getPluginContent() : nullptr; }

void Manager::create(const std::vector<ContentNodePtr> &nodes, const std::shared_ptr<const void> &page,
                     int32_t pageIndex, bool show)
{
    if (!m_handler) return;
    for (const ContentNodePtr &node : nodes) {
        PluginContent *content = contentOf(node);
        // One handle per id: a frame already managed keeps the one it has.
        if (!content || m_plugins.count(content->getPluginId())) continue;
        std::shared_ptr<Callbacks::Plugin::Handle> handle;
        // The host declines by leaving the handle empty. The frame is then not recorded, so it
        // counts as new again the next time updatePage meets it.
        m_handler->createPlugin(handle);
        if (!handle) continue;
        // The initial state already carries the frame's box and scale, so a frame created as shown
        // needs no updateCoords here.
        handle->initialize(buildInitialState(node));
        const Entry entry{page, handle, node, pageIndex};
        const PluginIdPtr id = content->getPluginId();
        m_plugins[id] = entry;
        if (!show) continue;
        handle->updateLifecycle(Callbacks::Plugin::Lifecycle::kShown);
        m_shown[id] = entry;
    }
}

void Manager::createPlugins(const std::vector<ContentNodePtr> &nodes, const std::shared_ptr<const void> &page,
                            int32_t pageIndex)
{
    create(nodes, page, pageIndex, true);
}

void Manager::createPluginsHidden(const std::vector<ContentNodePtr> &nodes, const std::shared_ptr<const void> &page,
                                  int32_t pageIndex)
{
    create(nodes, page, pageIndex, false);
}

void Manager::showPlugins(const std::vector<Entry> &entries)
{
    for (const Entry &entry : entries) {
        Placement placement;
        // The result can be ignored: show makes its own test and skips an entry whose node has no
        // plug-in content.
        computePlacement(entry.node, placement);
        show(entry, placement);
    }
}

void Manager::show(const Entry &entry, const Placement &placement)
{
    PluginContent *content = contentOf(entry.node);
    if (!entry.handle || !content) return;
    // The lifecycle change goes out first, so the handle is already shown when its coordinates
    // arrive.
    entry.handle->updateLifecycle(Callbacks::Plugin::Lifecycle::kShown);
    updateCoords(entry, placement);
    m_shown[content->getPluginId()] = entry;
}

void Manager::hidePlugins(const std::vector<Entry> &entries)
{
    for (const Entry &entry : entries)
        if (PluginContent *content = contentOf(entry.node)) hide(content->getPluginId(), entry);
}

void Manager::hide(const PluginIdPtr &id, const Entry &entry)
{
    if (entry.handle) entry.handle->updateLifecycle(Callbacks::Plugin::Lifecycle::kHidden);
    // The entry stays in m_plugins, so the same handle can be shown again later without asking the
    // host for a new one.
    m_shown.erase(id);
}

// A shown frame goes straight to removed, with no hidden step. The map passed in must not be the
// manager's own, such as the one getPlugins returns, because the loop erases from both while it
// walks this one; updatePage passes a copy.
void Manager::dropPlugins(const EntryMap &entries)
{
    for (const auto &dropped : entries) {
        if (dropped.second.handle) dropped.second.handle->updateLifecycle(Callbacks::Plugin::Lifecycle::kRemoved);
        m_plugins.erase(dropped.first);
        m_shown.erase(dropped.first);
    }
}

void Manager::updateCoords(const Entry &entry, const Placement &placement)
{
    if (entry.handle)
        entry.handle->updateCoords(placement.x, placement.y, placement.width, placement.height, placement.scale);
}

void Manager::updateCoords(const Entry &entry)
{
    Placement placement;
    if (computePlacement(entry.node, placement)) updateCoords(entry, placement);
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
    // The page must already be owned by a shared pointer, or shared_from_this throws. RenderedPage
    // checks this through getPageObject before it starts the walk.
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

bool Manager::computePlacement(const ContentNodePtr &node, Placement &out)
{
    Rectangle rect;
    double scale = 1;
    if (!computePlacement(node, rect, scale)) return false;
    out.x = rect.x;
    out.y = rect.y;
    out.width = rect.width;
    out.height = rect.height;
    out.scale = static_cast<float>(scale);
    const bool fixed = contentOf(node)->getSymbolProperty(quorsdk::kSym_position, 0) == quorsdk::kSym_fixed;
    out.mode = fixed ? Placement::kFixed : Placement::kBox;
    return true;
}

bool Manager::computePlacement(const ContentNodePtr &node, const Container &container, Rectangle &out)
{
    PluginContent *content = contentOf(node);
    if (!content) return false;
    // The box starts at 0, 0 in the frame's own coordinates and has the content's size, whereas
    // the other overloads start from the bounds the content reports.
    content->mapRectToAncestor(out, &container,
                               Rectangle(0, 0, content->getContentWidth(), content->getContentHeight()));
    return true;
}

bool Manager::isInView(const Placement &placement, unsigned viewWidth, unsigned viewHeight)
{
    if (placement.mode == Placement::kFixed) return true;
    // The scale applies to the size, not to x and y. A frame at x = -100, 200 wide at scale 0.5,
    // spans -100 to 0 and only touches the view, so it is out; at x = -99 it reaches 1 and
    // overlaps on this axis.
    const double w = static_cast<double>(placement.width * placement.scale);
    const double h = static_cast<double>(placement.height * placement.scale);
    if (viewHeight == 0 || w == 0) return false;
    // A negative size extends the box left or up, so the edges are sorted first: x = 50 with w =
    // -100 gives left -50 and right 50.
    const double left = std::min(placement.x, placement.x + w), right = std::max(placement.x, placement.x + w);
    const double top = std::min(placement.y, placement.y + h), bottom = std::max(placement.y, placement.y + h);
    // Touching an edge is not overlapping.
    return left < viewWidth && right > 0 && top < viewHeight && bottom > 0;
}

void Manager::updatePage(PageSource &page, unsigned viewWidth, unsigned viewHeight)
{
    if (!m_handler) return;
    const std::shared_ptr<const void> owner = page.getPageObject();
    if (!owner) return;
    std::vector<ContentNodePtr> nodes;
    page.collectPluginNodes(nodes);

    // Starts as a copy of all loaded frames. Those found on this page are struck out below, which
    // leaves the frames of other pages and those this page no longer has.
    EntryMap drop = m_plugins;
    std::vector<std::pair<Entry, Placement>> keepShown, toShow;
    std::vector<Entry> toHide;
    std::vector<ContentNodePtr> newShown, newHidden;
    for (const ContentNodePtr &node : nodes) {
        PluginContent *content = contentOf(node);
        if (!content) continue;
        const PluginIdPtr id = content->getPluginId();
        Placement placement;
        page.computePlacement(node, placement);
        const bool inView = isInView(placement, viewWidth, viewHeight);
        auto loaded = m_plugins.find(id);
        if (loaded == m_plugins.end()) {
            (inView ? newShown : newHidden).push_back(node);
            continue;
        }
        drop.erase(id);
        // The entry follows the frame into the tree it is on now.
        loaded->second.page = owner;
        loaded->second.node = node;
        auto shown = m_shown.find(id);
        if (shown != m_shown.end()) {
            // Without this the shown copy would keep the old page object alive and still point at
            // the old node.
            shown->second = loaded->second;
            if (inView)
                keepShown.emplace_back(loaded->second, placement);
            else
                toHide.push_back(loaded->second);
        } else if (inView) {
            toShow.emplace_back(loaded->second, placement);
        }
    }

    int32_t pageIndex = -1;
    // The index is needed only for the distance test below and for the entries of new frames.
    if (!drop.empty() || !newShown.empty() || !newHidden.empty()) pageIndex = page.getPageIndex();
    // The frames of this page's neighbours stay loaded, hidden.
    for (auto it = drop.begin(); it != drop.end();) {
        // When page 5 is served, frames made on pages 4, 5 and 6 leave the drop list and keep
        // their handles, while those of 3 and 7 stay on it. The difference is taken in 64 bits so
        // that it cannot overflow.
        if (std::llabs(static_cast<int64_t>(it->second.pageIndex) - pageIndex) > 1) {
            ++it;
            continue;
        }
        if (m_shown.count(it->first)) hide(it->first, it->second);
        it = drop.erase(it);
    }
    // Removals reach the host before any new handle is asked for. The show, keep and hide lists
    // hold copies of entries, taken after page and node were refreshed, so changes to the maps do
    // not disturb them.
    dropPlugins(drop);
    createPluginsHidden(newHidden, owner, pageIndex);
    createPlugins(newShown, owner, pageIndex);
    for (const auto &shown : toShow) show(shown.first, shown.second);
    for (const auto &kept : keepShown) updateCoords(kept.first, kept.second);
    hidePlugins(toHide);

    // Only frames new in this pass are placed in the container. placeContent looks them up by id
    // and so passes over those the host declined.
    if (newShown.empty() && newHidden.empty()) return;
    Container *container = page.getContentContainer();
    if (!container) return;
    for (const ContentNodePtr &node : newHidden) placeContent(node, *container);
    for (const ContentNodePtr &node : newShown) placeContent(node, *container);
}

// A page that no shared pointer owns gives an empty result here instead of an exception, and
// updatePage then returns without touching a handle.
std::shared_ptr<const void> RenderedPage::getPageObject() { return m_page.weak_from_this().lock(); }

void RenderedPage::collectPluginNodes(std::vector<ContentNodePtr> &out)
{
    if (!getPageObject()) return;
    Manager::visitPluginNodes(m_page, [&out](const ContentNodePtr &node) { out.push_back(node); });
}

bool RenderedPage::computePlacement(const ContentNodePtr &node, Placement &out)
{
    return Manager::computePlacement(node, out);
}

int32_t RenderedPage::getPageIndex()
{
    DocRenderImpl *view = m_page.getDocRender();
    // Locking keeps the state set alive for the call below; an expired set gives -1.
    const std::shared_ptr<PageStateSet> set = m_page.getStateSet().lock();
    return view && set ? view->getSectionIndex(set->sectionId()) : -1;
}

Container *RenderedPage::getContentContainer() { return &m_page; }

}  // namespace Plugin
}  // namespace quor
