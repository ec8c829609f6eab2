// Two steps of the outline drawn around a selection or highlight, a closed path of
// axis-parallel edges: moving an end of an edge along it, and the corner point where one
// edge turns into the next, pushed outward by a distance; and the small records and the
// two-visit cursor the outline code keeps beside them.
#ifndef QUOR_RENDER_ANNOTATIONS_OUTLINEEDGES_H
#define QUOR_RENDER_ANNOTATIONS_OUTLINEEDGES_H

#include <cstdint>
#include <utility>

namespace quor {

// The direction an outline edge runs in.
enum OutlineDirection : int32_t {
    kOutlineLeft = 0,   // towards smaller x
    kOutlineUp = 1,     // towards smaller y
    kOutlineRight = 2,  // towards larger x
    kOutlineDown = 3,   // towards larger y
};

// Where a corner point lies from its vertex.
enum OutlineCornerCode : int32_t {
    kCornerUpLeft = 0,
    kCornerDownLeft = 1,
    kCornerDownRight = 2,
    kCornerUpRight = 3,
};

struct OutlineEdge {
    float x1 = 0, y1 = 0;
    float x2 = 0, y2 = 0;
    int32_t direction = kOutlineLeft;
};

// A point of the outline and the direction of the edge that leaves it.
struct OutlineVertex {
    float x = 0, y = 0;
    int32_t direction = kOutlineLeft;
};

struct OutlineCornerPoint {
    float x = 0, y = 0;
    int32_t code = kCornerUpLeft;
};

// Moves the first end (or the second) along the edge's axis: a positive amount lengthens
// the edge, a negative one shortens it. An unknown direction moves nothing.
void moveOutlineEdgeEnd(OutlineEdge &edge, bool secondEnd, float amount);

// The vertex's point moved diagonally outward by the distance where the incoming edge turns
// into the outgoing one, and the code of that corner. Two edges that do not turn (or an
// unknown direction) give the vertex's own point and leave the code as it was.
OutlineCornerPoint &outlineCorner(const OutlineVertex &vertex, int32_t outgoing, OutlineCornerPoint &out,
                                  int32_t incoming, float distance);

// Two ints of the outline code with a flag byte beside them.
struct OutlineFlaggedPair {
    OutlineFlaggedPair(int32_t a, int32_t b, uint8_t f) : first(a), second(b), flag(f) {}
    uint8_t getFlag() const { return flag; }

    int32_t first;
    int32_t second;
    uint8_t flag;
};

// Six ints of the outline code; the last two are read on their own.
struct OutlineSixInts {
    OutlineSixInts(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f) : values{a, b, c, d, e, f} {}
    int32_t getFifth() const { return values[4]; }
    int32_t getSixth() const { return values[5]; }

    int32_t values[6];
};

inline void swapFloatPair(std::pair<float, float> &pair) { std::swap(pair.first, pair.second); }
inline bool isEqualIntPair(const std::pair<int32_t, int32_t> &pair) { return pair.first == pair.second; }

// A walk over a sequence of outline items that stops on each of them twice: in phase 2 and
// then in phase 3. Advancing from phase 3 (or any phase but 2) moves to the next item in
// phase 2, so a walk from (first, 2) reaches (last, 2) after two steps per item.
template <class T>
class OutlineTwoVisitCursor {
public:
    enum : int32_t { kFirstVisit = 2, kSecondVisit = 3 };

    explicit OutlineTwoVisitCursor(T *item, int32_t phase = kFirstVisit) : m_item(item), m_phase(phase) {}

    OutlineTwoVisitCursor &advance()
    {
        if (m_phase == kFirstVisit) {
            m_phase = kSecondVisit;
        } else {
            ++m_item;
            m_phase = kFirstVisit;
        }
        return *this;
    }

    T *item() const { return m_item; }
    int32_t phase() const { return m_phase; }
    bool operator==(const OutlineTwoVisitCursor &o) const { return m_item == o.m_item && m_phase == o.m_phase; }
    bool operator!=(const OutlineTwoVisitCursor &o) const { return !(*this == o); }

private:
    T *m_item;
    int32_t m_phase;
};

}  // namespace quor

#endif
