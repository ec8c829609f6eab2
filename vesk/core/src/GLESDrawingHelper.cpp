/*
 * Draws flat shapes with OpenGL ES 2.0: rectangles, borders, triangles, arcs, rings, stars, a flag
 * and spinners. A shape's vertices are built once, in its constructor, into vertex buffers it
 * owns. Its draw() then works out a pixel box, and drawBuffer() makes that box the viewport, so
 * the same clip-space geometry is placed and scaled without changing the buffer. Solid and
 * gradient shapes take their shader program from the helper and share it, uniform values included,
 * so colours are uploaded again for each draw. Constructing, drawing and destroying shapes issue
 * GL calls and need the context current.
 */
#include <Vesk/Utils/GLESDrawingHelper.h>

#include <Vesk/Core/Exception.h>

#include <GLES2/gl2.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace Vesk {
namespace Utils {

// Truncates toward zero and saturates at the int limits, because casting NaN or an out-of-range
// double to int is undefined behaviour. So 7.9 gives 7, -7.9 gives -7, 1e12 gives the largest int
// and NaN gives 0.
int toPixel(double value)
{
    // NaN is the one value that does not equal itself. It is caught first because both range tests
    // below are false for it and it would reach the cast.
    if (!(value == value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

using Core::GLESException;
using Core::GLSLProgram;
using Types::Color;
using Types::Rect25D;

namespace {

// The position stands to the left of the matrix and is multiplied as a row vector, so x comes from
// elements 0 to 3 of the uploaded array. rotate() places its sines for this order; swapping the
// factors would reverse the direction of turning.
char const kSolidVertex[] = "precision mediump float;attribute highp vec4 position;\n"
                            "uniform mediump mat4 matrix;\n"
                            "void main()\n{\n    gl_Position = position * matrix;\n}\n";
char const kSolidFragment[] = "precision mediump float;uniform vec4 color;\n"
                              "void main()\n{\n    gl_FragColor = color;\n}\n";
char const kGradientVertex[] = "precision mediump float;attribute highp vec4 position;\n"
                               "attribute highp float gradientCoordIn;\n"
                               "attribute highp float overDrawAlphaIn;\n"
                               "varying float gradientCoord;\n"
                               "varying float overDrawAlpha;\n"
                               "uniform mediump mat4 matrix;\n"
                               "void main()\n{\n    gl_Position = position * matrix;\n"
                               "    gradientCoord = gradientCoordIn;\n"
                               "    overDrawAlpha = overDrawAlphaIn;\n}\n";
// mix() gives c1 where the coordinate is 0 and c2 where it is 1. The interpolated overDrawAlpha
// scales alpha alone, which gives rings and spokes a soft edge without darkening their colour.
char const kGradientFragment[] = "precision mediump float;varying float gradientCoord;\n"
                                 "varying float overDrawAlpha;\n"
                                 "uniform vec4 c1;\n"
                                 "uniform vec4 c2;\n"
                                 "void main()\n{\n    gl_FragColor = mix(c1, c2, gradientCoord);\n"
                                 "    gl_FragColor.a = gl_FragColor.a * overDrawAlpha;\n}\n";

double const kPi = 3.14159265358979323846;
double const kFullCircle = 6.283185307179586;
// Tessellations never make more segments than this, whatever the radius.
int const kMaxSegments = 65536;
// Bytes from one vertex to the next: x, y, z here, and x, y, z, gradient coordinate, edge alpha
// for the gradient stride. The vertex arrays must keep to these layouts; with 4-byte floats the
// strides are 12 and 20.
GLsizei const kSolidStride = 3 * sizeof(float);
GLsizei const kGradientStride = 5 * sizeof(float);
// The spinner's period: one turn a second, in nanoseconds.
boost::int_least64_t const kSpinnerPeriod = 1000000000;

// Segments for a segment count computed in double: 0 for nothing (or NaN), at most the cap.
int segments(double count)
{
    // Written as a negated >= so that NaN, which fails every ordered comparison, also ends here.
    // 0.8 gives 0, 40.4 gives 40, and 1e12 is capped before the cast could overflow.
    if (!(count >= 1))
        return 0;
    return count >= kMaxSegments ? kMaxSegments : static_cast<int>(count);
}

void identity(float* matrix)
{
    // Elements 0, 5, 10 and 15 are the diagonal of the flat 4x4 matrix, hence the test for
    // multiples of 5.
    for (int i = 0; i < 16; ++i)
        matrix[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// Writes just the upper-left 2x2 block, so the matrix must already hold identity values elsewhere.
// The angle is absolute: a second call replaces the first instead of adding to it. With the
// shader's row-vector product, (1, 0) goes to (cos, sin), so positive angles turn counterclockwise
// on screen.
void rotate(float* matrix, double radians)
{
    float const c = static_cast<float>(std::cos(radians));
    float const s = static_cast<float>(std::sin(radians));
    matrix[0] = c;
    matrix[5] = c;
    matrix[4] = s;
    matrix[1] = -s;
}

void uploadColor(int location, Color const& color)
{
    float const rgba[4] = {color.getRed(), color.getGreen(), color.getBlue(), color.getAlpha()};
    // Writes to the program in use, so a program runner must be alive at this point.
    glUniform4fv(location, 1, rgba);
}

// Clip coordinates -1 to 1 span exactly this box, which is how unit-sized vertices come out at
// pixel size. The box is in GL window pixels, with y counted up from the bottom.
void beginDraw(int boxX, int boxY, int boxWidth, int boxHeight)
{
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_SCISSOR_TEST);
    glViewport(boxX, boxY, boxWidth, boxHeight);
    glScissor(boxX, boxY, boxWidth, boxHeight);
}

// Switches blending and the scissor test off instead of restoring their earlier state, so a caller
// that had them on must enable them again. The viewport stays at the last box.
void endDraw()
{
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
}

// The square viewport of side ceil(2 r) around (x, y) of arcs and rings.
struct ArcBox {
    int x, y, side;
};

// The incoming y counts down from the top of the bounds; the returned y is the bottom edge,
// counted up. With bounds 100 high, centre (50, 30) and radius 10, the side is 20, x is 40 and y
// is 100 - 20 - 30 + 10 = 60. The centre then lies at 70, which is 30 below the top.
ArcBox arcBox(Rect25D const& bounds, int x, int y, double radius)
{
    int const height = static_cast<int>(bounds.getHeight());
    int const side = toPixel(std::ceil(2 * radius));
    return ArcBox{toPixel(x - radius), toPixel(static_cast<double>(height) - side - y + radius), side};
}

void gradientVertex(std::vector<float>& out, double r, double t, float g, float alpha)
{
    out.push_back(static_cast<float>(r * std::cos(t)));
    out.push_back(static_cast<float>(r * std::sin(t)));
    out.push_back(0.0f);
    out.push_back(g);
    out.push_back(alpha);
}

} // namespace

// ---------------------------------------------------------------------------------------

GLESDrawingHelper::GLESDrawingHelper()
    : m_solidColorProgram(boost::make_shared<GLSLProgram>(kSolidVertex, kSolidFragment)),
      m_gradientColorProgram(boost::make_shared<GLSLProgram>(kGradientVertex, kGradientFragment))
{
}

GLESDrawingHelper::~GLESDrawingHelper() {}

// Like the other draw methods of the helper, this builds a drawable for a single call, so its
// buffer is uploaded, drawn and deleted each time. Keeping a drawable object avoids the repeated
// upload for a shape drawn every frame.
void GLESDrawingHelper::drawRect(Rect25D const& bounds, Rect25D const& rect, Color const& color) const
{
    RectangleDrawable(*this, bounds, rect, color).draw(rect.getX(), rect.getY(), static_cast<int>(rect.getZ()));
}

void GLESDrawingHelper::drawBorder(Rect25D const& bounds, Rect25D const& rect, Color const& color,
                                   unsigned int borderWidth) const
{
    RectangleBorderDrawable(*this, bounds, rect, color, borderWidth)
        .draw(rect.getX(), rect.getY(), static_cast<int>(rect.getZ()));
}

void GLESDrawingHelper::drawTriangle(Rect25D const& bounds, Types::Point3D const points[3], Color const& color) const
{
    TriangleDrawable(*this, bounds, points[0], points[1], points[2], color).draw(0, 0, 0);
}

void GLESDrawingHelper::drawCircle(Rect25D const& bounds, int x, int y, double radius, Color const& color) const
{
    ArcDrawable(*this, bounds, radius, 0, kFullCircle, color).draw(x, y, 0);
}

void GLESDrawingHelper::drawArc(Rect25D const& bounds, int x, int y, double radius, double startAngle,
                                double sweepAngle, Color const& color) const
{
    ArcDrawable(*this, bounds, radius, startAngle, sweepAngle, color).draw(x, y, 0);
}

void GLESDrawingHelper::drawArcBorder(Rect25D const& bounds, int x, int y, double radius, double startAngle,
                                      double sweepAngle, Color const& firstColor, Color const& secondColor,
                                      double ringWidth) const
{
    ArcBorderDrawable(*this, bounds, radius, startAngle, sweepAngle, firstColor, secondColor, ringWidth)
        .draw(x, y, 0);
}

void GLESDrawingHelper::drawStar(Rect25D const& bounds, int x, int y, int size, Color const& color) const
{
    StarDrawable(*this, bounds, size, color).draw(x, y, 0);
}

void GLESDrawingHelper::drawUSFlag(Rect25D const& bounds, int x, int y, int height, float alpha) const
{
    USFlagDrawable(*this, bounds, height, alpha).draw(x, y, 0);
}

// The spinner lives for this one call and gets no updateSpinner(), so its arc stands at angle 0.
// An animated spinner needs an object that is kept and updated between draws.
void GLESDrawingHelper::drawSpinner(Rect25D const& bounds, int x, int y, double radius) const
{
    AndroidSpinnerDrawable(*this, bounds, radius).draw(x, y, 0);
}

// ---------------------------------------------------------------------------------------

Drawable::Drawable(GLESDrawingHelper const& helper, Rect25D const& bounds)
    : m_helper(helper), m_bounds(bounds), m_vertexBuffer(0)
{
}

// glDeleteBuffers ignores the name 0, so a drawable that made no buffer here, such as an empty arc
// or the flag, needs no special case.
Drawable::~Drawable() { glDeleteBuffers(1, &m_vertexBuffer); }

// glBufferData copies the floats, so the source array may go as soon as this returns; borders
// depend on that when they pass the data of a temporary vector. The caller owns the returned name
// and has to delete it.
unsigned int Drawable::createBuffer(float const* vertices, size_t floatCount)
{
    GLuint name = 0;
    glGenBuffers(1, &name);
    glBindBuffer(GL_ARRAY_BUFFER, name);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(floatCount * sizeof(float)), vertices, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return name;
}

// ---------------------------------------------------------------------------------------

SolidColorDrawable::SolidColorDrawable(GLESDrawingHelper const& helper, Rect25D const& bounds, Color const& color)
    : Drawable(helper, bounds), m_positionLocation(-1), m_colorLocation(-1), m_matrixLocation(-1), m_color(color)
{
    identity(m_matrix);
    boost::shared_ptr<GLSLProgram> const solid = program();
    m_positionLocation = solid->getAttributeLocation("position");
    m_colorLocation = solid->getUniformLocation("color");
    m_matrixLocation = solid->getUniformLocation("matrix");
    // Acts on the program in use, which is this one because the location lookups above leave it
    // so. They must therefore come first. ES 2.0 accepts no transpose value other than GL_FALSE.
    glUniformMatrix4fv(m_matrixLocation, 1, GL_FALSE, m_matrix);
}

SolidColorDrawable::~SolidColorDrawable() {}

void SolidColorDrawable::setRotation(double radians) { rotate(m_matrix, radians); }

// Asked again at each draw, while the locations were fetched once in the constructor. They fit
// only as long as the helper hands out the same program.
boost::shared_ptr<GLSLProgram> SolidColorDrawable::program() const
{
    boost::shared_ptr<GLSLProgram> solid = m_helper.getSolidColorProgram();
    if (!solid)
        throw GLESException("Program is not allocated");
    return solid;
}

// The buffer must hold count vertices of three floats. With uploadMatrix false, the draw uses the
// matrix last sent to the shared program, and a rotation set on this object is not applied.
void SolidColorDrawable::drawBuffer(unsigned int buffer, unsigned int mode, int count, int boxX, int boxY,
                                    int boxWidth, int boxHeight, bool uploadMatrix)
{
    boost::shared_ptr<GLSLProgram> const solid = program();
    std::unique_ptr<GLSLProgram::GLSLProgramRunner> const runner = solid->useScopedProgram();
    beginDraw(boxX, boxY, boxWidth, boxHeight);
    uploadColor(m_colorLocation, m_color);
    if (uploadMatrix)
        glUniformMatrix4fv(m_matrixLocation, 1, GL_FALSE, m_matrix);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // With a buffer bound, the last argument is a byte offset, so nullptr means the start of the
    // buffer. The bind has to come first, because this call records whichever buffer is bound at
    // that moment. The w component that the buffer lacks is filled in as 1.
    glVertexAttribPointer(m_positionLocation, 3, GL_FLOAT, GL_FALSE, kSolidStride, nullptr);
    glEnableVertexAttribArray(m_positionLocation);
    glDrawArrays(mode, 0, count);
    glDisableVertexAttribArray(m_positionLocation);
    endDraw();
}

// ---------------------------------------------------------------------------------------

GradientColorDrawable::GradientColorDrawable(GLESDrawingHelper const& helper, Rect25D const& bounds,
                                             Color const& firstColor, Color const& secondColor)
    : Drawable(helper, bounds),
      m_positionLocation(-1),
      m_firstColorLocation(-1),
      m_secondColorLocation(-1),
      m_gradientCoordLocation(-1),
      m_overDrawAlphaLocation(-1),
      m_matrixLocation(-1),
      m_firstColor(firstColor),
      m_secondColor(secondColor)
{
    identity(m_matrix);
    boost::shared_ptr<GLSLProgram> const gradient = program();
    m_positionLocation = gradient->getAttributeLocation("position");
    m_gradientCoordLocation = gradient->getAttributeLocation("gradientCoordIn");
    m_overDrawAlphaLocation = gradient->getAttributeLocation("overDrawAlphaIn");
    m_matrixLocation = gradient->getUniformLocation("matrix");
    glUniformMatrix4fv(m_matrixLocation, 1, GL_FALSE, m_matrix);
    m_firstColorLocation = gradient->getUniformLocation("c1");
    m_secondColorLocation = gradient->getUniformLocation("c2");
}

GradientColorDrawable::~GradientColorDrawable() {}

void GradientColorDrawable::setRotation(double radians) { rotate(m_matrix, radians); }

boost::shared_ptr<GLSLProgram> GradientColorDrawable::program() const
{
    boost::shared_ptr<GLSLProgram> gradient = m_helper.getGradientColorProgram();
    if (!gradient)
        throw GLESException("Program is not allocated");
    return gradient;
}

void GradientColorDrawable::drawBuffer(unsigned int buffer, unsigned int mode, int count, int boxX, int boxY,
                                       int boxWidth, int boxHeight)
{
    boost::shared_ptr<GLSLProgram> const gradient = program();
    // Declared after the program pointer and so destroyed before it: the program is taken out of
    // use while this reference still keeps it alive.
    std::unique_ptr<GLSLProgram::GLSLProgramRunner> const runner = gradient->useScopedProgram();
    beginDraw(boxX, boxY, boxWidth, boxHeight);
    uploadColor(m_firstColorLocation, m_firstColor);
    uploadColor(m_secondColorLocation, m_secondColor);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glUniformMatrix4fv(m_matrixLocation, 1, GL_FALSE, m_matrix);
    glVertexAttribPointer(m_positionLocation, 3, GL_FLOAT, GL_FALSE, kGradientStride, nullptr);
    // The gradient coordinate follows the three position floats, at byte 12, and the edge alpha
    // follows that, at byte 16.
    glVertexAttribPointer(m_gradientCoordLocation, 1, GL_FLOAT, GL_FALSE, kGradientStride,
                          reinterpret_cast<void const*>(3 * sizeof(float)));
    glVertexAttribPointer(m_overDrawAlphaLocation, 1, GL_FLOAT, GL_FALSE, kGradientStride,
                          reinterpret_cast<void const*>(4 * sizeof(float)));
    glEnableVertexAttribArray(m_positionLocation);
    glEnableVertexAttribArray(m_gradientCoordLocation);
    glEnableVertexAttribArray(m_overDrawAlphaLocation);
    glDrawArrays(mode, 0, count);
    glDisableVertexAttribArray(m_overDrawAlphaLocation);
    glDisableVertexAttribArray(m_gradientCoordLocation);
    glDisableVertexAttribArray(m_positionLocation);
    endDraw();
}

// ---------------------------------------------------------------------------------------

namespace {
// The four corners of clip space in strip order. The quad fills whatever box drawBuffer() is
// given, so one array serves rectangles of any size.
float const kQuad[] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
}

RectangleDrawable::RectangleDrawable(GLESDrawingHelper const& helper, Rect25D const& bounds, Rect25D const& rect,
                                     Color const& color)
    : RectangleDrawable(helper, bounds, rect, color, kQuad, sizeof(kQuad) / sizeof(float))
{
}

RectangleDrawable::RectangleDrawable(GLESDrawingHelper const& helper, Rect25D const& bounds, Rect25D const& rect,
                                     Color const& color, float const* vertices, size_t floatCount)
    : SolidColorDrawable(helper, bounds, color), m_rect(rect)
{
    m_vertexBuffer = createBuffer(vertices, floatCount);
}

RectangleDrawable::~RectangleDrawable() {}

// The size comes from m_rect but the position from the arguments, so one object can be drawn in
// many places, as the flag does with its stripes. y is the distance from the top of the bounds:
// with bounds 100 high and a rectangle 20 high, y = 10 puts the bottom edge at 100 - 20 - 10 = 70.
void RectangleDrawable::draw(int x, int y, int)
{
    int const width = static_cast<int>(m_rect.getWidth());
    int const height = static_cast<int>(m_rect.getHeight());
    drawBuffer(m_vertexBuffer, GL_TRIANGLE_STRIP, 4, x, static_cast<int>(m_bounds.getHeight()) - height - y, width,
               height, true);
}

namespace {

// Builds the frame as one strip of 13 vertices: left, top, right and bottom bar in turn. The
// triangles at the three turns have no area and draw nothing. The bars meet without overlapping,
// so a translucent border is not blended twice at its corners.
std::vector<float> borderVertices(Rect25D const& bounds, Rect25D const& rect, unsigned int borderWidth)
{
    double const bw = bounds.getWidth();
    double const bh = bounds.getHeight();
    // Thickness of a bar in clip units, of which the rectangle spans 2. For bounds of 200 by 100,
    // a rectangle of 100 by 50 and a width of 5 it is max(2, 2) * 5 / 200 = 0.05, which puts the
    // inner edges at u = -0.95 and v = 0.95.
    float const t = static_cast<float>(std::max(bw / rect.getWidth(), bh / rect.getHeight()) * borderWidth
                                       / std::max(bw, bh));
    float const u = t - 1;
    float const v = 1 - t;
    return std::vector<float>{-1, -1, 0, u, -1, 0, -1, 1, 0, u, 1, 0, 1, 1, 0, u, v, 0, 1, v, 0,
                              v,  v,  0, 1, -1, 0, v, -1, 0, u, -1, 0, v, u, 0, u, u, 0};
}

} // namespace

RectangleBorderDrawable::RectangleBorderDrawable(GLESDrawingHelper const& helper, Rect25D const& bounds,
                                                 Rect25D const& rect, Color const& color, unsigned int borderWidth)
    : RectangleDrawable(helper, bounds, rect, color, borderVertices(bounds, rect, borderWidth).data(), 13 * 3)
{
}

RectangleBorderDrawable::~RectangleBorderDrawable() {}

// Takes the position from m_rect and ignores the arguments, unlike RectangleDrawable::draw(), so
// passing another x or y does not move a border.
void RectangleBorderDrawable::draw(int, int, int)
{
    int const width = static_cast<int>(m_rect.getWidth());
    int const height = static_cast<int>(m_rect.getHeight());
    drawBuffer(m_vertexBuffer, GL_TRIANGLE_STRIP, 13, m_rect.getX(),
               static_cast<int>(m_bounds.getHeight()) - height - m_rect.getY(), width, height, true);
}

// ---------------------------------------------------------------------------------------

TriangleDrawable::TriangleDrawable(GLESDrawingHelper const& helper, Rect25D const& bounds, Types::Point3D const& a,
                                   Types::Point3D const& b, Types::Point3D const& c, Color const& color)
    : SolidColorDrawable(helper, bounds, color)
{
    float vertices[9];
    Types::Point3D const* const points[3] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
        // Maps 0 to the bounds' width onto -1 to 1: with a width of 200, x = 50 becomes 100 / 200
        // - 1 = -0.5. y is not flipped, so points count up from the bottom edge. z goes through
        // unscaled, and parts outside -1 to 1 are clipped.
        vertices[i * 3] = 2 * points[i]->x / static_cast<float>(bounds.getWidth()) - 1;
        vertices[i * 3 + 1] = 2 * points[i]->y / static_cast<float>(bounds.getHeight()) - 1;
        vertices[i * 3 + 2] = points[i]->z;
    }
    m_vertexBuffer = createBuffer(vertices, 9);
}

TriangleDrawable::~TriangleDrawable() {}

void TriangleDrawable::draw(int x, int y, int)
{
    // The box is the whole bounds, moved right by x and up by y, because the vertices already hold
    // the triangle's place within the bounds.
    drawBuffer(m_vertexBuffer, GL_TRIANGLES, 3, m_bounds.getX() + x, m_bounds.getY() + y,
               static_cast<int>(m_bounds.getWidth()), static_cast<int>(m_bounds.getHeight()), false);
}

// ---------------------------------------------------------------------------------------

ArcDrawable::ArcDrawable(GLESDrawingHelper const& helper, Rect25D const& bounds, double radius, double startAngle,
                         double sweepAngle, Color const& color)
    : SolidColorDrawable(helper, bounds, color), m_radius(radius), m_vertexCount(0)
{
    // A radius or sweep of 0 or less has no slice to fill.
    if (!(radius > 0) || !(sweepAngle > 0))
        return;
    // Four segments per pixel of radius on a full circle make each chord about pi / 2 pixels long.
    // A full circle of radius 10.1 gets 1 + trunc(40.4) = 41 segments; the added 1 keeps a very
    // small arc from vanishing.
    int const n = segments(1 + std::trunc(radius * 4 * sweepAngle / kFullCircle));
    if (n == 0)
        return;
    std::vector<float> vertices;
    vertices.reserve(static_cast<size_t>(n + 2) * 3);
    // The hub of the fan. After it come n + 1 rim points, one more than there are segments, so
    // that the last one lands on the end of the sweep. They lie on the unit circle, and the
    // viewport brings them to the real radius.
    vertices.insert(vertices.end(), {0, 0, 0});
    double const step = sweepAngle * (1.0 / n);
    for (int i = 0; i <= n; ++i) {
        double const t = startAngle + i * step;
        vertices.push_back(static_cast<float>(std::cos(t)));
        vertices.push_back(static_cast<float>(std::sin(t)));
        vertices.push_back(0.0f);
    }
    m_vertexBuffer = createBuffer(vertices.data(), vertices.size());
    m_vertexCount = n + 2;
}

ArcDrawable::~ArcDrawable() {}

void ArcDrawable::draw(int x, int y, int)
{
    // A count of 0 means that the constructor returned early and there is no buffer to draw.
    if (m_vertexCount == 0)
        return;
    ArcBox const box = arcBox(m_bounds, x, y, m_radius);
    drawBuffer(m_vertexBuffer, GL_TRIANGLE_FAN, m_vertexCount, box.x, box.y, box.side, box.side, true);
}

CircleDrawable::CircleDrawable(GLESDrawingHelper const& helper, Rect25D const& bounds, double radius,
                               Color const& color)
    : ArcDrawable(helper, bounds, radius, 0, kFullCircle, color)
{
}

CircleDrawable::~CircleDrawable() {}

// ---------------------------------------------------------------------------------------

namespace {
// A fan: the centre, the five inner corners of the star, then the first corner again to close the
// pentagon.
float const kStarPentagon[] = {0,       0,       0, 0,       -0.38f,  0, 0.3614f,  -0.1174f, 0,
                               0.2234f, 0.3074f, 0, -0.2234f, 0.3074f, 0, -0.3614f, -0.1174f, 0,
                               0,       -0.38f,  0};
// Five triangles, each an inner corner, a tip and the next inner corner. The inner corner shared
// by two spikes appears twice in a row, which makes the strip's triangles between spikes collapse
// to nothing.
float const kStarSpikes[] = {0,        -0.38f,   0, 0.5878f,  -0.809f,  0, 0.3614f,  -0.1174f, 0,
                             0.3614f,  -0.1174f, 0, 0.9511f,  0.309f,   0, 0.2234f,  0.3074f,  0,
                             0.2234f,  0.3074f,  0, 0,        1,        0, -0.2234f, 0.3074f,  0,
                             -0.2234f, 0.3074f,  0, -0.9511f, 0.309f,   0, -0.3614f, -0.1174f, 0,
                             -0.3614f, -0.1174f, 0, -0.5878f, -0.809f,  0, 0,        -0.38f,   0};
} // namespace

StarDrawable::StarDrawable(GLESDrawingHelper const& helper, Rect25D const& bounds, int size, Color const& color)
    : SolidColorDrawable(helper, bounds, color), m_size(size), m_spikeBuffer(0)
{
    m_vertexBuffer = createBuffer(kStarPentagon, sizeof(kStarPentagon) / sizeof(float));
    m_spikeBuffer = createBuffer(kStarSpikes, sizeof(kStarSpikes) / sizeof(float));
}

StarDrawable::~StarDrawable() { glDeleteBuffers(1, &m_spikeBuffer); }

// Here (x, y) is the star's centre, with y down from the top. With bounds 100 high, size 10 and
// centre (50, 30) the box starts at 45 and 100 - 10 - 30 + 5 = 65. Pentagon and spikes share that
// box and merely touch, so a translucent star blends evenly.
void StarDrawable::draw(int x, int y, int)
{
    int const s = m_size;
    int const boxX = x - s / 2;
    int const boxY = static_cast<int>(m_bounds.getHeight()) - s - y + s / 2;
    drawBuffer(m_vertexBuffer, GL_TRIANGLE_FAN, 7, boxX, boxY, s, s, false);
    drawBuffer(m_spikeBuffer, GL_TRIANGLE_STRIP, 15, boxX, boxY, s, s, false);
}

// ---------------------------------------------------------------------------------------

ArcBorderDrawable::ArcBorderDrawable(GLESDrawingHelper const& helper, Rect25D const& bounds, double radius,
                                     double startAngle, double sweepAngle, Color const& firstColor,
                                     Color const& secondColor, double ringWidth)
    : GradientColorDrawable(helper, bounds, firstColor, secondColor), m_radius(radius), m_vertexCount(0)
{
    // The geometry starts at angle 0; the start angle turns it.
    setRotation(startAngle);
    if (!(ringWidth > 0) || !(radius > 0) || !(sweepAngle > 0))
        return;
    // No 1 is added as in ArcDrawable, so a ring too small for one segment is not drawn: a full
    // circle of radius 0.2 gives trunc(0.8) = 0.
    int const n = segments(std::trunc(radius * 4 * sweepAngle / kFullCircle));
    if (n == 0)
        return;
    // f is 1.2 pixels in units of the radius. Alpha rises from 0 at r0 to 1 at r1, stays 1 up to
    // r2 and falls to 0 at r3, so the full-strength band is ringWidth wide with a soft edge on
    // either side. Radius 60 and ringWidth 0.1 give f = 0.02 and radii 0.76, 0.78, 0.88 and 0.9.
    double const f = 1.2 / radius;
    double const r0 = 0.9 - (ringWidth + 2 * f);
    double const r1 = 0.9 - (f + ringWidth);
    double const r2 = 0.9 - f;
    double const r3 = 0.9;
    std::vector<float> vertices;
    vertices.reserve(static_cast<size_t>(n) * 11 * 5);
    double const step = sweepAngle * (1.0 / n);
    for (int i = 0; i < n; ++i) {
        double const t0 = i * step;
        // The same product gives the next segment its t0, so neighbouring segments share their
        // edge and leave no crack.
        double const t1 = (i + 1) * step;
        float const g0 = static_cast<float>(i) / n;
        float const g1 = static_cast<float>(i + 1) / n;
        gradientVertex(vertices, r0, t0, g0, 0);
        gradientVertex(vertices, r0, t1, g1, 0);
        gradientVertex(vertices, r1, t0, g0, 1);
        gradientVertex(vertices, r1, t1, g1, 1);
        gradientVertex(vertices, r2, t0, g0, 1);
        gradientVertex(vertices, r2, t1, g1, 1);
        gradientVertex(vertices, r3, t0, g0, 0);
        gradientVertex(vertices, r3, t1, g1, 0);
        // These three repeats lead the strip from the outer edge back to the inner one, where the
        // next segment starts, through triangles without area. With the eight vertices above they
        // make the 11 per segment that m_vertexCount counts.
        gradientVertex(vertices, r3, t1, g1, 0);
        gradientVertex(vertices, r0, t1, g1, 0);
        gradientVertex(vertices, r0, t1, g1, 0);
    }
    m_vertexBuffer = createBuffer(vertices.data(), vertices.size());
    m_vertexCount = 11 * n;
}

ArcBorderDrawable::~ArcBorderDrawable() {}

void ArcBorderDrawable::draw(int x, int y, int)
{
    if (m_vertexCount == 0)
        return;
    ArcBox const box = arcBox(m_bounds, x, y, m_radius);
    drawBuffer(m_vertexBuffer, GL_TRIANGLE_STRIP, m_vertexCount, box.x, box.y, box.side, box.side);
}

CircleBorderDrawable::CircleBorderDrawable(GLESDrawingHelper const& helper, Rect25D const& bounds, double radius,
                                           Color const& firstColor, Color const& secondColor, double ringWidth)
    : ArcBorderDrawable(helper, bounds, radius, 0, kFullCircle, firstColor, secondColor, ringWidth)
{
}

CircleBorderDrawable::~CircleBorderDrawable() {}

// ---------------------------------------------------------------------------------------

SpinnerDrawable::SpinnerDrawable(GLESDrawingHelper const& helper, Rect25D const& bounds, double radius)
    : GradientColorDrawable(helper, bounds, Color::s_black, Color::s_black),
      m_startTime(boost::chrono::steady_clock::now()),
      m_updateTime(),
      m_radius(radius)
{
}

SpinnerDrawable::~SpinnerDrawable() {}

void SpinnerDrawable::updateSpinner(TimePoint now) { m_updateTime = now; }

namespace {
Color const kSpinnerGrey(0.95f, 0.95f, 0.95f, 1.0f);
Color const kSpinnerShade(0.0f, 0.0f, 0.0f, 0.6f);

// 0.003 of the larger bounds side, in units of the radius.
double spinnerRingWidth(Rect25D const& bounds, double radius)
{
    // With bounds of 1000 by 500 and a radius of 30 this is 6 / 60 = 0.1, or 3 pixels.
    return 0.003 * 2 * std::max(bounds.getWidth(), bounds.getHeight()) / (2 * radius);
}

// (now - start) mod the period, in 0 .. period - 1 nanoseconds.
boost::int_least64_t spinnerPhase(SpinnerDrawable::TimePoint now, SpinnerDrawable::TimePoint start)
{
    boost::int_least64_t const elapsed = boost::chrono::duration_cast<boost::chrono::nanoseconds>(now - start).count();
    boost::int_least64_t const phase = elapsed % kSpinnerPeriod;
    // The % operator keeps the sign of the dividend, so a time before the start needs the period
    // added: -250000000 becomes 750000000.
    return phase < 0 ? phase + kSpinnerPeriod : phase;
}
} // namespace

AndroidSpinnerDrawable::AndroidSpinnerDrawable(GLESDrawingHelper const& helper, Rect25D const& bounds, double radius)
    : SpinnerDrawable(helper, bounds, radius)
{
    double const width = spinnerRingWidth(bounds, radius);
    m_ring.reset(new CircleBorderDrawable(helper, bounds, radius, kSpinnerGrey, kSpinnerGrey, width));
    m_arc.reset(new ArcBorderDrawable(helper, bounds, radius, 0, kPi, kSpinnerShade, kSpinnerGrey, width));
}

AndroidSpinnerDrawable::~AndroidSpinnerDrawable() {}

void AndroidSpinnerDrawable::draw(int x, int y, int z)
{
    // The grey ring goes first, because the half-circle arc is blended over it at the same radius
    // and width.
    m_ring->draw(x, y, z);
    m_arc->draw(x, y, z);
}

void AndroidSpinnerDrawable::updateSpinner(TimePoint now)
{
    SpinnerDrawable::updateSpinner(now);
    // The minus sign makes the arc turn clockwise. A quarter of a second after the start the angle
    // is -pi / 2.
    m_arc->setRotation(-kFullCircle * static_cast<double>(spinnerPhase(now, m_startTime)) / kSpinnerPeriod);
}

// ---------------------------------------------------------------------------------------

namespace {
float const kNinth = 1.0f / 9.0f;
// One upright spoke as a strip of 17 gradient vertices: a body with alpha 0.85, fainter tips, and
// side strips fading to 0. The gradient coordinate is 1 throughout, so the second colour alone
// shows.
float const kSpoke[] = {
    0,      -0.5f,  0, 1, 0.255f, -kNinth, -0.45f, 0, 1, 0.85f, kNinth,          -0.45f, 0, 1, 0.85f,
    -0.1f,  0.45f,  0, 1, 0.85f,  0.1f,    0.45f,  0, 1, 0.85f, 0,               0.5f,   0, 1, 0.255f,
    0,      0.5f,   0, 1, 0.255f, 0.1f,    0.45f,  0, 1, 0.85f, 0.1f,            0.45f,  0, 1, 0.85f,
    0.15f,  0.45f,  0, 1, 0,      kNinth,  -0.45f, 0, 1, 0.85f, kNinth + 0.05f,  -0.45f, 0, 1, 0,
    kNinth, -0.45f, 0, 1, 0.85f,  -kNinth, -0.45f, 0, 1, 0.85f, -kNinth - 0.05f, -0.45f, 0, 1, 0,
    -0.1f,  0.45f,  0, 1, 0.85f,  -0.15f,  0.45f,  0, 1, 0};
float const kSpokeGreys[12] = {0.4f, 0.45f, 0.5f, 0.55f, 0.6f, 0.7f, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f};
} // namespace

AppleSpinnerDrawable::AppleSpinnerDrawable(GLESDrawingHelper const& helper, Rect25D const& bounds, double radius)
    : SpinnerDrawable(helper, bounds, radius)
{
    m_vertexBuffer = createBuffer(kSpoke, sizeof(kSpoke) / sizeof(float));
}

AppleSpinnerDrawable::~AppleSpinnerDrawable() {}

void AppleSpinnerDrawable::draw(int x, int y, int)
{
    // Solid-colour members check the solid program first; the spinner keeps that check.
    if (!m_helper.getSolidColorProgram())
        throw GLESException("Program is not allocated");
    int const size = toPixel(m_radius);
    double const half = size * 0.5;
    // Until a first update the phase is that of the start.
    TimePoint const now = m_updateTime == TimePoint() ? m_startTime : m_updateTime;
    double const phase = static_cast<double>(spinnerPhase(now, m_startTime)) / kSpinnerPeriod * 12;
    int const height = static_cast<int>(m_bounds.getHeight());
    for (int k = 0; k < 12; ++k) {
        double const t = 2 * k * kPi / 12;
        // The spoke is modelled along the y axis, so the extra quarter turn lays it along the
        // radius at angle t, with its wider end outward.
        setRotation(t + kPi / 2);
        // floor(v + 0.5) rounds to the nearest pixel for negative values too, where a plain cast
        // would pull them toward 0.
        int const boxX = toPixel(std::floor(std::cos(t) * half + x + 0.5));
        int const boxY = toPixel(std::floor(std::sin(t) * half + (height - y) + 0.5));
        // The greys move on by one spoke every twelfth of a second. At phase 3 the darkest entry,
        // index 0, falls on spoke 9, since (9 + 3) % 12 = 0; as the phase grows it moves to lower
        // k, which is clockwise.
        float const grey = kSpokeGreys[toPixel(k + phase) % 12];
        m_firstColor = Color(grey, grey, grey, 1.0f);
        m_secondColor = m_firstColor;
        drawBuffer(m_vertexBuffer, GL_TRIANGLE_STRIP, 17, boxX, boxY, size, size);
    }
}

// ---------------------------------------------------------------------------------------

USFlagDrawable::USFlagDrawable(GLESDrawingHelper const& helper, Rect25D const& bounds, int height, float alpha)
    : Drawable(helper, bounds), m_height(height)
{
    double const h = height;
    Color const white(1.0f, 1.0f, 1.0f, alpha);
    Color const red(1.0f, 0.0f, 0.0f, alpha);
    Color const blue(0.0f, 0.0f, 1.0f, alpha);
    // Rounding up keeps gaps from opening between stripes: at height 100 they start 7 or 8 pixels
    // apart and are 8 high. The max() stops a negative height from wrapping to a huge unsigned
    // size.
    auto const side = [](double v) { return static_cast<uint32_t>(std::max(0, toPixel(std::ceil(v)))); };
    uint32_t const stripeHeight = side(h / 13);
    Rect25D const canton(0, 0, side(h * 0.76), side(h * 0.5385), 0);
    Rect25D const shortStripe(0, 0, side(h * 1.14), stripeHeight, 0);
    Rect25D const longStripe(0, 0, side(h * 1.9), stripeHeight, 0);
    m_star.reset(new StarDrawable(helper, bounds, toPixel(h * 0.0616), white));
    m_canton.reset(new RectangleDrawable(helper, bounds, canton, blue));
    m_shortRedStripe.reset(new RectangleDrawable(helper, bounds, shortStripe, red));
    m_shortWhiteStripe.reset(new RectangleDrawable(helper, bounds, shortStripe, white));
    m_longRedStripe.reset(new RectangleDrawable(helper, bounds, longStripe, red));
    m_longWhiteStripe.reset(new RectangleDrawable(helper, bounds, longStripe, white));
}

USFlagDrawable::~USFlagDrawable() {}

void USFlagDrawable::draw(int x, int y, int z)
{
    double const h = m_height;
    for (int i = 0; i < 13; ++i) {
        int const stripeY = toPixel(y + i * h / 13);
        // The first seven stripes start beside the canton and are 1.14 h long, ending level with
        // the long ones as 0.76 + 1.14 = 1.9. Running them beneath the canton would let them show
        // through when alpha is below 1.
        if (i <= 6)
            (i % 2 == 0 ? m_shortRedStripe : m_shortWhiteStripe)->draw(x + toPixel(h * 0.76), stripeY, z);
        else
            (i % 2 == 0 ? m_longRedStripe : m_longWhiteStripe)->draw(x, stripeY, z);
    }
    // Comes after the stripes and before the stars because later shapes are blended over earlier
    // ones. It also uploads the identity matrix, which the stars then use, as they send none of
    // their own.
    m_canton->draw(x, y, z);
    for (int j = 0; j < 9; ++j) {
        int const rowY = toPixel(y + (j + 1) * 0.054 * h);
        // Rows of 6 and 5 stars alternate, 5 * 6 + 4 * 5 = 50 in all. Even rows sit at odd
        // multiples of 0.063 h and odd rows at even multiples, which staggers them.
        bool const even = j % 2 == 0;
        for (int k = 0; k < (even ? 6 : 5); ++k)
            m_star->draw(toPixel(x + (even ? 2 * k + 1 : 2 * k + 2) * 0.063 * h), rowY, z);
    }
}

} // namespace Utils
} // namespace Vesk
