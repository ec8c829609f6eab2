// The page-transition plug-in on the software rasteriser, loaded as the framework loads it.
//
// BM_DrawFrame/<per mille>: its drawFrame at 1280 x 800 with the slide at rest (0) and mid-turn
// (300: two quads), each frame finished, beside its peer in the same run: a clear plus one
// full-screen textured quad (BM_ClearAndTexturedQuad). BM_DrawFrameOverPeer draws both in turn
// and reports the ratio. Target: drawFrame at most 1.3 x the peer.
//
// BM_Turn: a real host at 800 x 600 with a book stage below the plug-in; a tap near the edge
// turns the page. Counts the frames presented from the tap to the end of the turn (bus event 4).
// Target: at least 15 for the 300 ms turn on 2 cores:
//     LP_NUM_THREADS=2 taskset -c 0,1 build/bench/swipeturn_bench
#include <benchmark/benchmark.h>

#include "Fakes.h"

#include <Vesk/Core/PluginContainer.h>
#include <Vesk/Core/PluginManager.h>
#include <Vesk/Core/RenderingStage.h>

#include <GLWorks/GLContext.h>

#include "GLBenchDisplay.h"

#include <GLES2/gl2.h>

#include <boost/make_shared.hpp>
#include <boost/thread/thread.hpp>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace swipetest;
using Vesk::Core::PageTransitionPlugin;
using Vesk::Core::PluginManager;

int const kLargeWidth = 1280;
int const kLargeHeight = 800;

boost::shared_ptr<PageTransitionPlugin> loadPlugin()
{
    PluginManager::getPluginManager().loadLibrary(SWIPETURN_PLUGIN_PATH);
    return boost::dynamic_pointer_cast<PageTransitionPlugin>(
        PluginManager::getPluginManager().newInstance("SwipeTurnPlugin"));
}

void markRendered(boost::shared_ptr<PageTransitionPlugin> const& plugin)
{
    boost::dynamic_pointer_cast<Vesk::Core::EventObserver>(plugin)->notifyEvent(Event(Event::eFrameDrawn));
}

// The plug-in set up on the current context over a stage painted green, the slide at progress;
// the neighbour it shows is prepared and rendered, so no spinner turns.
class Slide {
public:
    explicit Slide(double progress)
        : m_rect(0, 0, kLargeWidth, kLargeHeight, 0), m_host(boost::make_shared<WindowHost>()),
          m_navigation(boost::make_shared<FakeNavigation>(m_host))
    {
        m_host->setWindow(m_rect);
        m_host->setNavigationHandler(m_navigation);
        m_plugin = loadPlugin();
        m_plugin->setPluginHost(m_host);
        m_plugin->hostSizeChanged(m_rect);
        m_plugin->initGC();
        m_stage.initOffscreenBuffer(kLargeWidth, kLargeHeight, Vesk::Types::Color::s_green);
        m_plugin->preRenderLoopPass(&m_stage, boost::chrono::steady_clock::now());
        markRendered(m_plugin);
        boost::shared_ptr<UIHandle> handle = m_plugin->UIStartTransaction(640, 400, UIData::Touch);
        m_plugin->UISendEvent(handle, datum(UIData::Drag, static_cast<float>(640 + progress * kLargeWidth)));
        m_plugin->preRenderLoopPass(&m_stage, boost::chrono::steady_clock::now());
        markRendered(m_plugin);
    }
    ~Slide()
    {
        m_plugin->finalizeGC();
        m_plugin->setPluginHost(boost::weak_ptr<Vesk::Core::PluginHost>());
        m_stage.releaseOffscreenBuffer();
    }
    void draw()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, kLargeWidth, kLargeHeight);
        m_plugin->drawFrame(boost::chrono::steady_clock::now());
        glFinish();
    }

private:
    Rect25D const m_rect;
    boost::shared_ptr<WindowHost> m_host;
    boost::shared_ptr<FakeNavigation> m_navigation;
    boost::shared_ptr<PageTransitionPlugin> m_plugin;
    Vesk::Core::RenderingStage m_stage;
};

// The peer: a clear plus one full-screen textured quad, what any full-screen page costs on this
// rasteriser.
class TexturedQuad {
public:
    TexturedQuad()
    {
        char const* const vertex = "attribute vec4 p;\nattribute vec2 t;\nvarying vec2 v;\n"
                                   "void main() { gl_Position = p; v = t; }\n";
        char const* const fragment = "precision mediump float;\nuniform sampler2D s;\nvarying vec2 v;\n"
                                     "void main() { gl_FragColor = texture2D(s, v); }\n";
        m_program = glCreateProgram();
        m_vertex = compile(GL_VERTEX_SHADER, vertex);
        m_fragment = compile(GL_FRAGMENT_SHADER, fragment);
        glAttachShader(m_program, m_vertex);
        glAttachShader(m_program, m_fragment);
        glBindAttribLocation(m_program, 0, "p");
        glBindAttribLocation(m_program, 1, "t");
        glLinkProgram(m_program);
        float const quad[] = {-1, -1, 0, 0, 0, 1, -1, 0, 1, 0, -1, 1, 0, 0, 1, 1, 1, 0, 1, 1};
        glGenBuffers(1, &m_buffer);
        glBindBuffer(GL_ARRAY_BUFFER, m_buffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        std::vector<unsigned char> pixels(static_cast<size_t>(kLargeWidth) * kLargeHeight * 4, 200);
        glGenTextures(1, &m_texture);
        glBindTexture(GL_TEXTURE_2D, m_texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kLargeWidth, kLargeHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     pixels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    ~TexturedQuad()
    {
        glDeleteTextures(1, &m_texture);
        glDeleteBuffers(1, &m_buffer);
        glDeleteProgram(m_program);
        glDeleteShader(m_vertex);
        glDeleteShader(m_fragment);
    }
    void draw()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, kLargeWidth, kLargeHeight);
        glClearColor(0.4f, 0.4f, 0.45f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glUseProgram(m_program);
        glBindBuffer(GL_ARRAY_BUFFER, m_buffer);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, nullptr);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<void const*>(12));
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, m_texture);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glDisableVertexAttribArray(1);
        glDisableVertexAttribArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glUseProgram(0);
        glFinish();
    }

private:
    static GLuint compile(GLenum kind, char const* source)
    {
        GLuint const shader = glCreateShader(kind);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        return shader;
    }

    GLuint m_program = 0, m_vertex = 0, m_fragment = 0, m_buffer = 0, m_texture = 0;
};

// A 1280 x 800 pbuffer current on the benchmark's thread.
class LargeSurface {
public:
    LargeSurface() : m_context(kLargeWidth, kLargeHeight, nullptr), m_ready(m_context.initialize()) {}
    ~LargeSurface() { m_context.finalize(); }
    bool ready() const { return m_ready; }

private:
    GLWorks::GLOffscreenContext m_context;
    bool const m_ready;
};

// The surface, or null with the benchmark skipped and the reason given.
std::unique_ptr<LargeSurface> largeSurface(benchmark::State& state)
{
    if (!folimor_test::glBenchAvailable(state))
        return nullptr;
    std::unique_ptr<LargeSurface> surface(new LargeSurface());
    if (!surface->ready()) {
        state.SkipWithError("no GL context");
        return nullptr;
    }
    return surface;
}

void BM_DrawFrame(benchmark::State& state)
{
    std::unique_ptr<LargeSurface> const surface = largeSurface(state);
    if (!surface)
        return;
    Slide slide(static_cast<double>(state.range(0)) / 1000.0);
    for (auto _ : state)
        slide.draw();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawFrame)->Arg(0)->Arg(300)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ClearAndTexturedQuad(benchmark::State& state)
{
    std::unique_ptr<LargeSurface> const surface = largeSurface(state);
    if (!surface)
        return;
    TexturedQuad peer;
    for (auto _ : state)
        peer.draw();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClearAndTexturedQuad)->UseRealTime()->Unit(benchmark::kMillisecond);

// Both frames in turn, so that a busy machine weighs on both alike; the time is the plug-in's,
// the counter its ratio to the peer's.
void BM_DrawFrameOverPeer(benchmark::State& state)
{
    std::unique_ptr<LargeSurface> const surface = largeSurface(state);
    if (!surface)
        return;
    Slide slide(static_cast<double>(state.range(0)) / 1000.0);
    TexturedQuad peer;
    double pluginSeconds = 0, peerSeconds = 0;
    for (auto _ : state) {
        boost::chrono::steady_clock::time_point const start = boost::chrono::steady_clock::now();
        slide.draw();
        boost::chrono::steady_clock::time_point const middle = boost::chrono::steady_clock::now();
        peer.draw();
        boost::chrono::steady_clock::time_point const end = boost::chrono::steady_clock::now();
        double const own = boost::chrono::duration<double>(middle - start).count();
        pluginSeconds += own;
        peerSeconds += boost::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(own);
    }
    state.counters["peer_ms"] = state.iterations() ? 1000 * peerSeconds / state.iterations() : 0;
    state.counters["ratio"] = peerSeconds > 0 ? pluginSeconds / peerSeconds : 0;
}
BENCHMARK(BM_DrawFrameOverPeer)->Arg(0)->Arg(300)->UseManualTime()->Unit(benchmark::kMillisecond);

// Notes the presented frame count when a transition ends.
class TurnEnd : public Vesk::Core::EventObserver {
public:
    explicit TurnEnd(PresentingContext const& context) : m_context(context) {}
    void notifyEvent(Event const&) override
    {
        framesAtEnd = m_context.frames.load();
        ++ended;
    }
    std::atomic<int> ended{0};
    std::atomic<int> framesAtEnd{0};

private:
    PresentingContext const& m_context;
};

bool waitUntil(std::function<bool()> const& condition)
{
    for (int i = 0; i < 10000 && !condition(); ++i)
        boost::this_thread::sleep_for(boost::chrono::milliseconds(1));
    return condition();
}

void BM_Turn(benchmark::State& state)
{
    if (!folimor_test::glBenchAvailable(state))
        return;
    PluginManager::getPluginManager().loadLibrary(SWIPETURN_PLUGIN_PATH);
    boost::shared_ptr<Vesk::Core::PluginHost> host = boost::make_shared<Vesk::Core::PluginHost>();
    boost::shared_ptr<FakeNavigation> navigation = boost::make_shared<FakeNavigation>(host);
    host->setNavigationHandler(navigation);
    boost::shared_ptr<PresentingContext> context = boost::make_shared<PresentingContext>(kWidth, kHeight, false);
    boost::shared_ptr<TurnEnd> end = boost::make_shared<TurnEnd>(*context);
    host->getEventHandler().lock()->registerListener(Event::ePageTransitionComplete, end);
    host->setGLContext(context);
    boost::shared_ptr<Book> book = boost::make_shared<Book>(navigation);
    book->setRect(Rect25D(0, 0, kWidth, kHeight, 0));
    host->getRootContainer(1)->addPlugin(book);
    host->setPageTransitionPlugin("SwipeTurnPlugin");
    if (!waitUntil([&] { return context->frames.load() > 10; })) {
        state.SkipWithError("the host presents no frames");
        return;
    }
    double frames = 0;
    int turns = 0;
    for (auto _ : state) {
        // Apart by more than the fast-flip window, so that each turn takes the full 300 ms.
        boost::this_thread::sleep_for(boost::chrono::milliseconds(600));
        int const endedBefore = end->ended.load();
        float const x = turns % 2 == 0 ? 780.0f : 20.0f;
        int const before = context->frames.load();
        boost::chrono::steady_clock::time_point const start = boost::chrono::steady_clock::now();
        boost::shared_ptr<UIHandle> handle = host->UIStartTransaction(x, 300, UIData::Touch);
        host->UISendEvent(handle, datum(UIData::UnconfirmedClick, x));
        host->UIEndTransaction(handle);
        if (!waitUntil([&] { return end->ended.load() > endedBefore; })) {
            state.SkipWithError("the turn did not end");
            break;
        }
        state.SetIterationTime(
            boost::chrono::duration<double>(boost::chrono::steady_clock::now() - start).count());
        frames += end->framesAtEnd.load() - before;
        ++turns;
    }
    state.counters["frames_per_turn"] = turns ? frames / turns : 0;
    book.reset();
    host.reset();
}
BENCHMARK(BM_Turn)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
