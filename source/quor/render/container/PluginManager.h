// The plug-in handles of a document view: one per plug-in frame the host agreed to host,
// kept under the frame's plug-in id in the map of all plug-ins and, while the host shows
// it, in the map of shown ones. The page update keeps the frames of the page served and of
// its two neighbours loaded and removes the others. Called on the view's render thread
// only; the handler is not owned and must outlive the manager.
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

// A hosted frame: the page object that holds its tree, its handle, its node and the index
// of the page it was made on (-1: not known).
struct Entry {
    std::shared_ptr<const void> page;
    std::shared_ptr<Callbacks::Plugin::Handle> handle;
    ContentNodePtr node;
    int32_t pageIndex = -1;
};
typedef std::map<PluginIdPtr, Entry, PluginIdLess> EntryMap;

// Where a frame shows: its box (width and height before the scale) and its scale. A fixed
// frame stays on screen whatever its box.
struct Placement {
    enum Mode : int32_t { kBox = 0, kFixed = 1 };
    double x = 0;
    double y = 0;
    float width = 0;
    float height = 0;
    float scale = 1;
    int32_t mode = kBox;
};

// What the page update reads of the page it serves. The rendered page answers it
// (RenderedPage); tests fake it.
class PageSource {
public:
    virtual ~PageSource() {}
    // The page object the entries made now hold; empty when there is no page.
    virtual std::shared_ptr<const void> getPageObject() = 0;
    // The nodes of the page's plug-in frames, in tree order.
    virtual void collectPluginNodes(std::vector<ContentNodePtr> &out) = 0;
    virtual bool computePlacement(const ContentNodePtr &node, Placement &out) = 0;
    // The page's index in the document; -1 when it is not known.
    virtual int32_t getPageIndex() = 0;
    // The container new frames are placed in; null without one.
    virtual Container *getContentContainer() = 0;
};

// A laid-out page as the page update reads it: its own frames, the placement of
// computePlacement and the index of its section in its view's reading order.
class RenderedPage : public PageSource {
public:
    explicit RenderedPage(RenderDocPage &page) : m_page(page) {}
    std::shared_ptr<const void> getPageObject() override;
    void collectPluginNodes(std::vector<ContentNodePtr> &out) override;
    bool computePlacement(const ContentNodePtr &node, Placement &out) override;
    int32_t getPageIndex() override;
    Container *getContentContainer() override;

private:
    RenderDocPage &m_page;
};

class Manager {
public:
    explicit Manager(Callbacks::Plugin::Handler *handler) : m_handler(handler) {}

    // The page served, shown in a view of the size: frames that appear get handles (shown
    // when in view, else hidden), loaded frames that came into view are shown, shown ones
    // that left it are hidden, and frames of pages more than one away from this one are
    // removed. Nothing without a handler.
    void updatePage(PageSource &page, unsigned viewWidth, unsigned viewHeight);
    // A fixed frame always is; else its scaled box overlaps the view strictly on both axes.
    static bool isInView(const Placement &placement, unsigned viewWidth, unsigned viewHeight);

    // For each plug-in node in order, a handle from the host, initialised and recorded
    // with the page index; then shown (lifecycle shown and the shown map). Nodes the host
    // declines and frames already managed are skipped.
    void createPlugins(const std::vector<ContentNodePtr> &nodes, const std::shared_ptr<const void> &page,
                       int32_t pageIndex = -1);
    // The same, left hidden.
    void createPluginsHidden(const std::vector<ContentNodePtr> &nodes, const std::shared_ptr<const void> &page,
                             int32_t pageIndex = -1);
    // Each entry shown, its coordinates sent and recorded as shown.
    void showPlugins(const std::vector<Entry> &entries);
    // Each entry hidden and out of the shown map.
    void hidePlugins(const std::vector<Entry> &entries);
    // Each entry removed and forgotten under its id.
    void dropPlugins(const EntryMap &entries);
    // The entry's placement on screen sent to its handle.
    void updateCoords(const Entry &entry);
    void updateCoords(const Entry &entry, const Placement &placement);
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
    // The handles made so far stay.
    void setHandler(Callbacks::Plugin::Handler *handler) { m_handler = handler; }

    // The function for the node of every plug-in frame of the page's tree, in tree order.
    static void visitPluginNodes(RenderDocPage &page, const std::function<void(const ContentNodePtr &)> &visit);
    // The frame's content box on the page (through every transform of its chain) and its
    // cumulative scale; false without a frame.
    static bool computePlacement(const ContentNodePtr &node, Rectangle &out, double &scale);
    // The same as a placement record; fixed when the frame's position is fixed.
    static bool computePlacement(const ContentNodePtr &node, Placement &out);
    // The frame's content box inside the container, an ancestor of it.
    static bool computePlacement(const ContentNodePtr &node, const Container &container, Rectangle &out);

private:
    void create(const std::vector<ContentNodePtr> &nodes, const std::shared_ptr<const void> &page, int32_t pageIndex,
                bool show);
    // Lifecycle shown, the coordinates, and the shown map; lifecycle hidden and out of it.
    void show(const Entry &entry, const Placement &placement);
    void hide(const PluginIdPtr &id, const Entry &entry);
    static PluginContent *contentOf(const ContentNodePtr &node);

    Callbacks::Plugin::Handler *m_handler;
    EntryMap m_plugins;
    EntryMap m_shown;
};

}  // namespace Plugin
}  // namespace quor

#endif
