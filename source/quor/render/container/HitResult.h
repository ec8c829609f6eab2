// A hit request walked down the container tree and the result it collects. The request
// carries its point in the coordinates of the container it is handed to; hitTest moves it
// into each child's and puts it back.
#ifndef QUOR_RENDER_CONTAINER_HITRESULT_H
#define QUOR_RENDER_CONTAINER_HITRESULT_H

#include <cstdint>

#include "UlxSymbols.h"
#include "render/container/QuorTransform.h"

namespace quor {

class Container;
class RenderDocPage;

// The answering content, a word and four flag bytes (the first: found).
struct HitResult {
    Container *content = nullptr;
    uint32_t word = 0;
    uint8_t flags[4] = {0, 0, 0, 0};

    bool found() const { return flags[0] != 0; }
    // Bytes 1, 2 and 4 or-ed; byte 3 set by either, and then byte 4 is the other's when its
    // byte 3 is set; the other's content and word when this names none.
    void merge(const HitResult &other);
};

struct HitRequest {
    // Reader event kind (4: double tap).
    int32_t kind = 0;
    // The gesture's scale and its second value (a pinch fling's scale velocity).
    double scale = 0;
    double second = 0;
    // A drag's movement since the last drag event, and a swipe's velocity (pixels per second).
    PointF delta;
    PointF velocity;
    // Whether the request answers its direction and positional queries.
    bool hasDirection = false;
    bool positional = false;
    PointF point;
    // The event's own point on the page; the walk leaves it as it is.
    PointF eventPoint;
    HitResult result;
    // The page of the walk, looked up once by the container that starts it; with inWalk
    // clear the walk has not started.
    RenderDocPage *page = nullptr;
    bool inWalk = false;
};

// The scale is above 1, or the request has a direction and its second value is above 0.
bool isZoomInGesture(const HitRequest &request);

}  // namespace quor

#endif
