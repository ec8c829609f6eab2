// The read-mostly handle on one rendered container handed to plug-ins and the adapter. A
// node never owns its container; it holds the tree's owner weakly and answers as a
// detached node (kind 13, empty or neutral values) once that owner is gone.
#ifndef QUOR_RENDER_CONTAINER_CONTENTNODE_H
#define QUOR_RENDER_CONTAINER_CONTENTNODE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Position.h"
#include "PropertyList.h"
#include "SharedPtr.h"
#include "render/container/QuorTransform.h"

namespace quorsdk {
class IStructure;
}

namespace quor {

class Container;
class PluginContent;
class QshObject;
class TextIterator;
struct HitRequest;

// One clickable link of a node.
struct ContentLink {
    Rectangle rect;
    quorsdk::Position start;
    quorsdk::Position end;
    quorsdk::Position target;
    std::string uri;
    uint32_t upImage = 0;
    uint32_t downImage = 0;
    bool useExternalApp = false;
    bool confirm = false;
};

struct ImageData {
    Rectangle bounds;
    quorsdk::Position position;
    double width = 0;
    double height = 0;
    uint32_t containerId = 0;
    uint32_t resourceName = 0;
};

class __ContentNode {
public:
    enum : uint32_t { kDetachedKind = 13 };

    virtual ~__ContentNode() {}
    virtual bool isNull() const = 0;
    virtual uint32_t getKind() const = 0;
    virtual const char *getPluginMimeType() const = 0;
    virtual std::shared_ptr<const ImageData> getImageData() const = 0;
    virtual quorsdk::SharedPtr<quorsdk::__PropertyList> getEntity(uint32_t id) const = 0;
    virtual QshObject *getQshObject() const = 0;
    virtual const std::vector<ContentLink> &getLinks() = 0;
    virtual std::shared_ptr<TextIterator> createTextIterator() const = 0;
    virtual bool matchesHitRequest(const HitRequest &request) const = 0;
    virtual bool isVirtualPanelEnabled() const = 0;
    virtual bool hasZoomInAction() const = 0;
    virtual Rectangle getBorderBounds() const = 0;
    virtual quorsdk::SharedPtr<quorsdk::IStructure> getStructure() const = 0;
    virtual quorsdk::SharedPtr<quorsdk::__PropertyList> getPropertyList() const = 0;
    virtual std::shared_ptr<__ContentNode> getParent() const = 0;
    virtual int32_t getChildCount() const = 0;
    virtual std::shared_ptr<__ContentNode> getChild(int32_t index) const = 0;
    virtual const float *getTransform() const = 0;
    virtual int32_t getId() const = 0;
    virtual bool isUserFlagSet() const = 0;
    virtual void setUserFlag(bool on) = 0;
    // The plug-in frame the node stands for; null for any other node.
    virtual PluginContent *getPluginContent() const { return nullptr; }
};

typedef std::shared_ptr<__ContentNode> ContentNodePtr;

// The container's `activate` list holds an entry whose action is zoom_in.
bool hasZoomInAction(const Container &container);

class ContentNodeImpl : public __ContentNode {
public:
    // A node over the container (null: detached), valid while the owner of its tree lives.
    static ContentNodePtr create(Container *container, const std::weak_ptr<const void> &owner);
    // A node over the root of the owner's tree.
    static ContentNodePtr create(const std::shared_ptr<Container> &owner);

    bool isNull() const override { return container() == nullptr; }
    uint32_t getKind() const override;
    // A plug-in frame's mime text; null for other nodes and frames without one.
    const char *getPluginMimeType() const override;
    std::shared_ptr<const ImageData> getImageData() const override;
    // The resource properties the book of the node's page holds under the id.
    quorsdk::SharedPtr<quorsdk::__PropertyList> getEntity(uint32_t id) const override;
    // The shapes of a vector-image content (kind 4); null for other nodes.
    QshObject *getQshObject() const override;
    const std::vector<ContentLink> &getLinks() override;
    std::shared_ptr<TextIterator> createTextIterator() const override;
    bool matchesHitRequest(const HitRequest &request) const override;
    bool isVirtualPanelEnabled() const override;
    bool hasZoomInAction() const override;
    Rectangle getBorderBounds() const override;
    quorsdk::SharedPtr<quorsdk::IStructure> getStructure() const override;
    quorsdk::SharedPtr<quorsdk::__PropertyList> getPropertyList() const override;
    // Empty at the root and when detached.
    ContentNodePtr getParent() const override;
    // 0 when detached.
    int32_t getChildCount() const override;
    // Empty at or beyond the count and when detached; std::out_of_range below 0.
    ContentNodePtr getChild(int32_t index) const override;
    const float *getTransform() const override;
    int32_t getId() const override;
    bool isUserFlagSet() const override;
    void setUserFlag(bool on) override;
    PluginContent *getPluginContent() const override;

    // Only create makes nodes; the tag keeps the constructor usable by make_shared.
    struct Made {};
    ContentNodeImpl(Made, Container *container, const std::weak_ptr<const void> &owner)
        : m_container(container), m_owner(owner)
    {
    }

private:
    friend class ContainerIteratorImpl;

    // The container while the tree's owner lives, else null.
    Container *container() const { return m_container && !m_owner.expired() ? m_container : nullptr; }
    // Points the node at another container of the same tree, its links not yet built. For
    // a walk that re-uses a node nobody else holds.
    void retarget(Container *container)
    {
        m_container = container;
        if (m_linksBuilt) dropLinks();
    }
    // Out of line: the walk's step stays small.
    void dropLinks();

    Container *m_container;
    std::weak_ptr<const void> m_owner;
    std::vector<ContentLink> m_links;
    bool m_linksBuilt = false;
};

}  // namespace quor

#endif
