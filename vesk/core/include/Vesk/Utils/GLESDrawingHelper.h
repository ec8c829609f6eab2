#pragma once

#include <Vesk/Core/Export.h>
#include <Vesk/Core/GLSLProgram.h>
#include <Vesk/Types/Color.h>
#include <Vesk/Types/Point3D.h>
#include <Vesk/Types/Rect25D.h>

#include <boost/chrono/system_clocks.hpp>
#include <boost/shared_ptr.hpp>

#include <memory>

// Flat OpenGL ES 2 shapes drawn into a rectangle of the window: rectangles and their borders,
// triangles, filled arcs and circles, gradient rings, a star, a small flag and two busy
// spinners. Everything here runs on the thread that has the GL context current, and a drawable
// is destroyed in that context. A drawable is given the bounds of the surface it draws into;
// draw positions are pixels from the bounds' top-left corner. Drawables own their GL buffers
// and are not copyable.

namespace Vesk {
namespace Utils {

// A pixel position: the double truncated toward zero into an int, saturating (NaN gives 0).
VESK_CORE_API int toPixel(double value);

// Holds the solid-colour and gradient programs that every drawable uses, and draws one-off
// shapes (each call makes its drawable, draws it once and drops it). Must outlive the
// drawables made with it.
class VESK_CORE_API GLESDrawingHelper {
public:
    // Builds both programs; throws Vesk::Core::GLESException when either fails.
    GLESDrawingHelper();
    ~GLESDrawingHelper();

    GLESDrawingHelper(GLESDrawingHelper const&) = delete;
    GLESDrawingHelper& operator=(GLESDrawingHelper const&) = delete;

    boost::shared_ptr<Core::GLSLProgram> getSolidColorProgram() const { return m_solidColorProgram; }
    boost::shared_ptr<Core::GLSLProgram> getGradientColorProgram() const { return m_gradientColorProgram; }

    void drawRect(Types::Rect25D const& bounds, Types::Rect25D const& rect, Types::Color const& color) const;
    void drawBorder(Types::Rect25D const& bounds, Types::Rect25D const& rect, Types::Color const& color,
                    unsigned int borderWidth) const;
    void drawTriangle(Types::Rect25D const& bounds, Types::Point3D const points[3], Types::Color const& color) const;
    void drawCircle(Types::Rect25D const& bounds, int x, int y, double radius, Types::Color const& color) const;
    void drawArc(Types::Rect25D const& bounds, int x, int y, double radius, double startAngle, double sweepAngle,
                 Types::Color const& color) const;
    void drawArcBorder(Types::Rect25D const& bounds, int x, int y, double radius, double startAngle,
                       double sweepAngle, Types::Color const& firstColor, Types::Color const& secondColor,
                       double ringWidth) const;
    void drawStar(Types::Rect25D const& bounds, int x, int y, int size, Types::Color const& color) const;
    void drawUSFlag(Types::Rect25D const& bounds, int x, int y, int height, float alpha) const;
    void drawSpinner(Types::Rect25D const& bounds, int x, int y, double radius) const;

private:
    boost::shared_ptr<Core::GLSLProgram> m_solidColorProgram;
    boost::shared_ptr<Core::GLSLProgram> m_gradientColorProgram;
};

class VESK_CORE_API Drawable {
public:
    virtual void draw(int x, int y, int z) = 0;
    // Deletes the vertex buffer.
    virtual ~Drawable();

    Drawable(Drawable const&) = delete;
    Drawable& operator=(Drawable const&) = delete;

protected:
    Drawable(GLESDrawingHelper const& helper, Types::Rect25D const& bounds);

    // A new GL_STATIC_DRAW array buffer holding the floats.
    static unsigned int createBuffer(float const* vertices, size_t floatCount);

    GLESDrawingHelper const& m_helper;
    Types::Rect25D m_bounds;
    unsigned int m_vertexBuffer;
};

// Members drawn in one colour with the solid-colour program; vertices are x, y, z.
class VESK_CORE_API SolidColorDrawable : public Drawable {
public:
    void draw(int x, int y, int z) override = 0;
    ~SolidColorDrawable() override;
    // Turns the geometry counter-clockwise by the angle from the next draw that uploads the
    // matrix on.
    virtual void setRotation(double radians);

protected:
    SolidColorDrawable(GLESDrawingHelper const& helper, Types::Rect25D const& bounds, Types::Color const& color);

    // The shared draw: program, blending, viewport and scissor box, colour, the matrix when
    // asked, then mode and count from the buffer. Throws GLESException without a program.
    void drawBuffer(unsigned int buffer, unsigned int mode, int count, int boxX, int boxY, int boxWidth,
                    int boxHeight, bool uploadMatrix);
    boost::shared_ptr<Core::GLSLProgram> program() const;

    int m_positionLocation;
    int m_colorLocation;
    int m_matrixLocation;
    Types::Color m_color;
    float m_matrix[16];
};

// Members drawn with the gradient program; vertices are x, y, z, gradient coordinate and
// over-draw alpha.
class VESK_CORE_API GradientColorDrawable : public Drawable {
public:
    void draw(int x, int y, int z) override = 0;
    ~GradientColorDrawable() override;
    virtual void setRotation(double radians);

protected:
    GradientColorDrawable(GLESDrawingHelper const& helper, Types::Rect25D const& bounds,
                          Types::Color const& firstColor, Types::Color const& secondColor);

    void drawBuffer(unsigned int buffer, unsigned int mode, int count, int boxX, int boxY, int boxWidth,
                    int boxHeight);
    boost::shared_ptr<Core::GLSLProgram> program() const;

    int m_positionLocation;
    int m_firstColorLocation;
    int m_secondColorLocation;
    int m_gradientCoordLocation;
    int m_overDrawAlphaLocation;
    int m_matrixLocation;
    Types::Color m_firstColor;
    Types::Color m_secondColor;
    float m_matrix[16];
};

class VESK_CORE_API RectangleDrawable : public SolidColorDrawable {
public:
    RectangleDrawable(GLESDrawingHelper const& helper, Types::Rect25D const& bounds, Types::Rect25D const& rect,
                      Types::Color const& color);
    ~RectangleDrawable() override;
    // Fills the rect's width and height at (x, y); the rect's own x and y are not used.
    void draw(int x, int y, int z) override;
    Types::Rect25D getRect() const { return m_rect; }

protected:
    // For members that bring their own geometry.
    RectangleDrawable(GLESDrawingHelper const& helper, Types::Rect25D const& bounds, Types::Rect25D const& rect,
                      Types::Color const& color, float const* vertices, size_t floatCount);

    Types::Rect25D m_rect;
};

class VESK_CORE_API RectangleBorderDrawable : public RectangleDrawable {
public:
    RectangleBorderDrawable(GLESDrawingHelper const& helper, Types::Rect25D const& bounds,
                            Types::Rect25D const& rect, Types::Color const& color, unsigned int borderWidth);
    ~RectangleBorderDrawable() override;
    // Frames the rect where it lies; the draw arguments are not used.
    void draw(int x, int y, int z) override;
};

class VESK_CORE_API TriangleDrawable : public SolidColorDrawable {
public:
    TriangleDrawable(GLESDrawingHelper const& helper, Types::Rect25D const& bounds, Types::Point3D const& a,
                     Types::Point3D const& b, Types::Point3D const& c, Types::Color const& color);
    ~TriangleDrawable() override;
    // Points are in bounds pixels from the bottom-left; drawn with the program's last matrix.
    void draw(int x, int y, int z) override;
};

// A filled pie slice centred on the draw position. A radius or sweep of 0 or less draws
// nothing.
class VESK_CORE_API ArcDrawable : public SolidColorDrawable {
public:
    ArcDrawable(GLESDrawingHelper const& helper, Types::Rect25D const& bounds, double radius, double startAngle,
                double sweepAngle, Types::Color const& color);
    ~ArcDrawable() override;
    void draw(int x, int y, int z) override;
    int getVertexCount() const { return m_vertexCount; }

protected:
    double m_radius;
    int m_vertexCount;
};

class VESK_CORE_API CircleDrawable : public ArcDrawable {
public:
    CircleDrawable(GLESDrawingHelper const& helper, Types::Rect25D const& bounds, double radius,
                   Types::Color const& color);
    ~CircleDrawable() override;
};

// A five-pointed star, points up, size pixels across, centred on the draw position; drawn
// with the program's last matrix.
class VESK_CORE_API StarDrawable : public SolidColorDrawable {
public:
    StarDrawable(GLESDrawingHelper const& helper, Types::Rect25D const& bounds, int size, Types::Color const& color);
    ~StarDrawable() override;
    void draw(int x, int y, int z) override;

private:
    int m_size;
    unsigned int m_spikeBuffer;
};

// An anti-aliased ring segment whose colour runs from the first colour to the second along
// the sweep; the ring width is in units of the radius. A width, radius or sweep of 0 or
// less draws nothing.
class VESK_CORE_API ArcBorderDrawable : public GradientColorDrawable {
public:
    ArcBorderDrawable(GLESDrawingHelper const& helper, Types::Rect25D const& bounds, double radius,
                      double startAngle, double sweepAngle, Types::Color const& firstColor,
                      Types::Color const& secondColor, double ringWidth);
    ~ArcBorderDrawable() override;
    void draw(int x, int y, int z) override;
    int getVertexCount() const { return m_vertexCount; }

protected:
    double m_radius;
    int m_vertexCount;
};

class VESK_CORE_API CircleBorderDrawable : public ArcBorderDrawable {
public:
    CircleBorderDrawable(GLESDrawingHelper const& helper, Types::Rect25D const& bounds, double radius,
                         Types::Color const& firstColor, Types::Color const& secondColor, double ringWidth);
    ~CircleBorderDrawable() override;
};

class VESK_CORE_API SpinnerDrawable : public GradientColorDrawable {
public:
    typedef boost::chrono::steady_clock::time_point TimePoint;

    ~SpinnerDrawable() override;
    void draw(int x, int y, int z) override = 0;
    // The frame time the spinner is drawn for; its phase follows it.
    virtual void updateSpinner(TimePoint now);
    TimePoint getStartTime() const { return m_startTime; }

protected:
    // Starts now.
    SpinnerDrawable(GLESDrawingHelper const& helper, Types::Rect25D const& bounds, double radius);

    TimePoint m_startTime;
    TimePoint m_updateTime;
    double m_radius;
};

// A grey ring with a half ring fading from translucent black turning clockwise once a second.
class VESK_CORE_API AndroidSpinnerDrawable : public SpinnerDrawable {
public:
    AndroidSpinnerDrawable(GLESDrawingHelper const& helper, Types::Rect25D const& bounds, double radius);
    ~AndroidSpinnerDrawable() override;
    void draw(int x, int y, int z) override;
    void updateSpinner(TimePoint now) override;

private:
    std::unique_ptr<CircleBorderDrawable> m_ring;
    std::unique_ptr<ArcBorderDrawable> m_arc;
};

// Twelve grey spokes whose shades turn once a second with the update time.
class VESK_CORE_API AppleSpinnerDrawable : public SpinnerDrawable {
public:
    AppleSpinnerDrawable(GLESDrawingHelper const& helper, Types::Rect25D const& bounds, double radius);
    ~AppleSpinnerDrawable() override;
    void draw(int x, int y, int z) override;
};

// The flag of the United States, height pixels high, its top-left corner at the draw
// position.
class VESK_CORE_API USFlagDrawable : public Drawable {
public:
    USFlagDrawable(GLESDrawingHelper const& helper, Types::Rect25D const& bounds, int height, float alpha);
    ~USFlagDrawable() override;
    void draw(int x, int y, int z) override;

private:
    int m_height;
    std::unique_ptr<StarDrawable> m_star;
    std::unique_ptr<RectangleDrawable> m_canton;
    std::unique_ptr<RectangleDrawable> m_shortRedStripe;
    std::unique_ptr<RectangleDrawable> m_shortWhiteStripe;
    std::unique_ptr<RectangleDrawable> m_longRedStripe;
    std::unique_ptr<RectangleDrawable> m_longWhiteStripe;
};

} // namespace Utils
} // namespace Vesk
