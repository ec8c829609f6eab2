// A folder of 20 plug-in libraries loaded through the plug-in manager (and unloaded again)
// beside raw dlopen + dlsym + dlclose of the same files, in the same run; and a second pass of
// the manager over a folder it has loaded already. Target: the manager within 1.2x + 1 ms of
// the raw loads, the second pass under 1 ms.
#include <benchmark/benchmark.h>

#include <Vesk/Core/PluginManager.h>

#include <boost/filesystem.hpp>

#include <string>
#include <vector>

#include <dlfcn.h>

namespace {

namespace fs = boost::filesystem;

std::vector<std::string> libraries()
{
    std::vector<std::string> files;
    for (fs::directory_iterator it(BENCH_PLUGIN_FOLDER), end; it != end; ++it)
        files.push_back(it->path().string());
    return files;
}

void BM_ManagerLoadFolder(benchmark::State& state)
{
    Vesk::Core::PluginManager& manager = Vesk::Core::PluginManager::getPluginManager();
    std::vector<fs::path> folders{BENCH_PLUGIN_FOLDER};
    for (auto _ : state) {
        manager.loadAllLibrariesFromFolder(folders);
        manager.unloadAllLibraries();
    }
    state.counters["libraries"] = static_cast<double>(libraries().size());
}
BENCHMARK(BM_ManagerLoadFolder)->Unit(benchmark::kMillisecond);

void BM_RawDlopenDlsym(benchmark::State& state)
{
    std::vector<std::string> const files = libraries();
    std::vector<void*> handles;
    for (auto _ : state) {
        for (std::string const& file : files) {
            void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
            benchmark::DoNotOptimize(dlsym(library, "getDefinition"));
            handles.push_back(library);
        }
        for (void* library : handles)
            dlclose(library);
        handles.clear();
    }
}
BENCHMARK(BM_RawDlopenDlsym)->Unit(benchmark::kMillisecond);

void BM_ManagerSecondPass(benchmark::State& state)
{
    Vesk::Core::PluginManager& manager = Vesk::Core::PluginManager::getPluginManager();
    std::vector<fs::path> folders{BENCH_PLUGIN_FOLDER};
    manager.loadAllLibrariesFromFolder(folders);
    for (auto _ : state)
        manager.loadAllLibrariesFromFolder(folders);
    manager.unloadAllLibraries();
}
BENCHMARK(BM_ManagerSecondPass)->Unit(benchmark::kMicrosecond);

} // namespace
