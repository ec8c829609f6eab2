// The OpenGL canvas drawing 1000 blended 256 x 256 quads with drawTexture into a 1024 x 1024
// render target beside a raw GL loop that draws the same quads with the same program (one
// uniform upload and one strip per quad), each run finished with glFinish; and the image
// helper resampling an A4 page scan at 300 dpi (2480 x 3508, BGRA) to 1000 x 1414 with 2
// workers beside 1. Run alone: llvmpipe uses every core. Medians of 5 repetitions.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <GLWorks/GLContext.h>

#include <memory>
#include <vector>

#include "QuorGLBenchContext.h"
#include "graphics/GLResources.h"
#include "graphics/ImageHelper.h"
#include "graphics/OpenGLCanvas.h"
#include "graphics/OpenGLGraphics.h"
#include "graphics/RenderTarget.h"
#include "graphics/gpu/Geometry2D.h"
#include "graphics/gpu/OpenGLShader.h"

namespace {

// Times the same set of quads drawn through the canvas and through hand-written GL, then
// separately times a CPU image resample. Both drawing benchmarks build a Scene, which owns the
// context, leaves its render target bound and supplies the texture. Both take their positions from
// quadX and quadY, so the two loops cover the same pixels. The resample needs no GL context and
// shares one generated page between its runs.
const int kQuads = 1000;
const int kQuadSize = 256;
const int kTarget = 1024;

// A context, a render target to draw into and a half-transparent texture.
class Scene {
public:
    // If the context is not ready, target and texture stay null, so callers must test ready()
    // before touching either. A failed creation releases both objects while the context still
    // exists, and only then drops it.
    explicit Scene(benchmark::State &state) : m_context(state)
    {
        if (!m_context.ready()) return;
        target = quor::createRenderTarget(kTarget, kTarget, true);
        std::vector<uint8_t> pixels(size_t(kQuadSize) * kQuadSize * 4);
        // Every fourth byte is an alpha of 128, and the colour bytes stay within 0 to 127. No
        // colour exceeds its alpha, as premultiplied data requires. Byte 20, for example, is 140 %
        // 128 = 12.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i % 4 == 3 ? 128 : (i * 7) % 128);
        texture = quor::createTexture(kQuadSize, kQuadSize, pixels.data(), quor::kBlendPremultiplied, 0, false);
        if (!target || !texture) {
            state.SkipWithError("no render target");
            texture.reset();
            target.reset();
            m_context.drop();
            return;
        }
        quor::bindRenderTarget(*target);
    }
    ~Scene()
    {
        // Members are destroyed in reverse order of declaration, so without these resets m_context
        // would go before the GL objects that need it.
        texture.reset();
        target.reset();
    }
    bool ready() const { return m_context.ready(); }

    std::shared_ptr<quor::GLRenderTarget> target;
    std::unique_ptr<quor::Texture> texture;

private:
    // Outlives target and texture: the destructor resets them first.
    quor_bench::GLBenchContext m_context;
};

// The modulus is 768, so a quad starts at 767 at most and ends at 1023, inside the target. Quad 21
// gives 777 % 768 = 9.
float quadX(int i) { return float((i * 37) % (kTarget - kQuadSize)); }
float quadY(int i) { return float((i * 53) % (kTarget - kQuadSize)); }

void BM_CanvasDrawTexture(benchmark::State &state)
{
    Scene scene(state);
    if (!scene.ready()) return;
    // Declared after scene, so it is destroyed while the context still exists.
    quor::OpenGLCanvas canvas(kTarget, kTarget, nullptr);
    const uint32_t name = scene.texture->getTextureId();
    for (auto _ : state) {
        for (int i = 0; i < kQuads; ++i)
            canvas.drawTexture(name, quadX(i), quadY(i), kQuadSize, kQuadSize, quor::kBlendPremultiplied, nullptr);
        // GL may queue commands, so without this wait an iteration could end before its quads are
        // drawn.
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
}

void BM_RawGLQuads(benchmark::State &state)
{
    Scene scene(state);
    if (!scene.ready()) return;
    quor::ShaderProgram program = quor::createShaderProgram(quor::kShaderTexture);
    if (!program) {
        state.SkipWithError("no program");
        return;
    }
    const GLint position = program->attributeLocation("aPosition");
    const GLint texCoord = program->attributeLocation("aTexCoord");
    const GLint transform = program->uniformLocation("aTransform");
    const GLint sampler = program->uniformLocation("uTexture1");
    // The corners are in strip order, so four vertices make two triangles. These are client-side
    // arrays that GL reads at each draw call, so they must stay alive through the loop.
    const float positions[8] = {0, 0, kQuadSize, 0, 0, kQuadSize, kQuadSize, kQuadSize};
    const float coords[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    const quor::QuorTransform projection = quor::canvasProjection(kTarget, kTarget);
    for (auto _ : state) {
        glEnable(GL_BLEND);
        // The texture's colours are already multiplied by alpha, so the source factor is one.
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(program->getProgram());
        glUniform1i(sampler, 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, scene.texture->getTextureId());
        glEnableVertexAttribArray(GLuint(position));
        glVertexAttribPointer(GLuint(position), 2, GL_FLOAT, GL_FALSE, 0, positions);
        glEnableVertexAttribArray(GLuint(texCoord));
        glVertexAttribPointer(GLuint(texCoord), 2, GL_FLOAT, GL_FALSE, 0, coords);
        for (int i = 0; i < kQuads; ++i) {
            // Starts from a fresh copy for each quad; otherwise the translations would add up from
            // one quad to the next.
            quor::QuorTransform t = projection;
            t.concat(quor::QuorTransform::makeTranslate(quadX(i), quadY(i)));
            float matrix[9];
            quor::toGLMatrix(t, matrix);
            glUniformMatrix3fv(transform, 1, GL_FALSE, matrix);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        glDisableVertexAttribArray(GLuint(position));
        glDisableVertexAttribArray(GLuint(texCoord));
        glDisable(GL_BLEND);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
}

// Wall time is used because work done on other threads does not count in the calling thread's CPU
// time.
BENCHMARK(BM_CanvasDrawTexture)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_RawGLQuads)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// A grey-ish page scan.
const std::vector<uint8_t> &page()
{
    static std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b(size_t(2480) * 3508 * 4);
        // The three colour bytes of a pixel share i / 4 and so come out equal, which makes it
        // grey. Pixel 1 gives 2654435761 >> 24 = 158, with alpha 255.
        for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i % 4 == 3 ? 255 : (i / 4 * 2654435761u) >> 24);
        return b;
    }();
    return bytes;
}

void BM_ResamplePage(benchmark::State &state)
{
    const int32_t workers = int32_t(state.range(0));
    const std::vector<uint8_t> &source = page();
    std::vector<uint8_t> out(size_t(1000) * 1414 * 4);
    for (auto _ : state) {
        // The arguments 2480 * 4 and 4000 are the byte lengths of a source row and an output row,
        // so they must change with the widths.
        quor::ImageHelper::resample(4, source.data(), 2480, 3508, 2480 * 4, out.data(), 1000, 1414, 4000, workers);
        benchmark::DoNotOptimize(out.data());
    }
}

BENCHMARK(BM_ResamplePage)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
