// The squircle decoration's shape on bands and outlines: band runs straightened to the usual
// selection shape or reduced to their bounds, the outline cut into straight segments, and a
// rounded corner wherever two long segments meet, both shortened by the radius there.
#ifndef QUOR_RENDER_STRUCTURE_SQUIRCLEGEOMETRY_H
#define QUOR_RENDER_STRUCTURE_SQUIRCLEGEOMETRY_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/structure/RectangleBands.h"

namespace quor {

// Steps over a band list run by run: a run extends while the next band is joined.
class BandRunRange {
public:
    explicit BandRunRange(const std::vector<RectBand> &bands) : m_bands(bands) {}
    // The next run [begin, end); false after the last one.
    bool next(size_t &begin, size_t &end);

private:
    const std::vector<RectBand> &m_bands;
    size_t m_at = 0;
};

// Direction 0 right, 1 down, 2 left, 3 up; -1 none.
struct OutlineSegment {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int32_t direction = -1;
    bool isLong = false;     // at least twice the corner radius
    bool loopStart = false;  // the first segment of a loop
};

// Kind 0 lies up-left of its vertex, 1 down-left, 2 down-right, 3 up-right.
struct CornerPlacement {
    float x = 0;
    float y = 0;
    int32_t kind = 0;
};

// In every run of two or more bands each band becomes one rectangle, tops snapped to two
// levels and bottoms to two levels.
void straightenBandRuns(std::vector<RectBand> &bands);
void bandRunBounds(const std::vector<RectBand> &bands, std::vector<Rectangle> &out);
// Each run's bounds as (x, y) absolute, (w, 0), (0, h), (-w, 0), (0, -h).
void bandRunBoundsPath(const std::vector<RectBand> &bands, std::vector<PathPoint> &path);
// The outline of a straightened copy; the bands are unchanged.
void straightenedOutlinePath(const std::vector<RectBand> &bands, std::vector<PathPoint> &path);
void outlineSegments(const std::vector<PathPoint> &path, float radius, std::vector<OutlineSegment> &segments);
void squircleCorners(std::vector<CornerPlacement> &corners, float radius, std::vector<OutlineSegment> &segments);

// Internals, open for tests.
void collapseBand(RectBand &band);
int32_t moveDirection(const PathPoint &point);
void cornerBetween(OutlineSegment &a, OutlineSegment &b, float radius, std::vector<CornerPlacement> &corners);

}  // namespace quor

#endif
