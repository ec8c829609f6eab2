// One frame of marginals: drawMarginals over two bands of three cells, each cell's texture
// rendered by the loader thread, beside the six cell textures drawn with the box renderer
// directly (viewport, scissor and draw per cell), without and with the two band clears. Both finish each frame with glFinish, so
// llvmpipe's rasterisation is in both; the difference is the manager's own cost. Fixed
// iteration counts, so that callgrind's counts divide into instructions per frame.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <memory>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include <GLWorks/GLContext.h>
#include <GLWorks/GLTexture.h>
#include <Vesk/Utils/GLESBoxRenderer.h>

#include "GLTestDisplay.h"
#include "MarginalFakes.h"
#include "MarginalLayoutManager.h"

namespace {

using Vesk::Plugin::MarginalLayoutManager;
using Vesk::Plugin::MarginalQuorDecorator;

const int64_t kFrames = 2000;
const unsigned int kWidth = 300;
const unsigned int kHeight = 200;
const unsigned int kBand = 20;

// The manager with six ready textures over a pbuffer current on this thread.
struct Scene {
    boost::shared_ptr<GLWorks::GLOffscreenContext> context;
    std::unique_ptr<MarginalLayoutManager> manager;
    std::string failure;

    Scene()
    {
        std::string reason;
        if (folimor_test::glTestDisplay(reason) == EGL_NO_DISPLAY) {
            failure = reason;
            return;
        }
        context = boost::make_shared<GLWorks::GLOffscreenContext>(kWidth, kHeight, nullptr);
        if (!context->initialize()) {
            failure = "the render context cannot be made current";
            return;
        }
        manager.reset(new MarginalLayoutManager(Vesk::Core::ViewSettings()));
        manager->setArea(Vesk::Types::Rect25D(0, 0, kWidth, kHeight, 0));
        manager->setMarginalSizes(kBand, kBand);
        manager->getBoxRenderer()->initGC(MarginalLayoutManager::eCellCount);
        manager->setContentRenderer(std::make_shared<quor_adapter_test::FakeContentRenderer>());
        manager->setSharedContext(context);
        std::vector<boost::shared_ptr<Vesk::Core::Marginal>> items;
        for (int band = 0; band < 2; ++band)
            for (int placement = 0; placement < 3; ++placement)
                items.push_back(quor_adapter_test::makeMarginal(band, placement));
        manager->setMarginals(quor_adapter_test::listOf(items));
        const bool ready = quor_adapter_test::eventually([&] {
            for (const auto &d : *manager->getCells())
                if (d->getTextureState() != MarginalQuorDecorator::eTextureReady || !d->getTexture()) return false;
            return true;
        });
        if (!ready) {
            failure = "the textures were not made";
            return;
        }
        // The driver compiles its clear and draw programs at their first use: not measured.
        for (int i = 0; i < 3; ++i) {
            manager->drawMarginals(Vesk::Types::Color::s_white);
            glFinish();
        }
    }
    ~Scene()
    {
        if (manager) manager->finalizeGraphics();
        manager.reset();
        if (context) context->finalize();
    }
};

// The scene is made in SetUp, outside the measured function.
class MarginalFrames : public benchmark::Fixture {
public:
    void SetUp(const benchmark::State &) override { scene.reset(new Scene()); }
    void TearDown(const benchmark::State &) override { scene.reset(); }

protected:
    std::unique_ptr<Scene> scene;
};

// The six cells drawn directly; with clearBands the two bands cleared first, as drawMarginals does.
void drawCellsDirectly(benchmark::State &state, Scene &scene, bool clearBands)
{
    if (!scene.failure.empty()) {
        state.SkipWithError(scene.failure.c_str());
        return;
    }
    std::vector<std::pair<Vesk::Types::Rect25D, boost::shared_ptr<GLWorks::GLTexture>>> cells;
    for (const auto &d : *scene.manager->getCells()) cells.push_back(std::make_pair(d->getCellRect(), d->getTexture()));
    Vesk::Utils::GLESBoxRenderer &box = *scene.manager->getBoxRenderer();
    glEnable(GL_SCISSOR_TEST);
    glClearColor(1, 1, 1, 1);
    for (auto _ : state) {
        for (size_t i = 0; i < cells.size(); ++i) {
            if (clearBands && i % 3 == 0) {
                const GLint y = i == 0 ? static_cast<GLint>(kHeight - kBand) : 0;
                glScissor(0, y, kWidth, kBand);
                glViewport(0, y, kWidth, kBand);
                glClear(GL_COLOR_BUFFER_BIT);
            }
            const Vesk::Types::Rect25D &r = cells[i].first;
            const GLint y = static_cast<GLint>(kHeight - r.getHeight() - static_cast<unsigned int>(r.getY()));
            glScissor(r.getX(), y, static_cast<GLsizei>(r.getWidth()), static_cast<GLsizei>(r.getHeight()));
            glViewport(r.getX(), y, static_cast<GLsizei>(r.getWidth()), static_cast<GLsizei>(r.getHeight()));
            box.draw(cells[i].second);
        }
        glFinish();
    }
    glDisable(GL_SCISSOR_TEST);
}

BENCHMARK_DEFINE_F(MarginalFrames, BoxRendererSixCells)(benchmark::State &state)
{
    drawCellsDirectly(state, *scene, false);
}
BENCHMARK_REGISTER_F(MarginalFrames, BoxRendererSixCells)->Iterations(kFrames);

BENCHMARK_DEFINE_F(MarginalFrames, ClearsAndBoxRendererSixCells)(benchmark::State &state)
{
    drawCellsDirectly(state, *scene, true);
}
BENCHMARK_REGISTER_F(MarginalFrames, ClearsAndBoxRendererSixCells)->Iterations(kFrames);

BENCHMARK_DEFINE_F(MarginalFrames, DrawMarginalsSixCells)(benchmark::State &state)
{
    if (!scene->failure.empty()) {
        state.SkipWithError(scene->failure.c_str());
        return;
    }
    const Vesk::Types::Color background = Vesk::Types::Color::s_white;
    for (auto _ : state) {
        scene->manager->drawMarginals(background);
        glFinish();
    }
    if (scene->manager->hasReadyTextures()) state.SkipWithError("a texture was not drawn");
}
BENCHMARK_REGISTER_F(MarginalFrames, DrawMarginalsSixCells)->Iterations(kFrames);

}  // namespace
