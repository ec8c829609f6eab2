// Two compact shape encodings replayed into drawing paths.
//
// An outline holds points with on-curve flags and the index of each contour's last point, as
// a font fills it for a glyph; addOutline draws it. A command array is a flat run of floats,
// each command its opcode followed by its operands (kPathMoveTo x y, kPathLineTo x y,
// kPathQuadTo cx cy x y, kPathCubicTo c1x c1y c2x c2y x y, kPathClose); buildPathFromCommands
// draws it. Both only call the path's reset, moveTo, lineTo, quadTo, cubicTo and close.
//
// No locks: an outline belongs to one thread at a time.
#ifndef QUOR_RENDER_CONTAINER_OUTLINE_H
#define QUOR_RENDER_CONTAINER_OUTLINE_H

#include <cstdint>

namespace quor {

class AbstractPath;

enum PathCommand : int32_t {
    kPathMoveTo = 0,
    kPathLineTo = 1,
    kPathQuadTo = 2,
    kPathCubicTo = 3,
    kPathClose = 4,
};

// Points, contour ends and flags live in three blocks of the C allocator, released together.
// The 16-bit counts cap an outline at 65,535 points and contours: a point or contour past the
// cap, or one whose block cannot grow, empties the outline and it refuses everything after.
struct Outline {
    float *points = nullptr;         // x, y pairs
    uint16_t *contourEnds = nullptr;  // the index of each contour's last point, ascending
    uint8_t *onCurve = nullptr;       // one per point; 0 marks a control point
    uint16_t contourCount = 0;
    uint16_t pointCount = 0;
    uint16_t pointCapacity = 0;
    uint16_t contourCapacity = 0;
    bool refused = false;

    // Empty, with room for 8 points and 2 contours (none when the blocks cannot be had: the
    // outline is then refused).
    Outline();
    ~Outline();
    Outline(const Outline &) = delete;
    Outline &operator=(const Outline &) = delete;

    // Appends a point; a full point block grows by a quarter. False when refused.
    bool addPoint(float x, float y, uint8_t onCurveFlag);
    // Ends the contour at the last point (nothing without points); a full contour block grows
    // by 2. False when refused.
    bool closeContour();
    // Frees the blocks; the outline is then empty with no room.
    void release();
};

// Appends each contour to the path, every point mapped to ((x + dx) * scale, (y + dy) * scale):
// a move to its first point, then per on-curve point a line (no control point before it), a
// quadratic (one) or a cubic (two); nothing for three or more, nor for control points that end
// the contour; then a close. Contour ends past the points stop the walk.
void addOutline(AbstractPath &path, const Outline &outline, double dx, double dy, double scale);

// Resets the path and replays the first count floats of the commands, operands times scale.
// Nothing at all without a path or commands, or for a count of 0 or less. An opcode outside
// the five commands (one that is not a number too) ends the build, and so does a command
// whose operands do not all lie within the count (that command draws nothing); what was
// drawn before stays.
void buildPathFromCommands(AbstractPath *path, const float *commands, int32_t count, float scale);
// The same replay appended to what the path holds (no reset).
void appendPathFromCommands(AbstractPath &path, const float *commands, int32_t count, float scale);

}  // namespace quor

#endif
