// The content of a qsh structure: a vector drawing of the book's own format, sized as a
// fixed frame and read by the vector drawing code through its QshObject face. Its elements
// come from shape_list: shapes, and container shapes that draw one of the content's child
// containers (text placed in the drawing), optionally clipped by one of its clip paths.
#ifndef QUOR_RENDER_CONTAINER_SVGCONTENT_H
#define QUOR_RENDER_CONTAINER_SVGCONTENT_H

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "graphics/AbstractGraphics.h"
#include "render/container/FixedFrameContent.h"
#include "render/graphics/svg/QshNodes.h"

namespace quor {

class SVGContent;

// Appends the glyph outlines of every text line in the container and below it to the path,
// each glyph where its line draws it, in the coordinates the container is drawn in (its own
// position included); the number of glyphs added.
int32_t addTextToPath(AbstractPath &path, const Container &container);

// A container shape whose container is found among the owner's children by position id
// (`source`) and whose clip path is the owner's clip path at `clip_path_index`; drawn at the
// owner's cumulative scale.
class SVGContainerShape : public ContainerShape {
public:
    explicit SVGContainerShape(SVGContent *owner);
    void setProperties(const quorsdk::__PropertyList *properties) override;
    // The container's draw (first: the draw context; second: the clip rectangle, may be
    // null); nothing without a container.
    void draw(__AbstractCanvas &canvas, void *first, void *second) override;
    // The container's background (argument: the box rectangle, may be null).
    void drawBackground(__AbstractCanvas &canvas, void *argument) override;

private:
    // Saves the frame, applies the scale and the clip path; the frame is restored by the
    // caller's guard.
    void prepare(__AbstractCanvas &canvas);
    SVGContent *m_content;
};

// A shape of shape_list, its paint read from the entry. A stroke width without a stroke
// colour strokes, and a shape with neither a stroke nor a fill colour fills, in the owner's
// text colour at drawing time. Drawn at the owner's scale when the elements were built.
class SVGShape : public Shape {
public:
    explicit SVGShape(SVGContent *owner);
    void setProperties(const quorsdk::__PropertyList *properties) override;
    // The style in a frame of its own (both arguments unused).
    void draw(__AbstractCanvas &canvas, void *first, void *second) override;
    bool strokesInTextColor() const { return m_strokeFromText; }
    bool fillsInTextColor() const { return m_fillFromText; }

private:
    SVGContent *m_content;
    bool m_strokeFromText = false;
    bool m_fillFromText = false;
};

class SVGContent : public FixedFrameContent, public QshObject {
public:
    explicit SVGContent(const RenderPropertyListPtr &properties = RenderPropertyListPtr());
    ~SVGContent() override;

    uint32_t getKind() const override { return 4; }
    // Each element's background, then (drawChildren) the drawing's shapes and the container
    // shapes in element order; the elements are built first when there are none.
    void drawBackground(__AbstractCanvas *canvas, const Rectangle &box) override;
    int32_t drawChildren(DrawContext *context, int32_t pass, const Rectangle &clip) override;
    // Nothing to load: the size comes from fixed_width / fixed_height or the layout box.
    bool loadResource() override { return true; }
    // The frame's factor; without max_auto_grow in the list, 1000 instead of 1 or less.
    float getMaxAutoGrow() override;

    // QshObject.
    int32_t getElementCount() override;
    const QshShapeStyle *getShapeStyle(int32_t index) override;
    float getShapeScale(int32_t index) override;
    // fixed_width / fixed_height as numbers; 0 when unset.
    float getWidth() override;
    float getHeight() override;

    // clip_rule: non_zero 1, even_odd 2, another symbol 0; absent or not a symbol 1.
    static int32_t getClipRule(const quorsdk::__PropertyList &properties);
    // Rebuilds the path from the list's `path` vector (its own values only); false when
    // `path` is absent or not a vector.
    bool buildPathFromProperty(AbstractPath *path, const quorsdk::__PropertyList &properties);
    // The clip path at the index; null outside the list (below 0 too).
    AbstractPath *getClipPath(int32_t index) const;
    int32_t getClipPathCount() const { return static_cast<int32_t>(m_clipPaths.size()); }
    // Takes the path into the clip path list.
    void addClipPath(std::unique_ptr<AbstractPath> path) { m_clipPaths.push_back(std::move(path)); }
    SVGElement *getElement(int32_t index);
    // The colour of a shape's stroke or fill that names none: text_color (default the
    // symbol default) as a colour, transparent for none, the ink colour (PRIVATE_ink_color,
    // default opaque black) for another symbol, opaque black for anything else.
    uint32_t resolvePaintColor() const;
    // The values into the scratch buffer, as floats or truncated to whole numbers; false
    // when the buffer cannot hold them.
    bool readPathValues(const quorsdk::PropertyVector &values, bool truncate);
    const float *getPathValues() const { return m_pathBuffer; }

private:
    // The elements of shape_list, once; the clip paths first.
    void buildElements();
    // One path per clip_path_list entry whose clip_path gives one.
    void loadClipPaths();
    // The pieces of one clip_path accumulated in one path, each closed; null for no pieces.
    // textPending: a container piece found no laid-out text to add.
    std::shared_ptr<AbstractPath> buildClipPath(const quorsdk::PropertyVector &pieces, bool &textPending);
    // Adds the pieces to the path; textPending as above.
    void addClipPieces(AbstractPath &path, const quorsdk::PropertyVector &pieces, bool &textPending);
    // Builds again the clip paths whose text was not laid out when they were built.
    void refreshTextClipPaths();

    std::vector<std::unique_ptr<SVGElement>> m_elements;
    std::vector<std::shared_ptr<AbstractPath>> m_clipPaths;
    // The clip paths still waiting for their text, with the clip_path_list entry of each.
    std::vector<std::pair<size_t, quorsdk::SharedPtr<quorsdk::__PropertyList>>> m_pendingTextClips;
    float *m_pathBuffer = nullptr;
    uint32_t m_pathBufferCapacity = 0;
    bool m_elementsBuilt = false;
};

}  // namespace quor

#endif
