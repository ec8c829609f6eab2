/*
 * Stores a path as a list of verbs plus a flat list of points, and replays it to other consumers.
 * Move and Line own one point each, Quad two, Cubic three and Close none, so the two lists must
 * grow in step. Iter walks both together and supplies the start point that segments do not store;
 * writeTo feeds a PathSink from it, and the Qt conversion is one such sink. Drawing calls first
 * make sure a contour is open, so a non-empty verb list begins with Move.
 */
#include "gfx/Path.h"

#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace gfx {

PathSink::~PathSink() = default;

namespace {

bool finite(float a, float b) { return std::isfinite(a) && std::isfinite(b); }

}  // namespace

void Path::injectMoveToIfNeeded()
{
    if (!m_needsMove) return;
    // After a close, drawing resumes from the start of the closed contour. The empty test matters
    // because transform maps m_lastMove even when there are no verbs, and an empty path should
    // still start at Point().
    Point p = m_verbs.empty() ? Point() : m_lastMove;
    m_verbs.push_back(Verb::Move);
    m_points.push_back(p);
    m_lastMove = p;
    m_needsMove = false;
}

void Path::moveTo(float x, float y)
{
    // A Move directly after another replaces it, so repeated calls do not pile up empty contours.
    if (!m_verbs.empty() && m_verbs.back() == Verb::Move) {
        m_points.back() = Point{x, y};
    } else {
        m_verbs.push_back(Verb::Move);
        m_points.push_back(Point{x, y});
    }
    m_lastMove = Point{x, y};
    m_needsMove = false;
}

void Path::lineTo(float x, float y)
{
    injectMoveToIfNeeded();
    m_verbs.push_back(Verb::Line);
    m_points.push_back(Point{x, y});
}

void Path::quadTo(float cx, float cy, float x, float y)
{
    injectMoveToIfNeeded();
    m_verbs.push_back(Verb::Quad);
    m_points.push_back(Point{cx, cy});
    m_points.push_back(Point{x, y});
}

void Path::cubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y)
{
    injectMoveToIfNeeded();
    m_verbs.push_back(Verb::Cubic);
    m_points.push_back(Point{c1x, c1y});
    m_points.push_back(Point{c2x, c2y});
    m_points.push_back(Point{x, y});
}

void Path::close()
{
    // Close is recorded only after a drawn segment, so empty contours and repeated calls add no
    // verb.
    if (!m_verbs.empty() && m_verbs.back() != Verb::Close && m_verbs.back() != Verb::Move) {
        m_verbs.push_back(Verb::Close);
    }
    m_needsMove = true;
}

void Path::rLineTo(float dx, float dy)
{
    Point p = lastPoint();
    lineTo(p.x + dx, p.y + dy);
}

void Path::addRect(const Rect &r)
{
    // The corners run down the left side first; under winding fill this direction decides how the
    // rectangle combines with overlapping shapes.
    moveTo(r.left, r.top);
    lineTo(r.left, r.bottom);
    lineTo(r.right, r.bottom);
    lineTo(r.right, r.top);
    close();
}

void Path::arcTo(const Rect &oval, float startDegrees, float sweepDegrees, bool forceMoveTo)
{
    // Checked before anything is added, so a NaN or infinite argument leaves the path as it was.
    if (!finite(startDegrees, sweepDegrees) || !finite(oval.left, oval.top) || !finite(oval.right, oval.bottom)) {
        return;
    }
    double cx = (double(oval.left) + oval.right) / 2, cy = (double(oval.top) + oval.bottom) / 2;
    double rx = (double(oval.right) - oval.left) / 2, ry = (double(oval.bottom) - oval.top) / 2;
    double sweep = std::max(-360.0, std::min(360.0, double(sweepDegrees)));
    double a = startDegrees * M_PI / 180.0;
    Point start{float(cx + rx * std::cos(a)), float(cy + ry * std::sin(a))};
    // Without a forced move, a line joins the existing contour to the start of the arc.
    if (forceMoveTo || m_verbs.empty())
        moveTo(start.x, start.y);
    else
        lineTo(start.x, start.y);
    if (sweep == 0) return;
    // Each cubic spans at most about 90 degrees, so a sweep of 270 gives 3. The small subtraction
    // keeps rounding error from adding a needless extra piece.
    int segments = std::max(1, int(std::ceil(std::fabs(sweep) / 90.0 - 1e-9)));
    double step = sweep * M_PI / 180.0 / segments;
    // Length of the control arms on a unit circle, about 0.5523 for a quarter turn. It takes the
    // sign of the sweep, so backward arcs need no separate case.
    double k = 4.0 / 3.0 * std::tan(step / 4);
    for (int i = 0; i < segments; ++i) {
        double a0 = a + step * i, a1 = a0 + step;
        double c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1);
        // The control points lie along the tangents at both ends, scaled by the two radii;
        // neighbouring pieces therefore join smoothly.
        cubicTo(float(cx + rx * (c0 - k * s0)), float(cy + ry * (s0 + k * c0)), float(cx + rx * (c1 + k * s1)),
                float(cy + ry * (s1 - k * c1)), float(cx + rx * c1), float(cy + ry * s1));
    }
}

void Path::addPath(const Path &other, float dx, float dy)
{
    // Inserting a vector's own range into itself is not allowed, so a copy is appended instead.
    if (&other == this) {
        Path copy(other);
        addPath(copy, dx, dy);
        return;
    }
    size_t firstPoint = m_points.size();
    m_verbs.insert(m_verbs.end(), other.m_verbs.begin(), other.m_verbs.end());
    m_points.insert(m_points.end(), other.m_points.begin(), other.m_points.end());
    for (size_t i = firstPoint; i < m_points.size(); ++i) {
        m_points[i].x += dx;
        m_points[i].y += dy;
    }
    // Later drawing continues from the appended path's last contour, shifted like its points. An
    // empty path leaves the pen state alone.
    if (!other.m_verbs.empty()) {
        m_needsMove = other.m_needsMove;
        m_lastMove = Point{other.m_lastMove.x + dx, other.m_lastMove.y + dy};
    }
}

void Path::writeTo(PathSink &sink) const
{
    Iter it(*this);
    Verb verb;
    Point p[4];
    while (it.next(verb, p)) {
        switch (verb) {
        case Verb::Move:
            sink.moveTo(p[0].x, p[0].y);
            break;
        case Verb::Line:
            // p[0] is the segment's start, which the sink already has from the previous call.
            sink.lineTo(p[1].x, p[1].y);
            break;
        case Verb::Quad:
            sink.quadTo(p[1].x, p[1].y, p[2].x, p[2].y);
            break;
        case Verb::Cubic:
            sink.cubicTo(p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y);
            break;
        case Verb::Close:
            sink.close();
            break;
        }
    }
}

void Path::transform(const Matrix &matrix, Path &out) const
{
    if (&out != this) out = *this;
    for (Point &p : out.m_points) p = matrix.mapPoint(p);
    // The pending contour start must move with the points, or a line drawn after a close would
    // begin at the old place.
    out.m_lastMove = matrix.mapPoint(m_lastMove);
}

void Path::reset()
{
    m_verbs.clear();
    m_points.clear();
    // The fill type survives a reset.
    m_needsMove = true;
    m_lastMove = Point();
}

Point Path::lastPoint() const { return m_points.empty() ? Point() : m_points.back(); }

// Control points count too, so the box can be larger than the curve: a quad from (0, 0) through
// (5, 10) to (10, 0) reports a bottom of 10 while the curve reaches 5.
Rect Path::bounds() const { return Rect::bounding(m_points.data(), m_points.size()); }

QPainterPath Path::toQPainterPath() const
{
    // Qt's path taking the segments as a sink.
    struct Sink : PathSink {
        QPainterPath q;
        void moveTo(float x, float y) override { q.moveTo(x, y); }
        void lineTo(float x, float y) override { q.lineTo(x, y); }
        void quadTo(float cx, float cy, float x, float y) override { q.quadTo(cx, cy, x, y); }
        void cubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y) override
        {
            q.cubicTo(c1x, c1y, c2x, c2y, x, y);
        }
        void close() override { q.closeSubpath(); }
    } sink;
    // Set explicitly because a new QPainterPath starts with the odd-even rule.
    sink.q.setFillRule(m_fillType == FillType::EvenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    writeTo(sink);
    return sink.q;
}

bool Path::Iter::next(Verb &verb, Point pts[4])
{
    if (m_verb >= m_path.m_verbs.size()) return false;
    // The caller's array needs room for four points, the most a verb fills. Segments put their
    // start in pts[0], and Close writes no points at all.
    verb = m_path.m_verbs[m_verb++];
    const std::vector<Point> &points = m_path.m_points;
    switch (verb) {
    case Verb::Move:
        pts[0] = m_moveTo = m_last = points[m_point++];
        break;
    case Verb::Line:
        pts[0] = m_last;
        pts[1] = m_last = points[m_point++];
        break;
    case Verb::Quad:
        pts[0] = m_last;
        pts[1] = points[m_point++];
        pts[2] = m_last = points[m_point++];
        break;
    case Verb::Cubic:
        pts[0] = m_last;
        pts[1] = points[m_point++];
        pts[2] = points[m_point++];
        pts[3] = m_last = points[m_point++];
        break;
    case Verb::Close:
        // Closing returns the pen to the contour's start.
        m_last = m_moveTo;
        break;
    }
    return true;
}

}  // namespace gfx
