// One frame of marginals: drawMarginals over two bands of three cells, each cell's texture
// rendered by the loader thread, beside the six cell textures drawn with the box renderer
// directly (viewport, scissor and draw per cell). Both finish each frame with glFinish, so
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
        if (!ready) failure = "the textures were not made";
    }
    ~Scene()
    {
        if (manager) manager->finalizeGraphics();
        manager.reset();
        if (context) context->finalize();
    }
};

void BM_BoxRendererSixCells(benchmark::State &state)
{
    Scene scene;
    if (!scene.failure.empty()) {
        state.SkipWithError(scene.failure.c_str());
        return;
    }
    std::vector<std::pair<Vesk::Types::Rect25D, boost::shared_ptr<GLWorks::GLTexture>>> cells;
    for (const auto &d : *scene.manager->getCells()) cells.push_back(std::make_pair(d->getCellRect(), d->getTexture()));
    Vesk::Utils::GLESBoxRenderer &box = *scene.manager->getBoxRenderer();
    glEnable(GL_SCISSOR_TEST);
    for (auto _ : state) {
        for (const auto &cell : cells) {
            const Vesk::Types::Rect25D &r = cell.first;
            const GLint y = static_cast<GLint>(kHeight - r.getHeight() - static_cast<unsigned int>(r.getY()));
            glScissor(r.getX(), y, static_cast<GLsizei>(r.getWidth()), static_cast<GLsizei>(r.getHeight()));
            glViewport(r.getX(), y, static_cast<GLsizei>(r.getWidth()), static_cast<GLsizei>(r.getHeight()));
            box.draw(cell.second);
        }
        glFinish();
    }
    glDisable(GL_SCISSOR_TEST);
}
BENCHMARK(BM_BoxRendererSixCells)->Iterations(kFrames);

void BM_DrawMarginalsSixCells(benchmark::State &state)
{
    Scene scene;
    if (!scene.failure.empty()) {
        state.SkipWithError(scene.failure.c_str());
        return;
    }
    const Vesk::Types::Color background = Vesk::Types::Color::s_white;
    for (auto _ : state) {
        scene.manager->drawMarginals(background);
        glFinish();
    }
    if (scene.manager->hasReadyTextures()) state.SkipWithError("a texture was not drawn");
}
BENCHMARK(BM_DrawMarginalsSixCells)->Iterations(kFrames);

}  // namespace
