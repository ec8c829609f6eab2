// The decoration renderer: filled highlight rectangles with an optional outline, the
// selection's handles and region anchors, the selection loupe and squircles (outlines with
// rounded corners drawn by a small corner icon), and the stroke functions of borders and
// underlines: solid, dashed and dotted straight lines and the corner piece of a rounded
// border. The stroke functions take the canvas explicitly, draw through its path and dash
// operations only, and answer true when they drew; degenerate input draws nothing and
// answers false. Colours and opacities are passed by reference. Selections, handles and the
// loupe draw only on the OpenGL canvas; everything runs on the thread that owns the canvas.
#ifndef QUOR_RENDER_GRAPHICS_DECORATIONRENDER_H
#define QUOR_RENDER_GRAPHICS_DECORATIONRENDER_H

#include <cstdint>
#include <memory>
#include <vector>

#include "UlxSymbols.h"
#include "graphics/Icon.h"
#include "graphics/Matrix2D.h"
#include "render/container/QuorTransform.h"
#include "render/structure/RectangleBands.h"
#include "services/DecorationTypes.h"

namespace quor {

class __AbstractCanvas;
class Settings;
class Texture;
struct SelectionDisplayState;

// Whole-number conversions of the line and border code. Values beyond the int range clamp
// to it and a value that is not a number gives 0.
// Toward zero.
int32_t truncateToInt(double value);
// Halves away from zero.
int32_t roundHalfAway(double value);
// floor(v + 0.5) above 0, ceil(v - 0.5) otherwise.
int32_t roundUp(double value);
// To the nearest, halves to even.
int32_t nearestInt(double value);

// The GL blend state that decoration drawing changes: whether blending had to be switched
// on, and the four blend factors found (source and destination colour, source and
// destination alpha).
struct BlendState {
    bool switchedOn = false;
    int32_t sourceRGB = 0;
    int32_t destinationRGB = 0;
    int32_t sourceAlpha = 0;
    int32_t destinationAlpha = 0;
};

// Under the GL lock: switches blending on and sets the factors, keeping the destination
// alpha. multiply: the source colour multiplies what lies underneath; otherwise the usual
// source-over by the source alpha.
void saveBlendState(BlendState &state, bool multiply);
// Under the GL lock: the saved factors and the blending switch as they were before the save.
void restoreBlendState(const BlendState &state);

// Saves the blend state for its scope and restores it however the scope is left.
class BlendStateGuard {
public:
    explicit BlendStateGuard(bool multiply) { saveBlendState(m_state, multiply); }
    ~BlendStateGuard() { restoreBlendState(m_state); }
    BlendStateGuard(const BlendStateGuard &) = delete;
    BlendStateGuard &operator=(const BlendStateGuard &) = delete;

private:
    BlendState m_state;
};

// The rounded corner of a squircle: a quarter circle of the radius about the icon's origin,
// from (radius, 0) to (0, radius), stroked with the line width in one colour, in an icon of
// radius + 2 x width a side at scale 1. Its transform turns the quarter into the corner's
// orientation.
class SquircleCorner : public VectorIcon {
public:
    SquircleCorner(float radius, float lineWidth);
    ~SquircleCorner() override;

    const Matrix2D &getExtraTransform() const override { return m_extra; }
    const QuorTransform &getTransform() const { return m_transform; }
    void setTransform(const QuorTransform &transform);
    // The stroke colour of the quarter circle; a change renders the texture again.
    void setStrokeColor(uint32_t color);

    float getRadius() const { return m_radius; }
    float getLineWidth() const { return m_lineWidth; }

private:
    float m_radius;
    float m_lineWidth;
    QuorTransform m_transform;
    Matrix2D m_extra;
};

// The orientation of a squircle corner of the kind (0 up-left of its vertex, 1 down-left,
// 2 down-right, 3 up-right): the identity and turns by 270, 180 and 90 degrees. The
// identity for any other kind.
const QuorTransform &squircleCornerTransform(int32_t kind);

// Where the loupe takes its picture and where it is drawn, for a touch at (x, y) on a canvas
// of the height and a frame of the size: the capture (frame / magnification, truncated)
// centred on the touch but never left of 0, above 0 or below the canvas; the frame centred
// over the touch, its bottom a quarter inch above it, and never above 0.
struct LoupePlacement {
    float captureX = 0;
    float captureY = 0;
    int32_t captureWidth = 0;
    int32_t captureHeight = 0;
    int32_t x = 0;
    int32_t y = 0;
};
LoupePlacement placeLoupe(float x, float y, float frameWidth, float frameHeight, float magnification, float dpi,
                          uint32_t canvasHeight);

// Also the highlight drawer of a section (InteractionServices::createDecorationRender) and
// the selection handler's drawer. Sizes scale with dpi / 240.
class DecorationRender {
public:
    // Standard icon indices of what it draws.
    enum : uint32_t {
        kStartHandleIcon = 0,
        kEndHandleIcon = 1,
        kCircleLoupeIcon = 4,
        kCircleLoupeMaskIcon = 5,
        kRectLoupeIcon = 6,
        kRectLoupeMaskIcon = 7,
        kAnchorIcon = 15,
        kStartHandleLiteIcon = 16,
        kEndHandleLiteIcon = 17,
    };
    // Loupe shapes: circular, rectangular, none chosen yet.
    enum : int32_t { kLoupeCircle = 0, kLoupeRectangle = 1, kLoupeNone = 2 };

    DecorationRender() {}
    explicit DecorationRender(const std::shared_ptr<const Settings> &settings) : m_settings(settings) {}
    virtual ~DecorationRender();
    DecorationRender(const DecorationRender &) = delete;
    DecorationRender &operator=(const DecorationRender &) = delete;

    void setCanvas(const std::shared_ptr<__AbstractCanvas> &canvas) { m_canvas = canvas; }
    const std::shared_ptr<__AbstractCanvas> &getCanvas() const { return m_canvas; }
    const std::shared_ptr<const Settings> &getSettings() const { return m_settings; }

    // Set by the owner before drawing.
    void setDpi(float dpi) { m_dpi = dpi; }
    float getDpi() const { return m_dpi; }
    // Fill of rectangles; stroke of outlines and squircles.
    void setColors(uint32_t fillColor, uint32_t secondColor)
    {
        m_fillColor = fillColor;
        m_secondColor = secondColor;
    }
    uint32_t getFillColor() const { return m_fillColor; }
    uint32_t getSecondColor() const { return m_secondColor; }
    // The selection's outline width; 0 draws no outline.
    void setLineWidth(float width) { m_lineWidth = width; }
    float getLineWidth() const { return m_lineWidth; }
    void setLiteHandles(bool lite) { m_liteHandles = lite; }
    bool getLiteHandles() const { return m_liteHandles; }
    void setMagnification(float magnification) { m_magnification = magnification; }
    float getMagnification() const { return m_magnification; }
    int32_t getMagnifierShape() const { return m_magnifierShape; }
    // The loupe's capture texture; empty until a shape is set on the OpenGL canvas.
    const std::shared_ptr<Texture> &getMagnifierTexture() const { return m_magnifierTexture; }

    // Fills the rectangles (each over the area it spans, negative extents included) in a
    // frame of the transform; with a stroke width above 0 then strokes the outline path
    // when one is given, else the rectangles. Nothing without a canvas.
    void fillRects(const Rectangle *first, const Rectangle *last, uint32_t fillColor, const QuorTransform &transform,
                   float strokeWidth, uint32_t strokeColor, const std::vector<PathPoint> *outline);
    void fillRects(const ClientIteratorRectInfoImpl &first, const ClientIteratorRectInfoImpl &last,
                   uint32_t fillColor, const QuorTransform &transform, float strokeWidth, uint32_t strokeColor,
                   const std::vector<PathPoint> *outline);
    void fillRects(const Rectangle *first, const Rectangle *last, uint32_t fillColor, const QuorTransform &transform,
                   float strokeWidth, uint32_t strokeColor)
    {
        fillRects(first, last, fillColor, transform, strokeWidth, strokeColor, nullptr);
    }
    void strokeRects(const Rectangle *first, const Rectangle *last, float width, uint32_t color);
    // Absolute points move, relative ones draw a line.
    void strokeOutline(const std::vector<PathPoint> &outline, float width, uint32_t color);

    // The selection's picture on the OpenGL canvas: its outline rectangles filled (and its
    // outline path stroked at the line width), then its handles. Nothing for an empty
    // outline. The blend state is restored however the drawing ends.
    void drawSelection(const SelectionDisplayState &state, bool regionMode, const QuorTransform &transform);
    // Region mode: the anchor icon centred on each corner of the first rectangle, whatever
    // the handle flags say. Otherwise the start and end handles that are shown and on the
    // page, below the rectangles that hold the selection's ends. Throws std::out_of_range
    // for an end's rectangle index outside the rectangles.
    void drawHandles(const SelectionDisplayState &state, bool regionMode, const QuorTransform &transform);
    // Makes the capture texture of the shape's frame (kLoupeCircle or kLoupeRectangle) on the
    // OpenGL canvas; nothing when the shape is the current one and the texture exists.
    void setMagnifierShape(int32_t shape);
    // The loupe around the canvas point; nothing without a capture texture or icons.
    void drawMagnifier(float x, float y);
    // One rounded outline around each group of rectangles, stroked at the width in the
    // second colour, with corners of radius round(dpi / 48). Nothing without a canvas.
    void drawSquircle(const std::vector<std::vector<Rectangle>> &groups, float lineWidth);

    // Highlight shapes around the rectangles (page coordinates, mapped through the
    // transform) in the style's background colour; a border weight above 0 outlines their
    // union in the border colour. Mode 0 draws both, 1 only the outline.
    virtual void drawGraphicalHighlight(__AbstractCanvas &canvas, const std::vector<Rectangle> &rects,
                                        const HighlightStyle &style, const QuorTransform &transform, int32_t mode);
    // Plain fills of the rectangles in the style's background colour, mapped the same way.
    virtual void drawHighlightRectangles(__AbstractCanvas &canvas, const std::vector<Rectangle> &rects,
                                         const HighlightStyle &style, const QuorTransform &transform);
    // A squircle around each group of rectangles (canvas coordinates) in the colour.
    virtual void drawRoundedSquares(__AbstractCanvas &canvas, const std::vector<std::vector<Rectangle>> &groups,
                                    uint32_t color, float width);

    // A butt-capped line of width round(width), at least 1, centred half the unrounded width
    // inside the edge at (x, y), along x when horizontal, else along y. False without a
    // canvas.
    static bool drawLine(__AbstractCanvas *canvas, float x, float y, bool horizontal, float length, float width,
                         const uint32_t &color, const float &alpha);
    // A solid lead-in, a middle dashed by `dash` and `gap` and a solid tail, their lengths
    // chosen so that whole dashes fit with equal ends; `endLength` is the part of each end
    // that belongs to a corner. False without a canvas or for a length, width, dash or gap
    // that is not above 0.
    static bool drawDashedLine(__AbstractCanvas *canvas, int32_t length, int32_t x, int32_t y, bool horizontal,
                               int32_t width, int32_t dash, int32_t gap, const uint32_t &color, const float &alpha,
                               int32_t endLength);
    // Round dots of the size spread evenly over the length, about `spacingHint` apart;
    // centred grows the length by two dot sizes (the dots reach into the corners). False
    // without a canvas, for a length, dot size or hint that is not above 0, or when the
    // hint does not exceed the dot size.
    static bool drawDottedLine(__AbstractCanvas *canvas, float spacingHint, int32_t x, int32_t y, bool horizontal,
                               int32_t length, int32_t dotSize, bool centred, const uint32_t &color,
                               const float &alpha);
    // Fills the corner between the outer ellipse (radiusX, radiusY about the corner) and the
    // inner one (less the side widths) in two halves: the first in the colour of the
    // horizontal side (width `horizontalWidth`), the second in that of the vertical side.
    // The signs (+1 or -1) point from the corner into the box. False without a canvas.
    static bool drawBorderCorner(__AbstractCanvas *canvas, float cornerX, float cornerY, float radiusX, float radiusY,
                                 float horizontalWidth, float verticalWidth, float signX, float signY,
                                 const uint32_t &firstColor, const uint32_t &secondColor, const float &firstAlpha,
                                 const float &secondAlpha);

private:
    void drawSquircleOn(__AbstractCanvas &canvas, const std::vector<std::vector<Rectangle>> &groups, float lineWidth);

    // Declared so that the texture goes first, then the canvas, then the settings.
    std::shared_ptr<const Settings> m_settings;
    std::shared_ptr<__AbstractCanvas> m_canvas;
    std::shared_ptr<Texture> m_magnifierTexture;
    float m_dpi = 240.0f;
    int32_t m_magnifierShape = kLoupeNone;
    float m_magnification = 1.5f;
    uint32_t m_fillColor = 0x2FFF0000;
    uint32_t m_secondColor = 0x2FFF0000;
    float m_lineWidth = 0.0f;
    bool m_liteHandles = false;
};

// A rule from start to end (along x when the points share their y, else along y) in the
// style solid, dashed or dotted, weight x scale wide and centred on the points: dashes of
// round up(4 w) with gaps of round up(2 w), dots of nearest(w) about 2 w apart. None draws
// nothing; any other style is solid. False when nothing was drawn.
bool drawBorderLine(__AbstractCanvas &canvas, const PointF &start, const PointF &end, quorsdk::SymbolID style,
                    float weight, uint32_t color, float scale);

}  // namespace quor

#endif
