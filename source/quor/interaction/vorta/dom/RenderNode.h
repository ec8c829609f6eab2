// Render nodes: the editable view of one laid-out content of a page (a container, a text,
// an image or a vector image) and the typed views of text, image and vector nodes. A node
// keeps its content node alive and holds its page weakly: once the page is gone it reaches
// no book. It changes the laid-out page only through setProperty and setExplicitlyPlaced;
// every other setter, creator, insertion and removal answers without effect. No locks.
#ifndef QUOR_INTERACTION_VORTA_DOM_RENDERNODE_H
#define QUOR_INTERACTION_VORTA_DOM_RENDERNODE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "IStructure.h"
#include "PropertyValue.h"
#include "SharedPtr.h"
#include "render/container/QuorTransform.h"

namespace quorsdk {
class IDigitalBook;
class IResource;
class __ISimpleIStream;
}

namespace quor {

class EditablePageImpl;
class QshObject;
class RenderImageNode;
class RenderTextNode;
class RenderVectorNode;
class TextIterator;
class __ContentNode;

// Node types.
enum RenderNodeType : int32_t {
    kRenderNodeImage = 0,
    kRenderNodeVector = 1,
    kRenderNodeText = 2,
    kRenderNodeContainer = 3,
    kRenderNodeOther = 4,
};

// The two colours that mean no colour.
constexpr uint32_t kNoTextColor = 0xFF000000u;
constexpr uint32_t kNoBackgroundColor = 0x00FFFFFFu;

class RenderNode {
public:
    virtual ~RenderNode() {}
    // A node over the parent content; empty at a node without content.
    virtual std::shared_ptr<RenderNode> getParent() = 0;
    virtual int32_t getType() = 0;
    // The content's own ulx_id, else the id of the structure it was laid out from; 0 for none.
    virtual int32_t getId() = 0;
    virtual void setId(int32_t id) = 0;
    virtual int32_t getChildCount() = 0;
    // A node over the child (without content at or past the count); std::out_of_range for a
    // negative index.
    virtual std::shared_ptr<RenderNode> getChild(int32_t index) = 0;
    virtual std::shared_ptr<RenderNode> insertChild(int32_t index, std::shared_ptr<RenderNode> child) = 0;
    virtual std::shared_ptr<RenderNode> replaceChild(int32_t index, std::shared_ptr<RenderNode> child) = 0;
    virtual std::shared_ptr<RenderNode> removeChild(int32_t index) = 0;
    // Typed views over the same content, owned by this node: each call deletes the view the
    // previous one made. A view of the wrong kind answers empty results.
    virtual RenderTextNode *asTextNode() = 0;
    virtual std::shared_ptr<RenderNode> createTextNode() = 0;
    virtual RenderVectorNode *asVectorNode() = 0;
    virtual std::shared_ptr<RenderNode> createVectorNode() = 0;
    virtual RenderImageNode *asImageNode() = 0;
    virtual std::shared_ptr<RenderNode> createImageNode() = 0;
    virtual std::shared_ptr<RenderNode> createNode(int32_t type) = 0;
    virtual void setProperty(int32_t id, quorsdk::PropertyValue value) = 0;
    // Inherited values included.
    virtual quorsdk::PropertyValue getProperty(int32_t id) = 0;
    virtual void setTransform(QuorTransform transform) = 0;
    virtual QuorTransform getTransform() = 0;
    virtual void setBounds(Rectangle bounds) = 0;
    // fixed_width and fixed_height at (0, 0) when the layout is scale_fit, else left, top,
    // width and height; only number values count.
    virtual Rectangle getBounds() = 0;
    virtual bool isExplicitlyPlaced() = 0;
    virtual void setExplicitlyPlaced(bool on) = 0;
    virtual bool setStyle(int32_t a, int32_t b, int32_t c, quorsdk::PropertyValue value) = 0;
    // The style events of the structure the content was laid out from; empty for none.
    virtual quorsdk::SharedPtr<quorsdk::EventsVector> getSourceEvents() = 0;
    // The page's book; null once the page is gone.
    virtual quorsdk::IDigitalBook *getBook() = 0;
};

// The code points of a text node's words, one word at a time.
class RenderTextIter {
public:
    virtual ~RenderTextIter() {}
    // The next word as zero-terminated 32-bit units (valid until the next call); null at
    // the end.
    virtual const uint32_t *next() = 0;
};

// The bytes of an image's resource.
class RenderDataStream {
public:
    virtual ~RenderDataStream() {}
    // 0, -1 (read), false or 0 when the stream is closed.
    virtual int32_t getSize() = 0;
    virtual int32_t read(void *buffer, int32_t length) = 0;
    virtual bool isOpen() = 0;
    virtual bool seek(uint32_t position) = 0;
    virtual int32_t tell() = 0;
};

class RenderTextNode : public virtual RenderNode {
public:
    virtual void setText(const char *text) = 0;
    // The UTF-8 text of the node's structure (valid until the next call); length counts the
    // terminating zero. Null (length untouched) when the structure has no text elements.
    // May throw QuorException when the page's content iterator cannot be made.
    virtual const char *getText(int32_t &length) = 0;
    virtual std::shared_ptr<RenderTextIter> createTextIterator() = 0;
    virtual uint32_t getTextColor() { return kNoTextColor; }
    virtual uint32_t getBackgroundColor() { return kNoBackgroundColor; }
};

class RenderImageNode : public virtual RenderNode {
public:
    virtual std::shared_ptr<RenderDataStream> openDataStream() = 0;
    // The resource's format symbol; null (348) without one.
    virtual int32_t getFormat() = 0;
    // The resource's location text (the book's string table keeps it); null without one.
    virtual const char *getLocation() = 0;
    virtual void setLocation(const char *location, int32_t length) = 0;
    virtual void setDataStream(std::shared_ptr<RenderDataStream> stream) = 0;
    virtual void setSize(int32_t width, int32_t height) = 0;
    // The resource's resource_width and resource_height; false unless both are set.
    virtual bool getSize(int32_t &width, int32_t &height) = 0;
};

class RenderVectorNode : public virtual RenderNode {
public:
    // The shapes of a vector-image content; null for other nodes.
    virtual QshObject *getVectorImage() = 0;
    virtual void setVectorImage(QshObject *image) = 0;
};

class RenderNodeImpl : public virtual RenderNode {
public:
    // Over the content (may be empty), owned by the page.
    RenderNodeImpl(std::shared_ptr<__ContentNode> content, std::weak_ptr<EditablePageImpl> page);
    ~RenderNodeImpl() override;
    RenderNodeImpl(const RenderNodeImpl &) = delete;
    RenderNodeImpl &operator=(const RenderNodeImpl &) = delete;

    std::shared_ptr<RenderNode> getParent() override;
    int32_t getType() override;
    int32_t getId() override;
    void setId(int32_t) override {}
    int32_t getChildCount() override;
    std::shared_ptr<RenderNode> getChild(int32_t index) override;
    std::shared_ptr<RenderNode> insertChild(int32_t, std::shared_ptr<RenderNode>) override { return nullptr; }
    std::shared_ptr<RenderNode> replaceChild(int32_t, std::shared_ptr<RenderNode>) override { return nullptr; }
    std::shared_ptr<RenderNode> removeChild(int32_t) override { return nullptr; }
    RenderTextNode *asTextNode() override;
    std::shared_ptr<RenderNode> createTextNode() override { return nullptr; }
    RenderVectorNode *asVectorNode() override;
    std::shared_ptr<RenderNode> createVectorNode() override { return nullptr; }
    RenderImageNode *asImageNode() override;
    std::shared_ptr<RenderNode> createImageNode() override { return nullptr; }
    std::shared_ptr<RenderNode> createNode(int32_t) override { return nullptr; }
    void setProperty(int32_t id, quorsdk::PropertyValue value) override;
    quorsdk::PropertyValue getProperty(int32_t id) override;
    void setTransform(QuorTransform) override {}
    QuorTransform getTransform() override { return QuorTransform(); }
    void setBounds(Rectangle) override {}
    Rectangle getBounds() override;
    bool isExplicitlyPlaced() override;
    void setExplicitlyPlaced(bool on) override;
    bool setStyle(int32_t, int32_t, int32_t, quorsdk::PropertyValue) override { return false; }
    quorsdk::SharedPtr<quorsdk::EventsVector> getSourceEvents() override;
    quorsdk::IDigitalBook *getBook() override;

    // The owning page; empty once it is gone.
    virtual std::shared_ptr<EditablePageImpl> getPage();
    const std::shared_ptr<__ContentNode> &getContent() const { return m_content; }

protected:
    // The content's kind; the detached kind without content.
    uint32_t contentKind() const;
    // The own property list of the content; empty without one.
    quorsdk::SharedPtr<quorsdk::__PropertyList> ownProperties() const;

private:
    std::shared_ptr<RenderNode> wrap(std::shared_ptr<__ContentNode> content) const;
    // Replaces the typed view.
    template <class View>
    View *makeView();

    std::shared_ptr<__ContentNode> m_content;
    std::weak_ptr<EditablePageImpl> m_page;
    std::unique_ptr<RenderNode> m_view;
};

class RenderTextNodeImpl : public RenderNodeImpl, public RenderTextNode {
public:
    using RenderNodeImpl::RenderNodeImpl;
    ~RenderTextNodeImpl() override;

    void setText(const char *) override {}
    const char *getText(int32_t &length) override;
    std::shared_ptr<RenderTextIter> createTextIterator() override;
    uint32_t getTextColor() override;
    uint32_t getBackgroundColor() override;

private:
    // The structure the text comes from; empty when it cannot be found.
    quorsdk::SharedPtr<quorsdk::IStructure> findStructure();
    // A colour the text content holds itself; the fallback otherwise.
    uint32_t ownColor(quorsdk::SymbolID id, uint32_t fallback);

    char *m_text = nullptr;
    int32_t m_textLength = 0;
};

class RenderImageNodeImpl : public RenderNodeImpl, public RenderImageNode {
public:
    using RenderNodeImpl::RenderNodeImpl;

    std::shared_ptr<RenderDataStream> openDataStream() override;
    int32_t getFormat() override;
    const char *getLocation() override;
    void setLocation(const char *, int32_t) override {}
    void setDataStream(std::shared_ptr<RenderDataStream>) override {}
    void setSize(int32_t, int32_t) override {}
    bool getSize(int32_t &width, int32_t &height) override;

private:
    // The image's resource; empty for other contents or without one.
    quorsdk::SharedPtr<quorsdk::IResource> findResource();
};

class RenderVectorNodeImpl : public RenderNodeImpl, public RenderVectorNode {
public:
    using RenderNodeImpl::RenderNodeImpl;

    QshObject *getVectorImage() override;
    void setVectorImage(QshObject *) override {}
};

class RenderTextIterImpl : public RenderTextIter {
public:
    explicit RenderTextIterImpl(std::shared_ptr<TextIterator> iterator) : m_iterator(std::move(iterator)) {}
    const uint32_t *next() override;

private:
    std::shared_ptr<TextIterator> m_iterator;
    std::vector<uint32_t> m_buffer;
};

class RenderDataStreamImpl : public RenderDataStream {
public:
    explicit RenderDataStreamImpl(quorsdk::SharedPtr<quorsdk::__ISimpleIStream> stream) : m_stream(std::move(stream)) {}

    int32_t getSize() override;
    int32_t read(void *buffer, int32_t length) override;
    bool isOpen() override;
    bool seek(uint32_t position) override;
    int32_t tell() override;

private:
    quorsdk::SharedPtr<quorsdk::__ISimpleIStream> m_stream;
};

// The symbol id the node's book answers for the text; 0 for a null text or without a book.
int32_t symbolIdOfText(RenderNode &node, const char *text);

}  // namespace quor

#endif
