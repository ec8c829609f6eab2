/*
 * Collects glyph outlines in growable C blocks and replays them, or flat float command arrays, as
 * calls on a drawing path. A contour is built by addPoint calls followed by closeContour, and
 * addOutline later walks the recorded contour ends to draw it. Failure to grow sets a lasting
 * refused flag that both building calls test first.
 */
#include "render/container/Outline.h"

#include <cstdlib>

#include "graphics/AbstractGraphics.h"

namespace quor {

namespace {

const uint32_t kOutlineCountLimit = 0xFFFF;

// Resizes the block to count items; false (the block kept) when it cannot.
template <typename T> bool resizeBlock(T *&block, uint32_t count)
{
    // A failed realloc leaves the old block valid, so the pointer is replaced only on success and
    // release can still free it.
    void *grown = std::realloc(block, static_cast<size_t>(count) * sizeof(T));
    if (!grown) return false;
    block = static_cast<T *>(grown);
    return true;
}

}  // namespace

Outline::Outline()
{
    points = static_cast<float *>(std::malloc(8 * 2 * sizeof(float)));
    onCurve = static_cast<uint8_t *>(std::malloc(8));
    contourEnds = static_cast<uint16_t *>(std::malloc(2 * sizeof(uint16_t)));
    if (!points || !onCurve || !contourEnds) {
        // Some of the three blocks may have been had; free ignores null, so release handles any
        // mix.
        release();
        refused = true;
        return;
    }
    pointCapacity = 8;
    contourCapacity = 2;
}

Outline::~Outline() { release(); }

void Outline::release()
{
    std::free(points);
    std::free(contourEnds);
    std::free(onCurve);
    points = nullptr;
    contourEnds = nullptr;
    onCurve = nullptr;
    contourCount = pointCount = pointCapacity = contourCapacity = 0;
}

bool Outline::addPoint(float x, float y, uint8_t onCurveFlag)
{
    if (refused) return false;
    if (pointCount == pointCapacity) {
        // Growth runs 8, 10, 12, 15, 18 and so on. A capacity of 0, as release leaves it, grows to
        // 0 and ends in refusal.
        uint32_t capacity = pointCapacity + pointCapacity / 4u;
        if (capacity > kOutlineCountLimit) capacity = kOutlineCountLimit;
        if (capacity <= pointCount || !resizeBlock(points, capacity * 2) || !resizeBlock(onCurve, capacity)) {
            pointCount = contourCount = 0;
            refused = true;
            return false;
        }
        // Recorded only after both blocks have grown, so the capacity never exceeds either of
        // them.
        pointCapacity = static_cast<uint16_t>(capacity);
    }
    points[2 * pointCount] = x;
    points[2 * pointCount + 1] = y;
    onCurve[pointCount] = onCurveFlag;
    ++pointCount;
    return true;
}

bool Outline::closeContour()
{
    if (refused) return false;
    if (pointCount == 0) return true;
    if (contourCount == contourCapacity) {
        uint32_t capacity = contourCapacity + 2u;
        if (capacity > kOutlineCountLimit) capacity = kOutlineCountLimit;
        if (capacity <= contourCount || !resizeBlock(contourEnds, capacity)) {
            pointCount = contourCount = 0;
            refused = true;
            return false;
        }
        contourCapacity = static_cast<uint16_t>(capacity);
    }
    // Closing twice without a new point stores the same end again, which addOutline skips.
    contourEnds[contourCount++] = static_cast<uint16_t>(pointCount - 1);
    return true;
}

void addOutline(AbstractPath &path, const Outline &outline, double dx, double dy, double scale)
{
    const float *p = outline.points;
    // The offset is added before scaling: x 100 with dx 20 and scale 0.5 gives 60.
    auto x = [&](uint32_t i) { return static_cast<float>((p[2 * i] + dx) * scale); };
    auto y = [&](uint32_t i) { return static_cast<float>((p[2 * i + 1] + dy) * scale); };
    uint32_t start = 0;
    for (uint32_t c = 0; c < outline.contourCount; ++c) {
        uint32_t end = outline.contourEnds[c];
        if (end >= outline.pointCount) return;
        // A contour that ends where the one before it did has no points.
        if (end < start) continue;
        // The first point is the start of the contour whatever its flag says.
        path.moveTo(x(start), y(start));
        uint32_t i = start + 1;
        while (i <= end) {
            // Finds the next on-curve point; on - i is then the number of control points before
            // it. Flags 1, 0, 0, 1 give i = 1 and on = 3, so a cubic.
            uint32_t on = i;
            while (on <= end && !outline.onCurve[on]) ++on;
            if (on > end) break;
            switch (on - i) {
            case 0:
                path.lineTo(x(on), y(on));
                break;
            case 1:
                path.quadTo(x(i), y(i), x(on), y(on));
                break;
            case 2:
                path.cubicTo(x(i), y(i), x(i + 1), y(i + 1), x(on), y(on));
                break;
            default:
                break;
            }
            i = on + 1;
        }
        // Reached also when trailing control points ended the loop, so the contour is still closed
        // from the last point drawn.
        path.close();
        start = end + 1;
    }
}

void buildPathFromCommands(AbstractPath *path, const float *commands, int32_t count, float scale)
{
    // Tested before the reset, so a call with nothing to replay leaves the path as it was.
    if (!path || !commands || count <= 0) return;
    path->reset();
    appendPathFromCommands(*path, commands, count, scale);
}

void appendPathFromCommands(AbstractPath &path, const float *commands, int32_t count, float scale)
{
    if (!commands || count <= 0) return;
    const float *c = commands;
    int32_t at = 0;
    while (at < count) {
        float opcode = c[at];
        // The opcode is the float's integer part.
        if (!(opcode > -1.0f && opcode < 5.0f)) return;
        int32_t operands = 0;
        switch (static_cast<int32_t>(opcode)) {
        case kPathMoveTo:
        case kPathLineTo:
            operands = 2;
            break;
        case kPathQuadTo:
            operands = 4;
            break;
        case kPathCubicTo:
            operands = 6;
            break;
        default:
            break;
        }
        // Compares with the floats left after the opcode: with count 5 and at 3, one is left, so a
        // quadratic's 4 operands end the replay.
        if (operands > count - at - 1) return;
        const float *o = c + at + 1;
        switch (static_cast<int32_t>(opcode)) {
        case kPathMoveTo:
            path.moveTo(o[0] * scale, o[1] * scale);
            break;
        case kPathLineTo:
            path.lineTo(o[0] * scale, o[1] * scale);
            break;
        case kPathQuadTo:
            path.quadTo(o[0] * scale, o[1] * scale, o[2] * scale, o[3] * scale);
            break;
        case kPathCubicTo:
            path.cubicTo(o[0] * scale, o[1] * scale, o[2] * scale, o[3] * scale, o[4] * scale, o[5] * scale);
            break;
        // After the range test only the close command can arrive here.
        default:
            path.close();
            break;
        }
        at += 1 + operands;
    }
}

}  // namespace quor
