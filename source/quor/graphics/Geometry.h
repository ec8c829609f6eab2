// Small geometry shared by the drawing and layout code: point distance, the intersection
// of rectangles (by their normalised extents), the rounded-rectangle outline and the
// shortening of a line box around a knockout band.
#ifndef QUOR_GRAPHICS_GEOMETRY_H
#define QUOR_GRAPHICS_GEOMETRY_H

#include <vector>

#include "render/container/QuorTransform.h"

namespace quor {

class __AbstractCanvas;

float pointDistance(const PointF &a, const PointF &b);

// The overlap of the rectangles; (0, 0, 0, 0) when they only touch or do not meet. A
// rectangle of width 0 is answered as it is.
Rectangle intersection(const Rectangle &a, const Rectangle &b);

// Appends the outline (left open and undrawn) to the canvas's path; radii are ordered
// top-left, bottom-left, bottom-right, top-right. Runs down the left side first.
void addRoundedRectanglePath(const Rectangle &rect, __AbstractCanvas &canvas, const float horizontalRadii[4],
                             const float verticalRadii[4]);

// An area text lines avoid: a trapezoid over [top, top + height] whose left and right
// edges run straight from their top to their bottom values. Lists of bands are kept
// sorted by top.
struct KnockoutBand {
    float top = 0;
    float height = 0;
    float leftTop = 0;
    float leftBottom = 0;
    float rightTop = 0;
    float rightBottom = 0;

    // Moves the slot's left or right edge (and its width) so that it clears the band, with
    // a tolerance of 1e-4; true when the slot changed. A band of height 0 has its top
    // edges throughout; a band with a value that is not finite touches nothing.
    bool narrowSlot(Rectangle &slot) const;
};

// Moves every band by (new top - the first band's top) vertically and every edge by (new left -
// the first band's left edge at the top) horizontally; nothing for an empty list.
void translateKnockoutBands(std::vector<KnockoutBand> &bands, float newLeft, float newTop);
// Inserts the band by its top: appended when the last band ends at or above it, put in front
// when the first band starts at or below its bottom, else before the first band below its top.
void insertKnockoutBand(std::vector<KnockoutBand> &bands, const KnockoutBand &band);
// Moves the source into the target: taken whole by an empty target, else appended and the
// target sorted by top again (stable: equal tops keep their order).
void mergeKnockoutBands(std::vector<KnockoutBand> &source, std::vector<KnockoutBand> &target);

}  // namespace quor

#endif
