// The plug-in handles of a document view: one per plug-in frame the host agreed to host,
// kept under the frame's plug-in id in the map of all plug-ins and, while the host shows
// it, in the map of shown ones. Called on the view's render thread only; the handler is
// not owned and must outlive the manager.
#ifndef QUOR_RENDER_CONTAINER_PLUGINMANAGER_H
#define QUOR_RENDER_CONTAINER_PLUGINMANAGER_H

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "render/container/ContentNode.h"
#include "render/container/PluginCallbacks.h"
#include "render/container/PluginContent.h"

namespace quor {

class Container;

namespace Plugin {

// A hosted frame: the page object that holds its tree, its handle and its node.
struct Entry {
    std::shared_ptr<const void> page;
    std::shared_ptr<Callbacks::Plugin::Handle> handle;
    ContentNodePtr node;
};
typedef std::map<PluginIdPtr, Entry, PluginIdLess> EntryMap;

class Manager {
public:
    explicit Manager(Callbacks::Plugin::Handler *handler) : m_handler(handler) {}

    // For each plug-in node in order, a handle from the host, initialised and recorded;
    // then shown (lifecycle shown and the shown map). Nodes the host declines and frames
    // already managed are skipped.
    void createPlugins(const std::vector<ContentNodePtr> &nodes, const std::shared_ptr<const void> &page);
    // The same, left hidden.
    void createPluginsHidden(const std::vector<ContentNodePtr> &nodes, const std::shared_ptr<const void> &page);
    // Each entry shown, its coordinates sent and recorded as shown.
    void showPlugins(const std::vector<Entry> &entries);
    // The entry's placement on screen sent to its handle.
    void updateCoords(const Entry &entry);
    void updateAllCoords(const std::vector<Entry> &entries);
    // The node's rectangle inside the container sent to its handle, when the node's frame
    // is managed.
    void placeContent(const ContentNodePtr &node, Container &container);
    // placeContent for every plug-in node of the page, inside the page's root, while the
    // page belongs to a view.
    void placePluginsOfPage(RenderDocPage &page);
    // The state a handle is initialised with; empty but for the version without a frame.
    Callbacks::Plugin::InitialState buildInitialState(const ContentNodePtr &node) const;

    // The entry of the frame; false when it is not managed.
    bool lookup(PluginContent &content, Entry &out) const;
    const EntryMap &getPlugins() const { return m_plugins; }
    const EntryMap &getShownPlugins() const { return m_shown; }
    Callbacks::Plugin::Handler *getHandler() const { return m_handler; }

    // The function for the node of every plug-in frame of the page's tree, in tree order.
    static void visitPluginNodes(RenderDocPage &page, const std::function<void(const ContentNodePtr &)> &visit);
    // The frame's content box on the page (through every transform of its chain) and its
    // cumulative scale; false without a frame.
    static bool computePlacement(const ContentNodePtr &node, Rectangle &out, double &scale);
    // The frame's content box inside the container, an ancestor of it.
    static bool computePlacement(const ContentNodePtr &node, const Container &container, Rectangle &out);

private:
    void create(const std::vector<ContentNodePtr> &nodes, const std::shared_ptr<const void> &page, bool show);
    static PluginContent *contentOf(const ContentNodePtr &node);

    Callbacks::Plugin::Handler *m_handler;
    EntryMap m_plugins;
    EntryMap m_shown;
};

}  // namespace Plugin
}  // namespace quor

#endif
