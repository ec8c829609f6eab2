// The queued road: a loader thread uploading in its own context shared with the parent.
#include "GLWorks/GLContext.h"
#include "GLWorks/GLTextureLoader.h"

#include "EGLInterpose.h"
#include "GLTestSupport.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <boost/thread/exceptions.hpp>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

using GLWorks::GLTexture;
using GLWorks::GLTextureLoader;

namespace {

// Records every result in order. The first `hold` calls wait until release().
class RecordingListener : public GLWorks::GLTextureReadyListener {
public:
    // With the default of 0 no call waits. A positive hold keeps the calling thread inside the
    // listener, which lets a test fill the queue behind it.
    explicit RecordingListener(int hold = 0) : m_hold(hold) {}

    // The entry is counted and announced before any wait, while the result is stored after it. So
    // waitEntered() can see a call that is still held, and count() covers only calls that got past
    // the hold.
    void onTextureReady(boost::shared_ptr<GLTexture> texture) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_entered;
        m_changed.notify_all();
        if (m_hold > 0) {
            --m_hold;
            // Waiting gives up the mutex, so release() and the counting methods can still take it.
            // m_released never returns to false, so a release() that comes before the wait is not
            // lost.
            m_changed.wait(lock, [this] { return m_released; });
        }
        m_results.push_back(texture);
    }

    void release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    bool waitEntered(int count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Returns the predicate's value when the time runs out, so a call that never comes gives
        // false after five seconds instead of a hang.
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_entered >= count; });
    }
    size_t count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_results.size();
    }
    std::vector<boost::shared_ptr<GLTexture>> results()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Hands out a copy made under the lock, so the caller can walk it without racing the
        // loader thread; the copied pointers also keep the textures alive.
        return m_results;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_hold;
    int m_entered = 0;
    bool m_released = false;
    std::vector<boost::shared_ptr<GLTexture>> m_results;
};

class GLTextureLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FOLIMOR_REQUIRE_GL_DISPLAY();
        egltest::reset();
        m_parent = std::make_unique<GLWorks::GLOffscreenContext>(16, 16, nullptr);
        ASSERT_TRUE(m_parent->initialize());
    }
    void TearDown() override
    {
        // The reset comes before finalize(), so a failure armed by a test is not left armed for
        // the parent's own shutdown.
        egltest::reset();
        // TearDown() also runs when SetUp() stopped early, and then there is no parent.
        if (m_parent)
            m_parent->finalize();
    }

    std::unique_ptr<GLWorks::GLOffscreenContext> m_parent;
};

// One RGBA pixel per request, its red channel the request's number.
std::vector<std::array<unsigned char, 4>> numberedPixels(int count)
{
    std::vector<std::array<unsigned char, 4>> pixels(count);
    // The number must fit in one byte, so it is unique only up to 256 requests.
    for (int i = 0; i < count; ++i)
        pixels[i] = {static_cast<unsigned char>(i), 7, 9, 255};
    return pixels;
}

} // namespace

TEST_F(GLTextureLoaderTest, HeldThreadLeavesRoomForSixtyFourRequestsThenRefuses)
{
    const auto pixels = numberedPixels(66);
    RecordingListener listener(1);
    {
        GLTextureLoader loader(*m_parent);
        EXPECT_FALSE(loader.isLoadingTexture());
        ASSERT_TRUE(loader.createTexture(GL_RGBA, 1, 1, pixels[0].data(), listener));
        // Once the listener has been entered, the first request has left the queue and its thread
        // is stuck. The next 64 requests then fill the queue exactly, and the one with index 65 is
        // refused: 1 held + 64 queued = 65 results.
        ASSERT_TRUE(listener.waitEntered(1));
        EXPECT_TRUE(loader.isLoadingTexture());
        for (int i = 1; i <= 64; ++i)
            EXPECT_TRUE(loader.createTexture(GL_RGBA, 1, 1, pixels[i].data(), listener)) << i;
        EXPECT_FALSE(loader.createTexture(GL_RGBA, 1, 1, pixels[65].data(), listener));
        // Must happen before the scope ends: the loader's destructor waits for its listeners, and
        // the held one would never return.
        listener.release();
    }
    // Every queued request was answered, in order, before the loader was gone.
    const auto results = listener.results();
    ASSERT_EQ(results.size(), 65u);
    for (int i = 0; i <= 64; ++i) {
        ASSERT_TRUE(results[i]) << i;
        // The pixel is read in the parent's context although the loader's context uploaded it,
        // which works because the two share textures. Red equal to i also proves the order of the
        // answers.
        EXPECT_EQ(gltest::readTexture(results[i]->getName(), 1, 1)[0], i) << i;
    }
}

TEST_F(GLTextureLoaderTest, NullPixelRequestIsAnsweredEmptyAndLaterOnesAreServed)
{
    const auto pixels = numberedPixels(3);
    RecordingListener listener;
    {
        GLTextureLoader loader(*m_parent);
        ASSERT_TRUE(loader.createTexture(GL_RGBA, 1, 1, pixels[1].data(), listener));
        ASSERT_TRUE(loader.createTexture(GL_RGBA, 1, 1, nullptr, listener));
        ASSERT_TRUE(loader.createTexture(GL_RGBA, 1, 1, pixels[2].data(), listener));
    }
    // No polling is needed, since the loader's destructor has already waited for the answers.
    const auto results = listener.results();
    ASSERT_EQ(results.size(), 3u);
    ASSERT_TRUE(results[0]);
    EXPECT_FALSE(results[1]);
    ASSERT_TRUE(results[2]);
    EXPECT_EQ(gltest::readTexture(results[0]->getName(), 1, 1)[0], 1);
    EXPECT_EQ(gltest::readTexture(results[2]->getName(), 1, 1)[0], 2);
}

TEST_F(GLTextureLoaderTest, RequestAfterTheThreadEndedStartsANewOne)
{
    const auto pixels = numberedPixels(2);
    RecordingListener listener;
    // The listener is declared first and so is destroyed last; the loader may still call it from
    // its destructor.
    GLTextureLoader loader(*m_parent);
    ASSERT_TRUE(loader.createTexture(GL_RGBA, 1, 1, pixels[0].data(), listener));
    // Both conditions are needed: the count reaches 1 inside the callback, while the thread is
    // still running. Only after it has ended must the next request start a new thread.
    ASSERT_TRUE(gltest::waitFor([&] { return listener.count() == 1 && !loader.isLoadingTexture(); }));
    const int started = egltest::calls(egltest::kThreadStart);

    ASSERT_TRUE(loader.createTexture(GL_RGBA, 1, 1, pixels[1].data(), listener));
    EXPECT_EQ(egltest::calls(egltest::kThreadStart), started + 1);
    ASSERT_TRUE(gltest::waitFor([&] { return listener.count() == 2; }));
    const auto results = listener.results();
    ASSERT_TRUE(results[1]);
    EXPECT_EQ(gltest::readTexture(results[1]->getName(), 1, 1)[0], 1);
}

TEST_F(GLTextureLoaderTest, ParentReadsTheUploadedPixelsBack)
{
    const int kSize = 32;
    std::vector<unsigned char> pixels(kSize * kSize * 4);
    // The i / 13 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, but byte 256
    // is 1792 + 19 = 1811, which is stored as 19. Rows that were shifted or swapped would
    // therefore show.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>(i * 7 + i / 13);
    RecordingListener listener;
    {
        GLTextureLoader loader(*m_parent);
        ASSERT_TRUE(loader.createTexture(GL_RGBA, kSize, kSize, pixels.data(), listener));
    }
    const auto results = listener.results();
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0]);
    EXPECT_EQ(results[0]->getWidth(), kSize);
    EXPECT_EQ(gltest::readTexture(results[0]->getName(), kSize, kSize), pixels);
}

TEST_F(GLTextureLoaderTest, DestructorWaitsForEveryListener)
{
    const auto pixels = numberedPixels(20);
    RecordingListener listener;
    {
        GLTextureLoader loader(*m_parent);
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(loader.createTexture(GL_RGBA, 1, 1, pixels[i].data(), listener));
    }
    EXPECT_EQ(listener.count(), 20u);
}

TEST_F(GLTextureLoaderTest, LoaderWithoutACurrentContextAnswersEveryRequestEmpty)
{
    const auto pixels = numberedPixels(3);
    // The hold keeps the thread in its first callback until all three requests are queued, so the
    // one thread whose bind failed answers them all. Otherwise it could end early, and a new
    // thread with a working context might serve the rest.
    RecordingListener listener(1);
    {
        GLTextureLoader loader(*m_parent);
        egltest::failAfter(egltest::kBindContext, 0);
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(loader.createTexture(GL_RGBA, 1, 1, pixels[i].data(), listener));
        listener.release();
    }
    const auto results = listener.results();
    ASSERT_EQ(results.size(), 3u);
    for (const auto &texture : results)
        EXPECT_FALSE(texture);
}

TEST_F(GLTextureLoaderTest, ThreadThatCannotStartLeavesTheRequestForTheNextOne)
{
    const auto pixels = numberedPixels(2);
    RecordingListener listener;
    {
        GLTextureLoader loader(*m_parent);
        egltest::failAfter(egltest::kThreadStart, 0);
        EXPECT_THROW(loader.createTexture(GL_RGBA, 1, 1, pixels[0].data(), listener), boost::thread_resource_error);
        // The first request is still queued here, so this reports on the thread and not on the
        // queue. The next createTexture() starts a thread that serves both, oldest first.
        EXPECT_FALSE(loader.isLoadingTexture());
        ASSERT_TRUE(loader.createTexture(GL_RGBA, 1, 1, pixels[1].data(), listener));
    }
    const auto results = listener.results();
    ASSERT_EQ(results.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(results[i]) << i;
        EXPECT_EQ(gltest::readTexture(results[i]->getName(), 1, 1)[0], i);
    }
}

TEST_F(GLTextureLoaderTest, DestructorAnswersRequestsNoThreadCouldTake)
{
    const auto pixels = numberedPixels(1);
    RecordingListener listener;
    {
        GLTextureLoader loader(*m_parent);
        // Two failures are armed: one for the start in createTexture(), the other for a further
        // attempt while the loader is destroyed. The request is then answered empty instead of
        // being dropped.
        egltest::failAfter(egltest::kThreadStart, 0, 2);
        EXPECT_THROW(loader.createTexture(GL_RGBA, 1, 1, pixels[0].data(), listener), boost::thread_resource_error);
    }
    const auto results = listener.results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0]);
}

TEST_F(GLTextureLoaderTest, RequestsQueuedWhileTheThreadIsEndingAreServed)
{
    // Each request is queued the moment the one before has been answered, while the thread
    // that answered it finds the queue empty and ends: none may be left waiting.
    RecordingListener listener;
    GLTextureLoader loader(*m_parent);
    // The gap between finding the queue empty and ending is short, so many rounds are needed to
    // hit it. Null pixels keep each round quick because there is nothing to upload.
    const size_t kRounds = 1000;
    for (size_t i = 0; i < kRounds; ++i) {
        ASSERT_TRUE(loader.createTexture(GL_RGBA, 1, 1, nullptr, listener));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Spins without sleeping, since a pause would give the thread time to end and the overlap
        // would be missed. The deadline turns a lost request into a failure instead of an endless
        // loop.
        while (listener.count() <= i && std::chrono::steady_clock::now() < end) {
        }
        ASSERT_EQ(listener.count(), i + 1) << "request " << i << " was not served";
    }
}
