// A path of contours made of lines, quadratic and cubic curves (quadratics are kept as they
// are), with its fill rule.
#pragma once

#include <cstddef>
#include <vector>

#include "gfx/Export.h"
#include "gfx/Matrix.h"
#include "gfx/PathSink.h"

class QPainterPath;

namespace gfx {

class GFX_API Path : public PathSink {
public:
    enum class FillType { Winding, EvenOdd };
    enum class Verb : unsigned char { Move, Line, Quad, Cubic, Close };

    void moveTo(float x, float y) override;
    void lineTo(float x, float y) override;
    void quadTo(float cx, float cy, float x, float y) override;
    void cubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y) override;
    void close() override;
    void rLineTo(float dx, float dy);
    // A closed rectangle walked counter-clockwise on screen: top-left, bottom-left,
    // bottom-right, top-right.
    void addRect(const Rect &rect);
    // The arc of the ellipse inside the oval from startDegrees sweeping sweepDegrees (positive
    // clockwise on screen), joined to the current contour by a line, or starting a new one
    // when the path is empty or forceMoveTo is set.
    void arcTo(const Rect &oval, float startDegrees, float sweepDegrees, bool forceMoveTo = false);
    // Appends the other path's contours shifted by (dx, dy).
    void addPath(const Path &other, float dx = 0, float dy = 0);
    // Writes every segment into the sink.
    void writeTo(PathSink &sink) const;
    void transform(const Matrix &matrix, Path &out) const;

    void reset();
    bool isEmpty() const { return m_verbs.empty(); }
    FillType getFillType() const { return m_fillType; }
    void setFillType(FillType type) { m_fillType = type; }
    // The last point, (0, 0) for an empty path.
    Point lastPoint() const;
    // Bounds of every point, control points included.
    Rect bounds() const;
    size_t countVerbs() const { return m_verbs.size(); }

    QPainterPath toQPainterPath() const;

    // Walks the segments: next answers the verb and fills pts (Move: pts[0]; Line: start, end;
    // Quad: start, control, end; Cubic: start, two controls, end; Close: nothing); false at the
    // end.
    class GFX_API Iter {
    public:
        explicit Iter(const Path &path) : m_path(path) {}
        bool next(Verb &verb, Point pts[4]);

    private:
        const Path &m_path;
        size_t m_verb = 0;
        size_t m_point = 0;
        Point m_last;
        Point m_moveTo;
    };

private:
    void injectMoveToIfNeeded();

    std::vector<Verb> m_verbs;
    std::vector<Point> m_points;
    FillType m_fillType = FillType::Winding;
    // Index of the current contour's move in m_points; npos once closed or empty.
    bool m_needsMove = true;
    Point m_lastMove;
};

}  // namespace gfx
