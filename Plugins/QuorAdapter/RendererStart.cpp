/*
 * Starts and stops the renderer for the whole process under one mutex, which guards the started
 * flag and the queue of bundle paths. start initialises the renderer, sets up the font family and
 * then empties the queue; addBundle uses the flag to choose between loading and queueing.
 * Exceptions from the renderer are caught and printed here.
 */
#include "RendererStart.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <vector>

namespace Vesk {
namespace Plugin {
namespace {

const char kFamily[] = "Georgia";
// The largest budget whose byte count fits the renderer's record.
constexpr int32_t kMaxCacheMiB = INT32_MAX >> 20;

std::mutex g_bundleLock;
bool g_started = false;                 // under the bundle lock
std::vector<std::string> g_queued;      // under the bundle lock

// The renderer's answers are not looked at; what it throws is reported.
void loadQuietly(const std::string &path)
{
    try {
        quor::loadResourceBundle(path.c_str());
    } catch (const std::exception &e) {
        std::printf("ERROR:  Cannot load the resource bundle %s: %s\n", path.c_str(), e.what());
        std::fflush(stdout);
    } catch (...) {
        std::printf("ERROR:  Cannot load the resource bundle %s\n", path.c_str());
        std::fflush(stdout);
    }
}

void shutdownQuietly()
{
    try {
        quor::shutdown();
    } catch (...) {
        std::printf("ERROR:  Renderer shutdown failed\n");
        std::fflush(stdout);
    }
}

}  // namespace

quor::FontFamilyRecord QuorRendererLibrary::makeFontRecord()
{
    quor::FontFamilyRecord record{};
    // The record is zeroed and the last byte is left alone, so the name ends in a zero whatever
    // its length.
    std::strncpy(record.name, kFamily, sizeof(record.name) - 1);
    record.attributes[0] = record.attributes[1] = record.attributes[2] = 350;
    record.aliases[0] = kFamily;
    record.flag = 1;
    return record;
}

bool QuorRendererLibrary::start(int32_t cacheMiB)
{
    // Held to the end, so a bundle added by another thread meanwhile waits and is then loaded
    // directly.
    std::lock_guard<std::mutex> lock(g_bundleLock);
    if (g_started) return true;
    // Whether this call brought the renderer up (then a failure shuts it down again).
    bool began = false;
    try {
        quor::LibraryConfig config{};
        // Clamped before the shift, which would overflow at 2048: -5 gives 0, 64 gives 67108864
        // bytes and 4096 is cut to 2047 MiB.
        config.cacheBytes = std::min(std::max(cacheMiB, int32_t(0)), kMaxCacheMiB) << 20;
        quor::FontFamilyRecord record = makeFontRecord();
        const char *families[] = {kFamily};
        // A step that throws leaves the renderer initialised.
        began = true;
        const quor::ResultCode initialised = quor::initialize(&config);
        // A renderer that was already up leaves began false, so a later failure does not shut down
        // what this call did not start.
        began = initialised == quor::kResultSuccess;
        if (!began && initialised != quor::kResultAlreadyDone) return false;
        bool ok = quor::registerFontFamilies(&record, 1) == quor::kResultSuccess;
        const quor::ResultCode family = quor::setDefaultFont(kFamily);
        // ok stands last in the condition, so the call is made even after an earlier one has
        // failed.
        ok = (family == quor::kResultSuccess || family == quor::kResultAlreadyDone) && ok;
        ok = quor::setFallbackFonts(nullptr, nullptr, families, 1) == quor::kResultSuccess && ok;
        if (ok) {
            g_started = true;
            std::vector<std::string> queued;
            // The swap empties the queue, so a start after a stop does not load these paths again.
            queued.swap(g_queued);
            for (const std::string &path : queued) loadQuietly(path);
            return true;
        }
    } catch (const std::exception &e) {
        std::printf("ERROR:  Renderer start-up failed: %s\n", e.what());
        std::fflush(stdout);
    } catch (...) {
        std::printf("ERROR:  Renderer start-up failed\n");
        std::fflush(stdout);
    }
    if (began) shutdownQuietly();
    return false;
}

void QuorRendererLibrary::addBundle(const std::string &path)
{
    std::lock_guard<std::mutex> lock(g_bundleLock);
    if (g_started)
        loadQuietly(path);
    else
        g_queued.push_back(path);
}

void QuorRendererLibrary::stop()
{
    std::lock_guard<std::mutex> lock(g_bundleLock);
    if (!g_started) return;
    // From here on new bundles are queued for the next start.
    g_started = false;
    shutdownQuietly();
}

bool QuorRendererLibrary::isStarted()
{
    std::lock_guard<std::mutex> lock(g_bundleLock);
    return g_started;
}

}  // namespace Plugin
}  // namespace Vesk
