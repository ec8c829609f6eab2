/*
 * Loads plug-ins from shared libraries, checks them, and keeps them in a table from which
 * instances, metadata and versions are fetched by plug-in ID. A load runs from the folder scan to
 * loadLibrary, which has PluginHandler open the file, obtain its definition and initialise it, and
 * then registers the resulting handler. A handler ties the definition to its library handle,
 * because the definition's code lives in that library. Failed loads raise exceptions, which the
 * folder scan prints before going on to the next file.
 */
#include <Vesk/Core/PluginManager.h>
#include <Vesk/Core/VeskPlugin.h>

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <boost/thread/lock_guard.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/unordered_set.hpp>

#include <cstdio>
#include <stdexcept>

#include <dlfcn.h>

// ---- the definition -------------------------------------------------------------------------

VeskPluginDefinition::VeskPluginDefinition() : markerA(kMarkerA), layoutVersion(kLayoutVersion), markerB(kMarkerB) {}
// Copies the source's markers instead of setting fresh ones, so a definition that fails validate()
// still fails it after being copied.
VeskPluginDefinition::VeskPluginDefinition(VeskPluginDefinition const& other)
    : markerA(other.markerA), layoutVersion(other.layoutVersion), markerB(other.markerB)
{
}
VeskPluginDefinition& VeskPluginDefinition::operator=(VeskPluginDefinition const& other)
{
    markerA = other.markerA;
    layoutVersion = other.layoutVersion;
    markerB = other.markerB;
    return *this;
}
VeskPluginDefinition::~VeskPluginDefinition() {}

bool VeskPluginDefinition::validate() const
{
    return markerA == kMarkerA && markerB == kMarkerB && layoutVersion == kLayoutVersion;
}

boost::shared_ptr<std::list<Vesk::Types::Property>> VeskPluginDefinition::getMetadata()
{
    return boost::make_shared<std::list<Vesk::Types::Property>>();
}

void VeskPluginDefinition::initializeModule() {}
void VeskPluginDefinition::destroyModule() {}

void VeskPluginDefinition::safeDelete()
{
    // The deleting destructor is the most derived class's, so the library frees its own object.
    delete this;
}

boost::shared_ptr<boost::unordered_map<std::string, std::string>> VeskPluginDefinition::getVersions() const
{
    auto versions = boost::make_shared<boost::unordered_map<std::string, std::string>>();
    (*versions)[""] = "1.0";
    return versions;
}

namespace Vesk {
namespace Core {

// A shared_ptr runs its deleter even when it was given a null pointer, as happens if getDefinition
// returns null. Exceptions stop here because the deleter may run inside a destructor or during
// unwinding, where one escaping could end the process.
void VeskPluginDefinitionDeleter::operator()(VeskPluginDefinition* definition) const
{
    if (!definition)
        return;
    try {
        definition->safeDelete();
    } catch (...) {
    }
}

// ---- the handler ----------------------------------------------------------------------------

namespace {

// Closes a library handle on every way out unless released.
class LibraryGuard {
public:
    explicit LibraryGuard(void* library) : m_library(library) {}
    ~LibraryGuard()
    {
        if (m_library)
            dlclose(m_library);
    }
    void* release()
    {
        void* library = m_library;
        m_library = nullptr;
        return library;
    }

private:
    void* m_library;
};

} // namespace

// m_library stays null here; createLibraryPlugin fills it in once construction has succeeded, so a
// throw from this constructor leaves the closing to its guard.
PluginHandler::PluginHandler(boost::shared_ptr<VeskPluginDefinition> definition)
    : m_library(nullptr), m_definition(definition)
{
    if (!m_definition || !m_definition->validate()) {
        std::printf("ERROR:  Plugin validation failure\n");
        std::fflush(stdout);
        throw std::invalid_argument("Plugin version mismatch Plugin");
    }
    m_id = m_definition->getID();
    // An exception from initializeModule is dropped, so the handler is still built and can be
    // registered.
    try {
        m_definition->initializeModule();
    } catch (...) {
    }
}

// Runs destroyModule, frees the definition, then closes the library, in that order since the first
// two execute the library's code. Plug-in instances are not tied to the handler, so they have to
// be released before it goes.
PluginHandler::~PluginHandler()
{
    if (m_definition) {
        try {
            m_definition->destroyModule();
        } catch (...) {
        }
    }
    // The definition is freed by its library's code while the library is still open.
    m_definition.reset();
    if (m_library)
        dlclose(m_library);
}

// Opens the file, asks it for a definition and wraps that in a handler, but leaves the table
// alone: the caller registers the result. When a step throws after the open, the guard closes the
// library on the way out.
boost::shared_ptr<PluginHandler> PluginHandler::createLibraryPlugin(boost::filesystem::path const& file,
                                                                    PluginHandlerTable const& handlers,
                                                                    std::string const&)
{
    // Every symbol is bound now, so a library with unresolved references is refused here
    // rather than failing later; its symbols stay out of the global scope.
    void* library = dlopen(file.string().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        char const* error = dlerror();
        std::printf("ERROR:  Something wrong happened while trying to dlopen %s. It is a dynamic library file? "
                    "Error: %s\n",
                    file.string().c_str(), error ? error : "");
        std::fflush(stdout);
        throw std::invalid_argument("Failed dlopen");
    }
    // Declared first, so that it closes the library after the definition below has been freed.
    LibraryGuard guard(library);
    dlerror();
    void* symbol = dlsym(library, "getDefinition");
    if (!symbol)
        throw std::invalid_argument("Not a Plugin");
    VeskGetDefinitionFunction const getDefinition = reinterpret_cast<VeskGetDefinitionFunction>(symbol);
    // Takes ownership of the returned object, which is later freed through safeDelete.
    boost::shared_ptr<VeskPluginDefinition> definition(getDefinition(), VeskPluginDefinitionDeleter());
    if (!definition)
        throw std::invalid_argument("Not a Plugin");

    std::string const id = definition->getID();
    // Checked before the handler exists, so a duplicate's initializeModule is not run.
    if (handlers.find(id) != handlers.end()) {
        std::printf("ERROR:  Another Vesk Plugin identified by %s is already loaded.\n", id.c_str());
        std::fflush(stdout);
        definition.reset();
        throw std::invalid_argument("already loaded");
    }
    boost::shared_ptr<PluginHandler> handler;
    try {
        handler = boost::make_shared<PluginHandler>(definition);
    } catch (...) {
        definition.reset();
        throw;
    }
    // The handle changes owner only once the handler exists: from here the handler's destructor
    // closes the library, and the guard does nothing.
    handler->m_library = guard.release();
    return handler;
}

std::string const& PluginHandler::getVeskPluginID() const { return m_id; }
boost::shared_ptr<VeskPlugin> PluginHandler::newInstance() const { return m_definition->createPlugin(); }
boost::shared_ptr<std::list<Types::Property>> PluginHandler::getMetadata() const { return m_definition->getMetadata(); }
boost::shared_ptr<boost::unordered_map<std::string, std::string>> PluginHandler::getVersions() const
{
    return m_definition->getVersions();
}

// ---- the manager ----------------------------------------------------------------------------

struct PluginManager::State {
    // Keyed by the ID a definition reports, not by file name.
    PluginHandlerTable handlers;
    // Holds names as libraryName() gives them, including those whose load failed.
    boost::unordered_set<std::string> attempted;
    boost::mutex loading;  // not re-entrant: a plug-in must not load libraries while it initialises
};

PluginManager::PluginManager() : m_state(new State()) {}
PluginManager::~PluginManager() {}

PluginManager& PluginManager::getPluginManager()
{
    // Never destroyed: plug-in code may run while the process ends.
    static PluginManager* const manager = new PluginManager();
    return *manager;
}

// Reduces a path to the name used for spotting repeats: /a/libfoo.so gives foo, and so does
// /b/foo.so. The size test keeps lib.so as lib rather than an empty name. Only the last extension
// is dropped, so libfoo.so.1 gives foo.so.
std::string PluginManager::libraryName(boost::filesystem::path const& file)
{
    std::string name = file.stem().string();
    if (name.size() > 3 && name.compare(0, 3, "lib") == 0)
        name.erase(0, 3);
    return name;
}

namespace {

// A relative folder is taken from the program's folder, not the current one.
boost::filesystem::path resolveFolder(boost::filesystem::path const& folder)
{
    if (folder.is_absolute())
        return folder;
    // The error_code form reports failure without throwing, and the folder is then returned
    // unchanged. With the program at /opt/app/run, the folder plugins becomes /opt/app/plugins.
    boost::system::error_code error;
    boost::filesystem::path const program = boost::filesystem::read_symlink("/proc/self/exe", error);
    if (error || program.empty())
        return folder;
    return program.parent_path() / folder;
}

} // namespace

void PluginManager::loadAllLibrariesFromFolder(std::vector<boost::filesystem::path>& folders)
{
    namespace fs = boost::filesystem;
    for (fs::path const& given : folders) {
        // Stored paths may keep backslashes; the file system sees slashes.
        std::string text = given.string();
        for (char& c : text)
            if (c == '\\')
                c = '/';
        fs::path const folder = resolveFolder(fs::path(text));
        // A missing folder is reported and skipped, so the later ones are still scanned.
        if (!fs::exists(folder) || !fs::is_directory(folder)) {
            std::printf("ERROR:  %s is not a directory or doesn't exist.\n", folder.string().c_str());
            std::fflush(stdout);
            continue;
        }
        for (fs::directory_iterator it(folder), end; it != end; ++it) {
            fs::path const entry = it->path();
            // symlink_status looks at the link itself, so a link libfoo.so pointing to libfoo.so.1
            // is passed over and the real file is tried. No extension is required; a file that is
            // no library fails in dlopen and is reported.
            if (fs::is_symlink(fs::symlink_status(entry)) || !fs::is_regular_file(fs::symlink_status(entry)))
                continue;
            try {
                loadLibrary(entry.string());
            } catch (std::invalid_argument const& e) {
                std::printf("ERROR:  It was not possible to load: %s due to: %s\n", entry.string().c_str(), e.what());
                std::fflush(stdout);
            } catch (...) {
                std::printf("ERROR:  It was not possible to load: %s\n", entry.string().c_str());
                std::fflush(stdout);
            }
        }
    }
}

// The name is recorded before the attempt, so a library that failed isn't tried again while its
// name is on record: a second call returns quietly, without an exception. The lock covers the
// whole load, including the plug-in's initializeModule.
void PluginManager::loadLibrary(std::string const& path)
{
    boost::lock_guard<boost::mutex> lock(m_state->loading);
    boost::filesystem::path const file(path);
    std::string const name = libraryName(file);
    if (!m_state->attempted.insert(name).second)
        return;
    boost::shared_ptr<PluginHandler> handler;
    try {
        handler = PluginHandler::createLibraryPlugin(file, m_state->handlers, name);
    } catch (std::invalid_argument const& e) {
        throw std::invalid_argument(e.what());
    }
    addPluginHandler(handler);
}

// Needs a non-null handler. An ID already in the table is refused rather than replaced, so the
// handler registered first stays in use.
void PluginManager::addPluginHandler(boost::shared_ptr<PluginHandler> handler)
{
    std::string const& id = handler->getVeskPluginID();
    if (m_state->handlers.find(id) != m_state->handlers.end()) {
        std::printf("ERROR:  A Vesk Plugin identified by %s is already loaded.\n", id.c_str());
        std::fflush(stdout);
        throw std::invalid_argument(id);
    }
    m_state->handlers[id] = handler;
}

boost::shared_ptr<VeskPlugin> PluginManager::newInstance(std::string const& id)
{
    // find() is used because operator[] would add an empty handler for an unknown ID.
    auto const it = m_state->handlers.find(id);
    if (it == m_state->handlers.end()) {
        std::printf("ERROR:  There is no %s registered.\n", id.c_str());
        std::fflush(stdout);
        throw std::invalid_argument(id);
    }
    return it->second->newInstance();
}

boost::shared_ptr<std::list<Types::Property>> PluginManager::getMetadata(std::string const& id)
{
    auto const it = m_state->handlers.find(id);
    if (it == m_state->handlers.end()) {
        std::printf("ERROR:  There is no %s registered.\n", id.c_str());
        std::fflush(stdout);
        throw std::invalid_argument(id);
    }
    return it->second->getMetadata();
}

boost::unordered_map<std::string, std::string> PluginManager::getVersions()
{
    boost::unordered_map<std::string, std::string> versions;
    versions["Vesk"] = "8.1.2-2";
    for (auto const& entry : m_state->handlers) {
        boost::shared_ptr<boost::unordered_map<std::string, std::string>> const own = entry.second->getVersions();
        if (!own)
            continue;
        // Keys are joined with no separator: plug-in net with key core yields netcore.
        for (auto const& pair : *own)
            versions[entry.first + pair.first] = pair.second;
    }
    return versions;
}

std::vector<std::string> PluginManager::getListOfIDsFromLoadedVeskPlugins()
{
    std::vector<std::string> ids;
    for (auto const& entry : m_state->handlers)
        ids.push_back(entry.first);
    return ids;
}

void PluginManager::unloadLibrary(std::string const& key)
{
    m_state->handlers.erase(key);
    m_state->attempted.erase(key);
}

// Dropping the handlers runs their destructors, unless something else still shares them, and so
// closes their libraries. Forgetting the names as well lets the same files be loaded again.
void PluginManager::unloadAllLibraries()
{
    m_state->handlers.clear();
    m_state->attempted.clear();
}

} // namespace Core
} // namespace Vesk
