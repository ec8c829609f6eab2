/*
 * Draws what is laid over a page: solid, dashed and dotted lines, border corners, selections with
 * their handles, highlights, rounded outlines and a loupe. The line and corner functions work on
 * the canvas passed in and keep no state, while the selection, handle and loupe methods use the
 * member canvas and stop unless it is an OpenGL one. Rectangle fills meet in fillRange, which
 * walks either a pointer or an iterator range and strokes afterwards under the same transform.
 * Rounded outlines go from rectangles to bands, a path, straight segments and corner placements.
 * setMagnifierShape must have made the capture texture before drawMagnifier shows anything.
 */
#include "render/graphics/DecorationRender.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "graphics/GLResources.h"
#include "graphics/OpenGLCanvas.h"
#include "graphics/OpenGLGraphics.h"
#include "graphics/StandardIcons.h"
#include "render/container/Outline.h"
#include "render/graphics/SelectionDisplayState.h"
#include "render/graphics/svg/QshNodes.h"
#include "render/structure/SquircleGeometry.h"
#include "services/Canvas.h"

namespace quor {

namespace {

const double kPi = 4 * std::atan(1.0);

double degrees(double radians) { return radians * 180.0 / kPi; }

// One stroked piece of a line, offset along it and centred half the width inside the edge.
void strokePiece(__AbstractCanvas &canvas, float x, float y, bool horizontal, float offset, float length, float width)
{
    if (horizontal) {
        canvas.moveTo(x + offset, y + width / 2);
        canvas.relativeLineTo(length, 0);
    } else {
        canvas.moveTo(x + width / 2, y + offset);
        canvas.relativeLineTo(0, length);
    }
    canvas.stroke();
}

// The lengths of a dashed line's pieces: lead-in, gap after it, dashed middle, tail.
struct DashPieces {
    int64_t lead = 0;
    int64_t space = 0;
    int64_t middle = 0;
    int64_t tail = 0;
};

// Fits whole dashes and gaps between two solid ends. Length 23, dash 4, gap 2 and end 0 give count
// 27 / 6 = 4 and rest 23 - 20 = 3, hence lead 1, space 2, middle 18 and tail 2. The 64-bit
// parameters keep sums such as dash + gap from overflowing when the caller holds 32-bit values.
DashPieces splitDashedLine(int64_t length, int64_t dash, int64_t gap, int64_t end)
{
    DashPieces p;
    int64_t h = length - 2 * end;
    // Whole periods of dash and gap over h, the rest split between the two solid ends.
    auto spread = [&](int64_t over, int64_t extra) {
        int64_t count = (over + dash) / (dash + gap);
        // The span starts and ends with a gap beside a solid end, so it holds one gap more than
        // dashes. What remains is (over + dash) modulo (dash + gap); when it is odd, the tail gets
        // the extra unit.
        int64_t rest = over - (count * gap + (count - 1) * dash);
        p.lead = rest / 2 + extra;
        p.tail = (rest + 1) / 2 + extra;
    };
    if (h < 0) {
        // The two ends alone would overrun the line, so it becomes one solid piece.
        p.lead = length;
    } else if (h < gap) {
        p.lead = h + end;
    } else if (end == 0) {
        spread(h, 0);
    } else if (h < gap + 2) {
        p.lead = h + end;
    } else {
        if (end < 0) h -= 2;
        if (h <= 0)
            p.lead = h + end;
        else
            spread(h, end);
    }
    // With at most one unit besides the gap there is no room for ink on both sides of it, so the
    // line is solid whatever was chosen above.
    if (length <= gap + 1) {
        p.lead = length;
        p.tail = 0;
    } else if (p.lead == dash) {
        // A lead of exactly one dash is left to the pattern, which begins with a dash itself.
        // Length 28, dash 4, gap 2 and end 4 first give lead 4 and tail 4; lead then becomes 0,
        // space stays 0 and the middle is 24, four whole periods.
        p.lead = 0;
    } else {
        p.space = gap;
    }
    // The middle takes what is left, so the four pieces add up to length. It can be negative, as
    // when the lead is the whole line and space is still gap, so the caller has to test it before
    // drawing.
    p.middle = length - p.space - p.tail - p.lead;
    return p;
}

// A rectangle sub-path over the area the rectangle spans.
void addSpan(__AbstractCanvas &canvas, const Rectangle &r)
{
    canvas.rectangle(rectLeft(r), rectTop(r), std::fabs(r.width), std::fabs(r.height));
}

// The rectangles of a pointer range and of a client iterator range, visited in order.
struct PointerRange {
    const Rectangle *first;
    const Rectangle *last;
    template <class Visit>
    void forEach(Visit visit) const
    {
        // A null first pointer counts as an empty range, which covers the data() of an empty
        // vector.
        for (const Rectangle *r = first; r && r != last; ++r) visit(*r);
    }
};

// Holds references only, so it must not outlive the two iterators it is built from.
struct IteratorRange {
    const ClientIteratorRectInfoImpl &first;
    const ClientIteratorRectInfoImpl &last;
    template <class Visit>
    void forEach(Visit visit) const
    {
        // Walks a separate iterator made from the first element, so the caller's own iterator
        // stays where it was and the range can be visited again for the stroke.
        for (ClientIteratorRectInfoImpl at(first.element()); at.differs(last); at.next()) visit(*at.get());
    }
};

template <class Range>
void strokeRange(__AbstractCanvas &canvas, const Range &range, float width, uint32_t color)
{
    canvas.setStrokeColor(color);
    canvas.setLineWidth(width);
    // Starting a new path keeps rectangles that were just filled from being added to the stroke a
    // second time.
    canvas.beginPath();
    range.forEach([&](const Rectangle &r) { addSpan(canvas, r); });
    canvas.stroke();
}

// Points marked relative are offsets from the previous point; any other point is absolute and
// starts a new sub-path, so one outline can hold several separate contours.
void strokePath(__AbstractCanvas &canvas, const std::vector<PathPoint> &outline, float width, uint32_t color)
{
    canvas.setStrokeColor(color);
    canvas.setLineWidth(width);
    canvas.beginPath();
    for (const PathPoint &p : outline) {
        if (p.relative)
            canvas.relativeLineTo(p.x, p.y);
        else
            canvas.moveTo(p.x, p.y);
    }
    canvas.stroke();
}

template <class Range>
void fillRange(__AbstractCanvas &canvas, const Range &range, uint32_t fillColor, const QuorTransform &transform,
               float strokeWidth, uint32_t strokeColor, const std::vector<PathPoint> *outline)
{
    canvas.setFillColor(fillColor);
    // The guard lives to the end of the function, so the stroke below is drawn under the same
    // transform as the fill and its width is subject to that transform too.
    CanvasFrameGuard frame(canvas);
    canvas.transform(transform);
    range.forEach([&](const Rectangle &r) { addSpan(canvas, r); });
    canvas.fill();
    // Written as a negated comparison so that a width that is not a number ends here, like zero
    // and negative widths. Callers pass 0 to get a fill without a border.
    if (!(strokeWidth > 0)) return;
    // With an outline only that path is stroked; without one each rectangle gets its own border,
    // including edges it shares with a neighbour.
    if (outline)
        strokePath(canvas, *outline, strokeWidth, strokeColor);
    else
        strokeRange(canvas, range, strokeWidth, strokeColor);
}

bool isOpenGL(const std::shared_ptr<__AbstractCanvas> &canvas)
{
    return canvas && canvas->getGraphicsKind() == kGraphicsOpenGL;
}

// The frame and mask icons of a loupe shape; both empty for a shape without a loupe.
void loupeIcons(int32_t shape, std::shared_ptr<Icon> &frame, std::shared_ptr<Icon> &mask)
{
    frame.reset();
    mask.reset();
    if (shape == DecorationRender::kLoupeCircle) {
        frame = getStandardIcon(DecorationRender::kCircleLoupeIcon);
        mask = getStandardIcon(DecorationRender::kCircleLoupeMaskIcon);
    } else if (shape == DecorationRender::kLoupeRectangle) {
        frame = getStandardIcon(DecorationRender::kRectLoupeIcon);
        mask = getStandardIcon(DecorationRender::kRectLoupeMaskIcon);
    }
}

// Draws the icon at the scale, stretched to the height of what it marks (the length it
// spans, for a rectangle of negative extent), with its top-left corner where `place` puts
// it, given the icon's drawn size and offsets, under the icon's draw lock.
template <class Place>
void drawIconAt(__AbstractCanvas &canvas, Icon &icon, double scale, float markedHeight, Place place)
{
    std::lock_guard<std::mutex> hold(icon.drawLock());
    icon.setScale(scale);
    icon.setExtension(std::fabs(markedHeight));
    float x = 0, y = 0;
    // The placement runs after the scale and extension are set, because it reads the icon's size
    // and offsets, which have to be those of the icon about to be drawn.
    place(icon, x, y);
    icon.draw(canvas, x, y);
}

std::unique_ptr<QshImage> makeCornerImage(float radius, float lineWidth)
{
    // Half the stroke lies outside the curve, so the image has to be larger than the radius.
    const float side = radius + 2 * lineWidth;
    std::unique_ptr<QshImage> image(new QshImage(side, side));
    // A quarter circle as one cubic: control points k r along the two tangents.
    const float k = 0.5522847771644592f;
    const float r = radius;
    // Two commands, each followed by its points: a move with one and a cubic with three, ten
    // floats in all. The arc runs around the origin from (r, 0) to (0, r); for r = 8 the control
    // points are about (8, 4.42) and (4.42, 8).
    const float commands[10] = {kPathMoveTo, r, 0, kPathCubicTo, r, k * r, k * r, r, 0, r};
    QshShapeStyle &style = image->appendShape();
    style.path.setCommands(commands, 10);
    style.paintMode = 3;
    style.strokeWidth = lineWidth;
    // White is only the starting colour. SquircleCorner::setStrokeColor replaces it through
    // lastShapeStyle(), so this shape has to stay the last one in the image.
    style.strokeColor = 0xFFFFFFFFu;
    return image;
}

QuorTransform turn(double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    const double m[9] = {c, s, 0, -s, c, 0, 0, 0, 1};
    return QuorTransform::fromCoefficients(m);
}

}  // namespace

// Drops the fraction and clamps to the int32_t range, with 0 for a value that is not a number.
// Converting such values directly would be undefined behaviour in C++. For example, 2.9 gives 2,
// -2.9 gives -2 and 1e12 gives 2147483647.
int32_t truncateToInt(double value)
{
    if (std::isnan(value)) return 0;
    const double low = std::numeric_limits<int32_t>::min(), high = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::min(std::max(std::trunc(value), low), high));
}

int32_t roundHalfAway(double value) { return truncateToInt(std::round(value)); }

// Rounds to the nearest integer with halves going away from zero: 2.5 gives 3, -2.5 gives -3, but
// 2.2 gives 2.
int32_t roundUp(double value) { return truncateToInt(value > 0 ? std::floor(value + 0.5) : std::ceil(value - 0.5)); }

// Follows the current floating-point rounding mode; in the default mode halves go to the even
// neighbour, so 2.5 gives 2 where roundHalfAway gives 3.
int32_t nearestInt(double value) { return truncateToInt(std::nearbyint(value)); }

bool DecorationRender::drawLine(__AbstractCanvas *canvas, float x, float y, bool horizontal, float length, float width,
                                const uint32_t &color, const float &alpha)
{
    if (!canvas) return false;
    canvas->setLineCap(0);
    canvas->setSourceRGBA(color, alpha);
    // A thin line is still drawn at least one unit wide: 0.3 rounds to 0 and is raised to 1.
    canvas->setLineWidth(std::max(std::round(width), 1.0f));
    // Clears any dash pattern an earlier dashed or dotted line left on the canvas.
    canvas->setDash(nullptr, 0, 0);
    strokePiece(*canvas, x, y, horizontal, 0, length, width);
    return true;
}

bool DecorationRender::drawDashedLine(__AbstractCanvas *canvas, int32_t length, int32_t x, int32_t y, bool horizontal,
                                      int32_t width, int32_t dash, int32_t gap, const uint32_t &color,
                                      const float &alpha, int32_t endLength)
{
    // A dash and gap that sum to 0 would divide by it.
    if (!canvas || length <= 0 || width <= 0 || dash <= 0 || gap <= 0) return false;
    const DashPieces p = splitDashedLine(length, dash, gap, endLength);
    const float w = static_cast<float>(width);
    // Run again after the lead and the middle, so the next piece does not depend on the pen
    // surviving stroke().
    auto setPen = [&] {
        canvas->setSourceRGBA(color, alpha);
        canvas->setLineCap(0);
        canvas->setLineWidth(w);
    };
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    setPen();
    if (p.lead > 0) {
        canvas->setDash(nullptr, 0, 0);
        strokePiece(*canvas, fx, fy, horizontal, 0, static_cast<float>(p.lead), w);
        setPen();
    }
    if (p.middle > 0) {
        const float pattern[2] = {static_cast<float>(dash), static_cast<float>(gap)};
        canvas->setDash(pattern, 2, 0);
        // The pattern has phase 0, so the middle begins with a full dash right after the lead and
        // its gap.
        strokePiece(*canvas, fx, fy, horizontal, static_cast<float>(p.lead + p.space), static_cast<float>(p.middle), w);
        setPen();
    }
    if (p.tail > 0) {
        canvas->setDash(nullptr, 0, 0);
        strokePiece(*canvas, fx, fy, horizontal, static_cast<float>(p.lead + p.space + p.middle),
                    static_cast<float>(p.tail), w);
    }
    return true;
}

bool DecorationRender::drawDottedLine(__AbstractCanvas *canvas, float spacingHint, int32_t x, int32_t y,
                                      bool horizontal, int32_t length, int32_t dotSize, bool centred,
                                      const uint32_t &color, const float &alpha)
{
    // Written so that a hint that is not a number is refused too.
    if (!canvas || length <= 0 || dotSize <= 0 || !(spacingHint > 0) || !(spacingHint > dotSize)) return false;
    const double e = dotSize;
    const double extended = centred ? static_cast<double>(length) + 2 * e : static_cast<double>(length);
    // At least two dots, which also keeps count - 1 from being zero in the division below. For
    // length 20, dot size 1 and hint 2, not centred, this is round(21 / 3) = 7.
    const double count = std::max(std::round(((spacingHint - e) + extended) / (e + spacingHint)), 2.0);
    // The distance between dot centres, stretched so the dots fill the length exactly. In the same
    // example it is 19 / 6, about 3.17, with centres running from 0.5 to 19.5.
    const float spacing = static_cast<float>((extended - e) / (count - 1));
    // When centred, the line is treated as one dot longer at each end and the two outermost dots
    // fall outside it. Length 20, dot size 2 and hint 4 give 4 dots spaced 7.33 apart, of which
    // those at 6.33 and 13.67 are drawn, evenly about the middle.
    const float start = static_cast<float>(centred ? spacing - e / 2 : e / 2);
    canvas->setSourceRGBA(color, alpha);
    canvas->setLineCap(1);
    canvas->setLineWidth(static_cast<float>(e));
    // A dash of length zero leaves only its line cap, so each mark is as large as the line is
    // wide.
    const float pattern[2] = {0, spacing};
    canvas->setDash(pattern, 2, 0);
    const float half = static_cast<float>(e / 2);
    if (horizontal) {
        canvas->moveTo(static_cast<float>(x) + start, static_cast<float>(y) + half);
        canvas->relativeLineTo(static_cast<float>(length) - start, 0);
    } else {
        canvas->moveTo(static_cast<float>(x) + half, static_cast<float>(y) + start);
        canvas->relativeLineTo(0, static_cast<float>(length) - start);
    }
    canvas->stroke();
    return true;
}

// Fills the corner at (cx, cy) as two halves that meet on a slanted join, each with its own
// colour. r1 and r2 are the horizontal and vertical radii, w1 is the thickness of the horizontal
// side and w2 that of the vertical one. sx and sy are 1 or -1 and point from the corner into the
// box; 1 and 1 is the top left corner where y grows downwards.
bool DecorationRender::drawBorderCorner(__AbstractCanvas *canvas, float cx, float cy, float r1, float r2, float w1,
                                        float w2, float sx, float sy, const uint32_t &c1, const uint32_t &c2,
                                        const float &a1, const float &a2)
{
    if (!canvas) return false;
    // The inner edge has its own radii, each reduced by the thickness of the side it crosses. If
    // either is not positive, the inner edge has no curve and meets at a point.
    const float ir1 = r1 - w2, ir2 = r2 - w1;
    const bool inner = ir1 > 0 && ir2 > 0;
    const bool outer = r1 > 0 && r2 > 0;
    const float turn = sx * sy;
    // The angle at which the outer arc is divided between the halves; equal radii give 45 degrees.
    const float fo = r2 > 0 ? static_cast<float>(degrees(std::atan(r1 / r2))) : 45.0f;
    const float fi = ir2 > 0 ? static_cast<float>(degrees(std::atan(ir1 / ir2))) : 45.0f;
    const float ex = cx + sx * r1, ey = cy + sy * r2;
    // Where the inner edge starts: on the inner ellipse, else at the inner corner.
    auto innerStart = [&](float from, float to, int32_t direction) {
        if (inner) {
            canvas->addEllipticalArc(ex, ey, ir1, ir2, from, to, direction);
        } else {
            canvas->moveTo(cx + sx * w2, cy + sy * w1);
            if (ir1 > 0) canvas->relativeLineTo(sx * ir1, 0);
        }
    };

    // The half along the horizontal side.
    const bool ccw = turn < 0;
    // The angle where the curve meets the horizontal side. For sx = sy = 1 and equal radii, the
    // inner arc runs from 225 to 270 degrees and the outer one back from 270 to 225, so the half
    // closes on the join.
    const float base = sy < 1 ? 90.0f : 270.0f;
    canvas->setLineCap(0);
    canvas->setSourceRGBA(c1, a1);
    canvas->beginPath();
    innerStart(base - turn * fi, base, ccw ? 1 : 0);
    // When the vertical side is thicker than the radius, the shape has to reach past the curve to
    // the inner corner.
    const float b = std::max(r1, w2);
    canvas->lineTo(cx + sx * b, cy + sy * w1);
    canvas->relativeLineTo(0, -sy * w1);
    if (b > r1) canvas->relativeLineTo(-sx * (b - r1), 0);
    if (outer)
        canvas->addEllipticalArc(ex, ey, r1, r2, base, base - turn * fo, ccw ? 0 : 1);
    else
        canvas->lineTo(cx, cy);
    // Halves of equal colour and alpha stay in one path and are filled once, so there is no
    // separate edge along the join. Otherwise the first half is filled here and the second starts
    // a new path.
    if (c1 != c2 || a1 != a2) {
        canvas->closePath();
        canvas->fill();
        canvas->setLineCap(0);
        canvas->setSourceRGBA(c2, a2);
        canvas->beginPath();
    }

    // The half along the vertical side.
    const bool ccw2 = turn >= 1;
    const float base2 = sx < 1 ? 0.0f : 180.0f;
    innerStart(base2 + turn * (90 - fi), base2, ccw2 ? 1 : 0);
    const float q = std::max(r2, w1);
    canvas->lineTo(cx + sx * w2, cy + sy * q);
    canvas->relativeLineTo(-sx * w2, 0);
    if (q > r2) canvas->relativeLineTo(0, -sy * (q - r2));
    if (outer)
        canvas->addEllipticalArc(ex, ey, r1, r2, base2, base2 + turn * (90 - fo), ccw2 ? 0 : 1);
    else
        canvas->lineTo(cx, cy);
    canvas->closePath();
    canvas->fill();
    return true;
}

// Returns false when there is nothing to draw or when the helper refuses its rounded sizes. A line
// whose y values differ is taken as vertical at start.x, so end.x is then ignored. The ends may
// come in either order.
bool drawBorderLine(__AbstractCanvas &canvas, const PointF &start, const PointF &end, quorsdk::SymbolID style,
                    float weight, uint32_t color, float scale)
{
    const float w = weight * scale;
    if (style == quorsdk::kSym_none || !(w > 0)) return false;
    const bool horizontal = start.y == end.y;
    const float from = horizontal ? std::min(start.x, end.x) : std::min(start.y, end.y);
    const float length = horizontal ? std::fabs(end.x - start.x) : std::fabs(end.y - start.y);
    if (!std::isfinite(from) || !std::isfinite(length) || !std::isfinite(w)) return false;
    // The lines lie on the far side of the edge they are given: move it back by half a width.
    const float x = horizontal ? from : start.x - w / 2;
    const float y = horizontal ? start.y - w / 2 : from;
    const float opacity = 1.0f;
    switch (style) {
    case quorsdk::kSym_dashed:
        // Dash and gap follow the width: for w = 1.5 the line is 2 wide with dashes of 6 and gaps
        // of 3.
        return DecorationRender::drawDashedLine(&canvas, truncateToInt(length), truncateToInt(x), truncateToInt(y),
                                                horizontal, roundHalfAway(w), roundUp(4.0 * w), roundUp(2.0 * w),
                                                color, opacity, 0);
    case quorsdk::kSym_dotted:
        return DecorationRender::drawDottedLine(&canvas, 2 * w, truncateToInt(x), truncateToInt(y), horizontal,
                                                truncateToInt(length), nearestInt(w), false, color, opacity);
    default: return DecorationRender::drawLine(&canvas, x, y, horizontal, length, w, color, opacity);
    }
}

// Needs a current GL context. The old factors are read before the new ones are set, and switchedOn
// records whether blending was enabled here, so restoreBlendState knows whether to disable it.
void saveBlendState(BlendState &state, bool multiply)
{
    GLLockHolder hold;
    state.switchedOn = glIsEnabled(GL_BLEND) != GL_TRUE;
    if (state.switchedOn) glEnable(GL_BLEND);
    GLint factor = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &factor);
    state.sourceRGB = factor;
    glGetIntegerv(GL_BLEND_DST_RGB, &factor);
    state.destinationRGB = factor;
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &factor);
    state.sourceAlpha = factor;
    glGetIntegerv(GL_BLEND_DST_ALPHA, &factor);
    state.destinationAlpha = factor;
    if (multiply) {
        // Source times destination: 0.5 drawn over 0.8 gives 0.4. Both modes leave the destination
        // alpha as it was.
        glBlendFuncSeparate(GL_DST_COLOR, GL_ZERO, GL_ZERO, GL_ONE);
        glBlendEquation(GL_FUNC_ADD);
    } else {
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    }
}

void restoreBlendState(const BlendState &state)
{
    GLLockHolder hold;
    glBlendFuncSeparate(GLenum(state.sourceRGB), GLenum(state.destinationRGB), GLenum(state.sourceAlpha),
                        GLenum(state.destinationAlpha));
    // Drawing in between (textures, the loupe) may have switched blending off.
    if (state.switchedOn)
        glDisable(GL_BLEND);
    else
        glEnable(GL_BLEND);
}

SquircleCorner::SquircleCorner(float radius, float lineWidth)
    : VectorIcon(makeCornerImage(radius, lineWidth)), m_radius(radius), m_lineWidth(lineWidth)
{
}

SquircleCorner::~SquircleCorner() {}

// Both members come from the same transform and have to change together.
void SquircleCorner::setTransform(const QuorTransform &transform)
{
    m_transform = transform;
    m_extra = Matrix2D(transform);
}

void SquircleCorner::setStrokeColor(uint32_t color)
{
    QshShapeStyle *style = getImage() ? getImage()->lastShapeStyle() : nullptr;
    // Leaves early for an unchanged colour, so drawSquircleOn can call this for each corner while
    // unload() runs only on a real change.
    if (!style || style->strokeColor == color) return;
    style->strokeColor = color;
    unload();
}

const QuorTransform &squircleCornerTransform(int32_t kind)
{
    // Kinds 0 to 3 stand for turns of 0, 270, 180 and 90 degrees. The table is built once on the
    // first call and handed out by reference; any other kind gets the identity.
    static const QuorTransform turns[4] = {QuorTransform(), turn(3 * kPi / 2), turn(kPi), turn(kPi / 2)};
    return kind >= 0 && kind < 4 ? turns[kind] : QuorTransform::identity();
}

// Works out which canvas area to capture and where the frame goes. For point (100, 300), a 200 by
// 100 frame, magnification 2, dpi 240 and canvas height 1000, it captures 100 by 50 at (50, 275)
// and puts the frame at (0, 140). The magnification is a divisor and must not be zero.
LoupePlacement placeLoupe(float x, float y, float frameWidth, float frameHeight, float magnification, float dpi,
                          uint32_t canvasHeight)
{
    LoupePlacement p;
    const float cw = frameWidth / magnification, ch = frameHeight / magnification;
    p.captureX = std::max(0.0f, x - cw / 2);
    p.captureY = std::min(std::max(0.0f, y - ch / 2), float(canvasHeight) - ch);
    p.captureWidth = truncateToInt(cw);
    p.captureHeight = truncateToInt(ch);
    p.x = truncateToInt(x - frameWidth / 2);
    // The frame sits a quarter inch above the point, so a finger or cursor there does not cover
    // it, and it stops at the top edge of the canvas.
    p.y = truncateToInt(std::max(0.0f, y - frameHeight - dpi * 0.25f));
    return p;
}

DecorationRender::~DecorationRender() {}

void DecorationRender::fillRects(const Rectangle *first, const Rectangle *last, uint32_t fillColor,
                                 const QuorTransform &transform, float strokeWidth, uint32_t strokeColor,
                                 const std::vector<PathPoint> *outline)
{
    if (m_canvas)
        fillRange(*m_canvas, PointerRange{first, last}, fillColor, transform, strokeWidth, strokeColor, outline);
}

void DecorationRender::fillRects(const ClientIteratorRectInfoImpl &first, const ClientIteratorRectInfoImpl &last,
                                 uint32_t fillColor, const QuorTransform &transform, float strokeWidth,
                                 uint32_t strokeColor, const std::vector<PathPoint> *outline)
{
    if (m_canvas)
        fillRange(*m_canvas, IteratorRange{first, last}, fillColor, transform, strokeWidth, strokeColor, outline);
}

void DecorationRender::strokeRects(const Rectangle *first, const Rectangle *last, float width, uint32_t color)
{
    if (m_canvas) strokeRange(*m_canvas, PointerRange{first, last}, width, color);
}

void DecorationRender::strokeOutline(const std::vector<PathPoint> &outline, float width, uint32_t color)
{
    if (m_canvas) strokePath(*m_canvas, outline, width, color);
}

void DecorationRender::drawSelection(const SelectionDisplayState &state, bool regionMode,
                                     const QuorTransform &transform)
{
    if (state.outline.empty() || !isOpenGL(m_canvas)) return;
    BlendStateGuard blend(false);
    const Rectangle *first = state.outline.data();
    fillRects(first, first + state.outline.size(), m_fillColor, transform, m_lineWidth, m_secondColor,
              &state.corners);
    drawHandles(state, regionMode, transform);
}

void DecorationRender::drawHandles(const SelectionDisplayState &state, bool regionMode,
                                   const QuorTransform &transform)
{
    if (!isOpenGL(m_canvas)) return;
    __AbstractCanvas &canvas = *m_canvas;
    // Icons are drawn at their own size at 240 dpi and at double size at 480.
    const double scale = m_dpi / 240.0;
    // Region mode centres one anchor icon on each corner of the first rectangle and ignores the
    // handle flags of the state.
    if (regionMode) {
        if (state.rects.empty()) return;
        std::shared_ptr<Icon> anchor = getStandardIcon(kAnchorIcon);
        if (!anchor) return;
        const Rectangle r = transform.mapRect(state.rects.front());
        BlendStateGuard blend(false);
        const float corners[4][2] = {
            {r.x, r.y}, {r.x, r.y + r.height}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}};
        for (const float(&corner)[2] : corners)
            drawIconAt(canvas, *anchor, scale, r.height, [&](Icon &icon, float &x, float &y) {
                x = corner[0] - float(icon.getWidth() / 2);
                y = corner[1] - float(icon.getHeight() / 2);
            });
        return;
    }
    if (!state.handlesShown || !(state.startHandleOnPage || state.endHandleOnPage)) return;
    BlendStateGuard blend(false);
    if (state.startHandleOnPage) {
        // at() throws std::out_of_range for an index outside the rectangles. The start handle
        // hangs from the bottom left of its rectangle, the end handle from the bottom right.
        const Rectangle r = transform.mapRect(state.rects.at(state.startRectIndex));
        if (std::shared_ptr<Icon> icon = getStandardIcon(m_liteHandles ? kStartHandleLiteIcon : kStartHandleIcon))
            drawIconAt(canvas, *icon, scale, r.height, [&](Icon &i, float &x, float &y) {
                x = r.x + float(i.getOffsetX());
                y = r.y + r.height - float(i.getOffsetY());
            });
    }
    if (state.endHandleOnPage) {
        const Rectangle r = transform.mapRect(state.rects.at(state.endRectIndex));
        if (std::shared_ptr<Icon> icon = getStandardIcon(m_liteHandles ? kEndHandleLiteIcon : kEndHandleIcon))
            drawIconAt(canvas, *icon, scale, r.height, [&](Icon &i, float &x, float &y) {
                x = r.x + r.width + float(i.getOffsetX());
                y = r.y + r.height - float(i.getOffsetY());
            });
    }
}

void DecorationRender::setMagnifierShape(int32_t shape)
{
    if (!isOpenGL(m_canvas)) return;
    // An existing texture is kept while the shape stays the same, so a new dpi or magnification
    // does not by itself resize it here.
    if (shape == m_magnifierShape && m_magnifierTexture) return;
    m_magnifierShape = shape;
    std::shared_ptr<Icon> frame, mask;
    loupeIcons(shape, frame, mask);
    // A shape without a loupe leaves the old texture in place; drawMagnifier then stops because it
    // finds no frame icon.
    if (!frame) return;
    // A magnification that is not a positive number would make no sensible capture.
    if (!(m_magnification > 0) || !std::isfinite(m_magnification)) return;
    double width = 0, height = 0;
    {
        // The scale and the size it leads to have to be read under one lock, since another user of
        // the icon could set a different scale in between.
        std::lock_guard<std::mutex> hold(frame->drawLock());
        frame->setScale(m_dpi / 240.0);
        width = frame->getWidth();
        height = frame->getHeight();
    }
    m_magnifierTexture = createTexture(truncateToInt(width / m_magnification), truncateToInt(height / m_magnification),
                                       nullptr, kBlendPremultiplied, 0, false);
}

void DecorationRender::drawMagnifier(float x, float y)
{
    if (!isOpenGL(m_canvas) || !m_magnifierTexture) return;
    OpenGLCanvas *gl = dynamic_cast<OpenGLCanvas *>(m_canvas.get());
    const uint32_t capture = m_magnifierTexture->getTextureId();
    if (!gl || capture == 0) return;
    std::shared_ptr<Icon> frame, mask;
    loupeIcons(m_magnifierShape, frame, mask);
    if (!frame || !mask) return;
    std::unique_lock<std::mutex> frameHold(frame->drawLock(), std::defer_lock);
    std::unique_lock<std::mutex> maskHold(mask->drawLock(), std::defer_lock);
    // A std::mutex must not be locked twice by one thread, so a shared icon is locked once. Two
    // different locks are taken through std::lock, which cannot deadlock with a thread taking them
    // in the other order.
    if (frame == mask)
        frameHold.lock();
    else
        std::lock(frameHold, maskHold);
    frame->setScale(m_dpi / 240.0);
    mask->setScale(m_dpi / 240.0);
    const float width = float(frame->getWidth()), height = float(frame->getHeight());
    const LoupePlacement place =
        placeLoupe(x, y, width, height, m_magnification, m_dpi, static_cast<uint32_t>(gl->getHeight()));
    // The page is copied before the loupe is drawn, otherwise the loupe would show itself.
    gl->copyToTexture(capture, place.captureX, place.captureY, place.captureWidth, place.captureHeight);
    BlendStateGuard blend(false);
    std::shared_ptr<Texture> foreground = frame->getTexture(), cutout = mask->getTexture();
    if (!foreground || !cutout) return;
    gl->magnify(place.x, place.y, width, height, foreground->getTextureId(), cutout->getTextureId(), capture, 1.0f);
}

void DecorationRender::drawSquircle(const std::vector<std::vector<Rectangle>> &groups, float lineWidth)
{
    if (m_canvas) drawSquircleOn(*m_canvas, groups, lineWidth);
}

// Draws on the canvas it is given, but takes the dpi and both colours from the members, so those
// have to be set before the call.
void DecorationRender::drawSquircleOn(__AbstractCanvas &canvas, const std::vector<std::vector<Rectangle>> &groups,
                                      float lineWidth)
{
    if (groups.empty()) return;
    // The corner radius follows the resolution: 240 dpi gives 5.
    const float radius = std::round(m_dpi / 48.0f);
    std::vector<PathPoint> path;
    for (const std::vector<Rectangle> &group : groups) {
        std::vector<RectBand> bands;
        splitIntoBands(group, bands);
        buildOutlinePath(bands, path);
    }
    std::vector<OutlineSegment> segments;
    outlineSegments(path, radius, segments);
    std::vector<CornerPlacement> corners;
    squircleCorners(corners, radius, segments);

    canvas.setSourceRGBA(m_fillColor, 1.0f);
    canvas.setStrokeColor(m_secondColor);
    canvas.setLineWidth(lineWidth);
    canvas.beginPath();
    for (const OutlineSegment &s : segments) {
        // Segment ends and corner positions are both rounded to whole units, so that lines and
        // corner images meet.
        canvas.moveTo(std::round(s.x1), std::round(s.y1));
        canvas.lineTo(std::round(s.x2), std::round(s.y2));
    }
    canvas.stroke();
    if (corners.empty()) return;
    // One corner image serves all placements; only its transform changes from one to the next.
    SquircleCorner corner(radius, lineWidth);
    for (const CornerPlacement &c : corners) {
        corner.setStrokeColor(m_secondColor);
        corner.setTransform(squircleCornerTransform(c.kind));
        corner.draw(canvas, std::round(c.x), std::round(c.y));
    }
}

void DecorationRender::drawGraphicalHighlight(__AbstractCanvas &canvas, const std::vector<Rectangle> &rects,
                                              const HighlightStyle &style, const QuorTransform &transform,
                                              int32_t mode)
{
    // Mode 0 fills and then strokes the border, mode 1 strokes only the border, and any other
    // value draws nothing.
    if (rects.empty() || (mode != 0 && mode != 1)) return;
    std::vector<PathPoint> outline;
    const bool outlined = style.borderWeight > 0;
    if (outlined) mergeRectangleRange(rects, nullptr, &outline);
    if (mode == 1) {
        if (!outlined) return;
        CanvasFrameGuard frame(canvas);
        // fillRange applies the transform itself, but this branch goes around it and has to do so
        // here.
        canvas.transform(transform);
        strokePath(canvas, outline, style.borderWeight, style.borderColor);
        return;
    }
    fillRange(canvas, PointerRange{rects.data(), rects.data() + rects.size()}, style.backgroundColor, transform,
              style.borderWeight, style.borderColor, outlined ? &outline : nullptr);
}

void DecorationRender::drawHighlightRectangles(__AbstractCanvas &canvas, const std::vector<Rectangle> &rects,
                                               const HighlightStyle &style, const QuorTransform &transform)
{
    if (rects.empty()) return;
    fillRange(canvas, PointerRange{rects.data(), rects.data() + rects.size()}, style.backgroundColor, transform, 0,
              0, nullptr);
}

void DecorationRender::drawRoundedSquares(__AbstractCanvas &canvas, const std::vector<std::vector<Rectangle>> &groups,
                                          uint32_t color, float width)
{
    // drawSquircleOn has no colour parameter, so the colour goes in through the object first and
    // is not put back afterwards.
    setColors(color, color);
    drawSquircleOn(canvas, groups, width);
}

}  // namespace quor
