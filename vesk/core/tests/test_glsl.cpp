// Shaders and programs over a real GL ES context: failure reports, cleanup of what a failed
// construction made, location lookups and the current program they leave.
#include <Vesk/Core/Exception.h>
#include <Vesk/Core/GLSLProgram.h>

#include "GLTestContext.h"

#include <string>

using Vesk::Core::GLESException;
using Vesk::Core::GLSLProgram;
using Vesk::Core::GLSLShader;

namespace {

// The attribute `unused` is declared but feeds nothing, so the linked program has no location for
// it; the missing-name test depends on that. `position` and `matrix` both reach gl_Position and
// stay active.
char const kVertex[] =
    "attribute vec4 position;\nattribute float unused;\nuniform mat4 matrix;\n"
    "void main()\n{\n    gl_Position = position * matrix;\n}\n";
// `color` and `tex` both feed gl_FragColor, because a uniform that contributes nothing could be
// dropped and its lookup would then fail. The precision line is required: fragment shaders in ES
// 2.0 have no default precision for float.
char const kFragment[] =
    "precision mediump float;\nuniform vec4 color;\nuniform sampler2D tex;\n"
    "void main()\n{\n    gl_FragColor = color + texture2D(tex, vec2(0.5));\n}\n";

// No GL object of the kind with a small name is alive (a fresh context hands out small names).
bool noneAlive(GLboolean (*isObject)(GLuint))
{
    // Name 0 is never an object, so the probe starts at 1 and covers 1 to 63. A leaked object with
    // a higher name would go unnoticed.
    for (GLuint name = 1; name < 64; ++name)
        if (isObject(name))
            return false;
    return true;
}

class GLSLTest : public CoreGLTest {};

} // namespace

TEST_F(GLSLTest, VertexShaderThatFailsToCompilePrintsSourceAndLogButThrowsOnlyTheFixedText)
{
    // Only the vertex source is broken, so the failure can't come from kFragment.
    std::string const broken = "void main()\n{\n    gl_Position = undeclared;\n}\n";
    testing::internal::CaptureStdout();
    std::string what;
    try {
        GLSLProgram program(broken.c_str(), kFragment);
    } catch (GLESException const& e) {
        what = e.what();
    }
    std::string const out = testing::internal::GetCapturedStdout();
    EXPECT_EQ("OpenGL ES 2.0 Error", what);
    // The report's fixed part, with the whole source inside it, must open the output. What follows
    // is the driver's own log, whose wording varies, so it is only searched for the undeclared
    // name.
    std::string const head = "ERROR:  Failed to compile shader original src:" + broken + "\n"
        + "ERROR:  OpenGL ES 2.0 Error: \n";
    // This has to be an ASSERT, since substr below throws when the output is shorter than the
    // head.
    ASSERT_EQ(0u, out.find(head)) << out;
    std::string const log = out.substr(head.size());
    // Three characters mean at least one of log text before the two closing newlines, and they
    // keep size() - 2 from wrapping below zero.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ("\n\n", log.substr(log.size() - 2));
    EXPECT_NE(std::string::npos, log.find("undeclared")) << "the compiler's log: " << log;
    // The constructor threw, so the program's destructor never ran; the failing construction
    // itself has to release its shaders.
    EXPECT_TRUE(noneAlive(glIsShader));
}

TEST_F(GLSLTest, FailedConstructionsDeleteWhatTheyMade)
{
    testing::internal::CaptureStdout();
    // The fragment shader fails after the vertex shader was made.
    EXPECT_THROW(GLSLProgram(kVertex, "void main() { gl_FragColor = nothing; }"), GLESException);
    // Checking between the two failures keeps a leak of the first from being blamed on the second.
    EXPECT_TRUE(noneAlive(glIsShader));
    // Both compile, the link fails: a varying the vertex shader never writes.
    EXPECT_THROW(GLSLProgram(kVertex,
                             "precision mediump float;\nvarying vec4 missing;\n"
                             "void main() { gl_FragColor = missing; }"),
                 GLESException);
    std::string const out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("ERROR:  Failed to link program\nERROR:  OpenGL ES 2.0 Error")) << out;
    EXPECT_TRUE(noneAlive(glIsShader));
    EXPECT_TRUE(noneAlive(glIsProgram));
}

TEST_F(GLSLTest, ShaderKeepsItsTypeAndProgramDeletesEverythingItOwns)
{
    {
        GLSLShader shader(Vesk::Core::ShaderType::eFragmentShader, kFragment);
        EXPECT_EQ(0x8B30, shader.getShaderType());
        EXPECT_TRUE(glIsShader(shader.getShaderID()));
        GLint type = 0;
        glGetShaderiv(shader.getShaderID(), GL_SHADER_TYPE, &type);
        EXPECT_EQ(GL_FRAGMENT_SHADER, type);
    }
    EXPECT_TRUE(noneAlive(glIsShader));
    {
        GLSLProgram program(kVertex, kFragment);
        EXPECT_TRUE(glIsProgram(program.getProgramID()));
        GLint attached = 0;
        // Both shaders stay attached after linking. GL keeps a deleted shader alive while it is
        // attached, so the shader check after this scope also depends on the program being gone.
        glGetProgramiv(program.getProgramID(), GL_ATTACHED_SHADERS, &attached);
        EXPECT_EQ(2, attached);
    }
    EXPECT_TRUE(noneAlive(glIsShader));
    EXPECT_TRUE(noneAlive(glIsProgram));
}

TEST_F(GLSLTest, MissingNamesThrowOnEveryLookupAndNothingIsCached)
{
    GLSLProgram program(kVertex, kFragment);
    // The second round would print or throw differently if the first failed lookup had been
    // remembered.
    for (int round = 0; round < 2; ++round) {
        testing::internal::CaptureStdout();
        std::string what;
        try {
            program.getUniformLocation("u");
        } catch (GLESException const& e) {
            what = e.what();
        }
        EXPECT_EQ("ERROR:  Uniform u does not exist\n", testing::internal::GetCapturedStdout());
        EXPECT_EQ("Uniform Name doesn't exists.", what) << "round " << round;
    }
    // Declared but never used: the compiler drops it.
    testing::internal::CaptureStdout();
    std::string what;
    try {
        program.getAttributeLocation("unused");
    } catch (GLESException const& e) {
        what = e.what();
    }
    EXPECT_EQ("ERROR:  Attribute unused does not exist\n", testing::internal::GetCapturedStdout());
    EXPECT_EQ("Attribute Name doesn't exists.", what);
}

TEST_F(GLSLTest, LookupsAnswerTheGLsLocationsAndLeaveTheProgramCurrent)
{
    GLSLProgram program(kVertex, kFragment);
    GLuint const id = program.getProgramID();
    // With no program bound, only the lookup itself can make this one current. The same reset
    // precedes the attribute lookup and the uniform write, so each is proved separately.
    glUseProgram(0);
    int const color = program.getUniformLocation("color");
    EXPECT_EQ(static_cast<GLint>(id), integer(GL_CURRENT_PROGRAM));
    EXPECT_EQ(glGetUniformLocation(id, "color"), color);
    EXPECT_EQ(color, program.getUniformLocation("color"));

    glUseProgram(0);
    int const position = program.getAttributeLocation("position");
    EXPECT_EQ(static_cast<GLint>(id), integer(GL_CURRENT_PROGRAM));
    EXPECT_EQ(glGetAttribLocation(id, "position"), position);

    glUseProgram(0);
    program.setUniformValue("tex", 3);
    EXPECT_EQ(static_cast<GLint>(id), integer(GL_CURRENT_PROGRAM));
    // A sampler uniform starts at 0 after linking, so reading back 3 shows that the write reached
    // this program.
    GLint value = 0;
    glGetUniformiv(id, program.getUniformLocation("tex"), &value);
    EXPECT_EQ(3, value);

    program.bindAttributeLocation("position");
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

TEST_F(GLSLTest, RunnerLeavesNoProgramCurrentWhateverWasCurrentBefore)
{
    GLSLProgram first(kVertex, kFragment);
    GLSLProgram second(kVertex, kFragment);
    // Another program is bound first, so that restoring the earlier one and binding 0 give
    // different results.
    glUseProgram(first.getProgramID());
    {
        std::unique_ptr<GLSLProgram::GLSLProgramRunner> runner = second.useScopedProgram();
        EXPECT_EQ(static_cast<GLint>(second.getProgramID()), integer(GL_CURRENT_PROGRAM));
    }
    // The runner's end leaves 0 and not `first`, so code that was drawing with another program
    // must bind it again.
    EXPECT_EQ(0, integer(GL_CURRENT_PROGRAM));
}
