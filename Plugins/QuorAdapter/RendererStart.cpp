#include "RendererStart.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace Vesk {
namespace Plugin {
namespace {

const char kFamily[] = "Georgia";
constexpr int32_t kCacheMiB = 64;

std::mutex g_bundleLock;
bool g_started = false;                 // under the bundle lock
std::vector<std::string> g_queued;      // under the bundle lock

}  // namespace

quor::FontFamilyRecord QuorRendererLibrary::makeFontRecord()
{
    quor::FontFamilyRecord record{};
    std::strncpy(record.name, kFamily, sizeof(record.name) - 1);
    record.attributes[0] = record.attributes[1] = record.attributes[2] = 350;
    record.aliases[0] = kFamily;
    record.flag = 1;
    return record;
}

bool QuorRendererLibrary::start()
{
    std::lock_guard<std::mutex> lock(g_bundleLock);
    if (g_started) return true;
    quor::LibraryConfig config{};
    config.cacheBytes = kCacheMiB << 20;
    quor::FontFamilyRecord record = makeFontRecord();
    const char *families[] = {kFamily};
    const bool initialised = quor::initialize(&config) == quor::kResultSuccess;
    bool ok = initialised;
    ok = quor::registerFontFamilies(&record, 1) == quor::kResultSuccess && ok;
    ok = quor::setDefaultFont(kFamily) == quor::kResultSuccess && ok;
    ok = quor::setFallbackFonts(nullptr, nullptr, families, 1) == quor::kResultSuccess && ok;
    if (!ok) {
        // shut down what this start began, so that the next one starts afresh
        if (initialised) quor::shutdown();
        return false;
    }
    g_started = true;
    for (const std::string &path : g_queued) quor::loadResourceBundle(path.c_str());
    g_queued.clear();
    return true;
}

void QuorRendererLibrary::addBundle(const std::string &path)
{
    std::lock_guard<std::mutex> lock(g_bundleLock);
    if (g_started)
        quor::loadResourceBundle(path.c_str());
    else
        g_queued.push_back(path);
}

void QuorRendererLibrary::stop()
{
    std::lock_guard<std::mutex> lock(g_bundleLock);
    if (!g_started) return;
    g_started = false;
    quor::shutdown();
}

bool QuorRendererLibrary::isStarted()
{
    std::lock_guard<std::mutex> lock(g_bundleLock);
    return g_started;
}

}  // namespace Plugin
}  // namespace Vesk
