// A frame reserved on the page for an interactive object that the host draws in a view of
// its own over the page. Laid out as a fixed frame; what the host needs to know of it is
// kept in its plug-in data, and it is known to the host by its plug-in id.
#ifndef QUOR_RENDER_CONTAINER_PLUGINCONTENT_H
#define QUOR_RENDER_CONTAINER_PLUGINCONTENT_H

#include <cstdint>
#include <memory>
#include <string>

#include "Position.h"
#include "StringTable.h"
#include "render/container/FixedFrameContent.h"

namespace quor {

// The identity of a plug-in frame: ordered by kind, then by key.
class PluginId {
public:
    explicit PluginId(int32_t kind) : m_kind(kind) {}
    virtual ~PluginId() {}
    virtual bool operator<(const PluginId &other) const
    {
        if (m_kind != other.m_kind) return m_kind < other.m_kind;
        return getKey() < other.getKey();
    }
    virtual uint32_t getKey() const = 0;
    int32_t getKind() const { return m_kind; }

private:
    int32_t m_kind;
};
typedef std::shared_ptr<const PluginId> PluginIdPtr;

// Orders shared ids by the ids themselves.
struct PluginIdLess {
    bool operator()(const PluginIdPtr &a, const PluginIdPtr &b) const { return *a < *b; }
};

// Kind 0: a frame of the content, keyed by its position id.
class ContentPluginId : public PluginId {
public:
    explicit ContentPluginId(uint32_t contentId) : PluginId(0), m_contentId(contentId) {}
    uint32_t getKey() const override { return m_contentId; }

private:
    uint32_t m_contentId;
};

// Kinds 1 to 4: a frame a decorator made, keyed by the string-table id of its name. Without
// a name the key is 0.
class DynamicPluginId : public PluginId {
public:
    DynamicPluginId(const quorsdk::ImmutableString &name, int32_t kind) : PluginId(kind), m_name(name) {}
    uint32_t getKey() const override { return static_cast<uint32_t>(m_name.id()); }
    const quorsdk::ImmutableString &getName() const { return m_name; }

private:
    quorsdk::ImmutableString m_name;
};

// What the host learns of a laid-out frame.
struct PluginData {
    std::string mime;
    std::string target;
    quorsdk::SymbolID manifest = 0;
    quorsdk::SymbolID resourceName = 0;
    float pageX = 0;  // the content origin on the page
    float pageY = 0;
    float width = 0;
    float height = 0;
    int32_t flowIndex = 0;  // the flow's passed items when the frame was laid out
};

class PluginContent : public FixedFrameContent {
public:
    explicit PluginContent(const RenderPropertyListPtr &properties = RenderPropertyListPtr());
    static PluginContent *create(const RenderPropertyListPtr &properties);

    uint32_t getKind() const override { return 5; }
    // The fixed-frame answer; when it does not fit and both sizes are declared under a
    // parent with fixed_width, the declared size is scaled down into the offer and the box
    // laid out again.
    bool layout(float width, float height, bool *widthFits, bool *heightFits) override;
    // The fixed-frame layout; then the plug-in data (size, page origin, flow index).
    void doLayout(LayoutResult &out, const std::shared_ptr<__LayoutState> &state,
                  const std::shared_ptr<__ContentFlowIterator> &flow) override;
    // No children; a placeholder (box and diagonals) when the view asks for one. Always
    // drawn.
    int32_t drawChildren(DrawContext *context, int32_t pass, const Rectangle &clip) override;
    // Reads mime, target, manifest and resource_name; the host loads the object itself.
    bool loadResource() override;

    // A content id made on first use.
    PluginIdPtr getPluginId();
    // Kind 0 changes nothing; kinds 1 to 4 make a dynamic id named by the text (null: no
    // name); any other kind a content id.
    void setPluginId(const char *name, int32_t kind);
    void setPositions(const quorsdk::Position &start, const quorsdk::Position &end);
    const quorsdk::Position &getStartPosition() const { return m_startPosition; }
    const quorsdk::Position &getEndPosition() const { return m_endPosition; }
    const PluginData &getPluginData() const { return m_data; }

private:
    PluginIdPtr m_pluginId;
    quorsdk::Position m_startPosition;
    quorsdk::Position m_endPosition;
    PluginData m_data;
};

}  // namespace quor

#endif
