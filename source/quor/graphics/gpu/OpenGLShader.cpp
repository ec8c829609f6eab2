/*
 * Keeps the GLSL ES sources as string constants in a table and turns a table row into a GL
 * program. createShaderProgram checks the row, builds a __Shader from its two sources and hands it
 * out only if validate accepts it; the location lookups then work on that program. A program name
 * of 0 means no program, and the later steps return early on it. build holds the GL lock while its
 * helpers take it again, so the lock has to be re-entrant.
 */
#include "graphics/gpu/OpenGLShader.h"

#include <GLES2/gl2.h>

#include <new>

#include "graphics/GLResources.h"

namespace quor {

namespace {

// The third component of the product is dropped and w is fixed at 1, so aTransform has to be
// affine and map straight to clip space.
const char kQuadVertex[] =
    "precision mediump float;attribute vec2 aPosition; attribute vec2 aTexCoord; uniform highp mat3 aTransform; "
    "varying highp vec2 vTexCoord; void main() { vec3 transformed = aTransform * vec3(aPosition.x, aPosition.y, "
    "1.0); gl_Position = vec4(transformed.x, transformed.y, 0.0, 1.0); vTexCoord = aTexCoord; }";

const char kSolidVertex[] =
    "precision mediump float;attribute vec2 aPosition; uniform mat3 aTransform; void main() { vec3 transformed = "
    "aTransform * vec3(aPosition.x, aPosition.y, 1.0); gl_Position = vec4(transformed.x, transformed.y, 0.0, 1.0); "
    "}";

const char kTextureFragment[] =
    "precision mediump float;uniform sampler2D uTexture1; varying highp vec2 vTexCoord; void main() { gl_FragColor "
    "= texture2D(uTexture1, vTexCoord); }";

// vColor is a uniform despite its prefix: one colour for the whole draw, written without
// multiplying by its alpha.
const char kSolidFragment[] = "precision mediump float;uniform vec4 vColor; void main() { gl_FragColor = vColor; }";

// The background is read upside down and scaled: with magScale (0.5, 0.5), coordinate (0.25, 0.25)
// reads (0.125, 0.375). A mask red of 1 makes the background transparent, 0 keeps it. The
// foreground goes on top by its own alpha, so where that is 1 its colour shows whatever the mask
// says.
const char kMagnifierFragment[] =
    "precision mediump float;uniform sampler2D fgTexture; uniform sampler2D bgTexture; uniform sampler2D "
    "maskTexture; uniform vec2 magScale; varying highp vec2 vTexCoord; vec4 trans = vec4(0,0,0,0); void main() { "
    "highp vec2 bgVec = vec2(vTexCoord.x, 1.0-vTexCoord.y)*magScale; vec4 fg = texture2D(fgTexture, vTexCoord); "
    "vec4 bg = texture2D(bgTexture, bgVec); vec4 mag = vec4(fg.r, fg.g, fg.b, 1.0); highp float alpha = "
    "texture2D(maskTexture, vTexCoord).r; gl_FragColor = mix(mix(bg, trans, alpha), mag, fg.a); }";

// Gets sixteen-texel bicubic filtering from four reads, each placed between texels so that linear
// filtering blends them in the right ratio; uTexture1 must therefore be sampled with GL_LINEAR.
// With kernel values 1, 4, 1, 0 the first pair weighs 5/6 and is read 0.8 of the way to its second
// texel, the other pair weighs 1/6. sx and sy then mix the four samples by these pair weights.
const char kBicubicFourFragment[] =
    "precision mediump float;varying highp vec2 vTexCoord; uniform sampler2D uTexture1; uniform vec2 dimension; "
    "uniform sampler2D uKernel; highp vec4 cubic(float x) { highp vec4 h = texture2D(uKernel, vec2(x, 1.0)); "
    "return h / 6.0; } void main() { highp vec2 texCoord = (vTexCoord*dimension) - 0.5; vec2 f = fract(texCoord); "
    "texCoord -= f; highp vec4 xcubic = cubic(f.x); highp vec4 ycubic = cubic(f.y); vec4 c = vec4(texCoord.x - "
    "0.5, texCoord.x + 1.5, texCoord.y - 0.5, texCoord.y + 1.5); highp vec4 s = vec4(xcubic.x + xcubic.y, "
    "xcubic.z + xcubic.w, ycubic.x + ycubic.y, ycubic.z + ycubic.w); highp vec4 offset = c + vec4(xcubic.y, "
    "xcubic.w, ycubic.y, ycubic.w) / s; vec4 sample0 = texture2D(uTexture1, vec2(offset.x, offset.z)/dimension); "
    "vec4 sample1 = texture2D(uTexture1, vec2(offset.y, offset.z)/dimension); vec4 sample2 = "
    "texture2D(uTexture1, vec2(offset.x, offset.w)/dimension); vec4 sample3 = texture2D(uTexture1, vec2(offset.y, "
    "offset.w)/dimension); highp float sx = s.x / (s.x + s.y); highp float sy = s.z / (s.z + s.w); gl_FragColor = "
    "mix(mix(sample3, sample2, sx), mix(sample1, sample0, sx), sy); }";

// The kernel is read at vec2(x, 0.0): a precision qualifier inside a constructor call is
// not GLSL ES.
const char kBicubicSixteenFragment[] =
    "precision mediump float;varying highp vec2 vTexCoord; uniform sampler2D uTexture1; uniform vec2 dimension; "
    "uniform sampler2D uKernel; vec4 cubic_filter(sampler2D kernel, highp float x, vec4 c0, vec4 c1, vec4 c2, "
    "vec4 c3) { highp vec4 h = texture2D(kernel, vec2(x, 0.0)); highp vec4 r = c0 * h.x; r += c1 * h.y; r += "
    "c2 * h.z; r += c3 * h.w; return r; } vec4 interpolated_texture2D (sampler2D texture, sampler2D kernel, vec2 "
    "uv, vec2 pixel) { highp vec2 texel = uv*pixel; highp vec2 f = fract(texel); texel = floor(texel)/pixel; "
    "highp vec2 one = vec2(1.0, 1.0)/pixel; highp vec4 t0 = cubic_filter(kernel, f.x, texture2D(texture, (texel "
    "+ vec2(-one.x, -one.y))), texture2D(texture, (texel + vec2( 0, -one.y))), texture2D(texture, (texel + vec2( "
    "one.x, -one.y))), texture2D(texture, (texel + vec2( one.x + one.x, -one.y)))); highp vec4 t1 = "
    "cubic_filter(kernel, f.x, texture2D(texture, (texel + vec2(-one.x, 0))), texture2D(texture, (texel + vec2( 0, "
    "0))), texture2D(texture, (texel + vec2( one.x, 0))), texture2D(texture, (texel + vec2( one.x + one.x, 0)))); "
    "highp vec4 t2 = cubic_filter(kernel, f.x, texture2D(texture, (texel + vec2(-one.x, one.y))), "
    "texture2D(texture, (texel + vec2( 0, one.y))), texture2D(texture, (texel + vec2( one.x, one.y))), "
    "texture2D(texture, (texel + vec2( one.x + one.x, one.y)))); highp vec4 t3 = cubic_filter(kernel, f.x, "
    "texture2D(texture, (texel + vec2(-one.x, one.y + one.y))), texture2D(texture, (texel + vec2( 0, one.y + "
    "one.y))), texture2D(texture, (texel + vec2( one.x, one.y + one.y))), texture2D(texture, (texel + vec2( one.x "
    "+ one.x, one.y + one.y)))); return cubic_filter(kernel, f.y, t0, t1, t2, t3); } void main() { gl_FragColor = "
    "interpolated_texture2D(uTexture1, uKernel, vTexCoord, dimension); }";

// Texel (1, 0.5, 0, 0.5) with uAlpha 0.5 gives alpha 0.25 and colour (0.25, 0.125, 0). The
// multiplication also scales the alpha channel, to 0.125, so alpha has to be written again
// afterwards.
const char kFadeFragment[] =
    "precision mediump float;uniform sampler2D uTexture1; uniform float uAlpha; varying highp vec2 vTexCoord; "
    "float alpha; void main() { gl_FragColor = texture2D(uTexture1, vTexCoord); alpha = gl_FragColor.a * uAlpha; "
    "gl_FragColor *= alpha; gl_FragColor.a = alpha; }";

struct ShaderRow {
    const char *vertex;
    const char *fragment;
};

// Indexed by the kShader constants, so the order must match them. A row left out at the end would
// hold null sources, which compileShader rejects.
const ShaderRow kRows[kShaderRows] = {
    {kQuadVertex, kTextureFragment},       {kSolidVertex, kSolidFragment},
    {kQuadVertex, kMagnifierFragment},     {kQuadVertex, kBicubicFourFragment},
    {kQuadVertex, kBicubicSixteenFragment}, {kQuadVertex, kFadeFragment},
};

bool knownRow(int32_t row) { return row >= 0 && row < kShaderRows; }

}  // namespace

namespace OpenGLShaders {

__Shader::~__Shader()
{
    // Returns before taking the lock, so an object whose build failed makes no GL call when it
    // dies.
    if (m_program == 0) return;
    GLLockHolder hold;
    glDeleteProgram(m_program);
}

void __Shader::build(const char *vertexSource, const char *fragmentSource)
{
    GLLockHolder hold;
    m_program = 0;
    uint32_t vertex = 0, fragment = 0;
    // The && stops at a failed vertex shader; fragment then stays 0 and is skipped in the clean-up
    // below.
    if (compileShader(GL_VERTEX_SHADER, vertexSource, vertex) &&
        compileShader(GL_FRAGMENT_SHADER, fragmentSource, fragment))
        link(vertex, fragment);
    // Runs after success and failure alike, since a failed compile still leaves a shader name. GL
    // keeps an attached shader until its program is deleted, so a linked program is not harmed.
    if (vertex != 0) glDeleteShader(vertex);
    if (fragment != 0) glDeleteShader(fragment);
}

bool __Shader::compileShader(uint32_t type, const char *source, uint32_t &name)
{
    name = 0;
    if (!source) return false;
    GLLockHolder hold;
    name = glCreateShader(type);
    if (name == 0) return false;
    glShaderSource(name, 1, &source, nullptr);
    glCompileShader(name);
    GLint compiled = GL_FALSE;
    glGetShaderiv(name, GL_COMPILE_STATUS, &compiled);
    return compiled == GL_TRUE;
}

bool __Shader::link(uint32_t vertexShader, uint32_t fragmentShader)
{
    GLLockHolder hold;
    m_program = glCreateProgram();
    if (m_program == 0) return false;
    glAttachShader(m_program, vertexShader);
    glAttachShader(m_program, fragmentShader);
    glLinkProgram(m_program);
    GLint linked = GL_FALSE;
    glGetProgramiv(m_program, GL_LINK_STATUS, &linked);
    if (linked == GL_TRUE) return true;
    // Clearing the name after the deletion keeps validate and the lookups off a dead program and
    // the destructor from deleting it twice.
    glDeleteProgram(m_program);
    m_program = 0;
    return false;
}

bool __Shader::validate()
{
    if (m_program == 0) return false;
    GLLockHolder hold;
    glValidateProgram(m_program);
    GLint valid = GL_FALSE;
    glGetProgramiv(m_program, GL_VALIDATE_STATUS, &valid);
    return valid == GL_TRUE;
}

int32_t __Shader::uniformLocation(const char *name)
{
    // GL also answers -1 for a name that is not an active uniform, so callers cannot tell that
    // case from a missing program.
    if (m_program == 0 || !name) return -1;
    GLLockHolder hold;
    return glGetUniformLocation(m_program, name);
}

int32_t __Shader::attributeLocation(const char *name)
{
    if (m_program == 0 || !name) return -1;
    GLLockHolder hold;
    return glGetAttribLocation(m_program, name);
}

}  // namespace OpenGLShaders

ShaderProgram createShaderProgram(int32_t row)
{
    if (!knownRow(row)) return nullptr;
    ShaderProgram program(new (std::nothrow) OpenGLShaders::__Shader);
    if (!program) return nullptr;
    program->build(kRows[row].vertex, kRows[row].fragment);
    // Also catches a failed build, as validate is false for program 0. The reset destroys the only
    // holder, which deletes a program that linked but did not validate.
    if (!program->validate()) program.reset();
    return program;
}

bool getShaderSources(int32_t row, const char *&vertexSource, const char *&fragmentSource)
{
    if (!knownRow(row)) return false;
    vertexSource = kRows[row].vertex;
    fragmentSource = kRows[row].fragment;
    return true;
}

const char *getVertexShaderSource(int32_t row) { return knownRow(row) ? kRows[row].vertex : nullptr; }

const char *getFragmentShaderSource(int32_t row) { return knownRow(row) ? kRows[row].fragment : nullptr; }

}  // namespace quor
