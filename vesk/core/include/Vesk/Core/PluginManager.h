#pragma once

#include <Vesk/Core/Export.h>
#include <Vesk/Types/Property.h>

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/unordered_map.hpp>

#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace Vesk {
namespace Core {
class VeskPlugin;
}
}

// What a plug-in library hands over through its exported `getDefinition`. The three words
// after the table of virtual operations mark an object built against this framework; their
// order and width are part of the contract with the plug-in libraries.
class VESK_CORE_API VeskPluginDefinition {
public:
    static uint32_t const kMarkerA = 0x5645534bu;  // "VESK"
    static uint32_t const kLayoutVersion = 1u;
    static uint32_t const kMarkerB = 0x504c5547u;  // "PLUG"

    VeskPluginDefinition();
    VeskPluginDefinition(VeskPluginDefinition const& other);
    VeskPluginDefinition& operator=(VeskPluginDefinition const& other);

    virtual ~VeskPluginDefinition();
    // True when both markers and the layout version hold their expected values.
    virtual bool validate() const;
    virtual boost::shared_ptr<Vesk::Core::VeskPlugin> createPlugin() = 0;
    virtual std::string getID() = 0;
    virtual boost::shared_ptr<std::list<Vesk::Types::Property>> getMetadata();
    // Once, when the library is accepted; the place to register with the framework.
    virtual void initializeModule();
    // Once, when the library's handler goes; undoes initializeModule.
    virtual void destroyModule();
    // Frees the object with the code of the library that made it.
    virtual void safeDelete();
    virtual boost::shared_ptr<boost::unordered_map<std::string, std::string>> getVersions() const;

protected:
    uint32_t markerA;
    uint32_t layoutVersion;
    uint32_t markerB;
};

// The entry point every plug-in library exports with C linkage.
extern "C" typedef VeskPluginDefinition* (*VeskGetDefinitionFunction)();

namespace Vesk {
namespace Core {

// Lets go of a definition through its own safeDelete; never throws.
struct VESK_CORE_API VeskPluginDefinitionDeleter {
    void operator()(VeskPluginDefinition* definition) const;
};

class PluginHandler;
typedef boost::unordered_map<std::string, boost::shared_ptr<PluginHandler>> PluginHandlerTable;

// One opened plug-in library and its definition. Not copyable: the handler owns the library
// handle and closes it once.
class VESK_CORE_API PluginHandler {
public:
    // Validates the definition and calls its initializeModule; throws std::invalid_argument
    // when it fails validation.
    explicit PluginHandler(boost::shared_ptr<VeskPluginDefinition> definition);
    ~PluginHandler();
    PluginHandler(PluginHandler const&) = delete;
    PluginHandler& operator=(PluginHandler const&) = delete;

    // Opens one library and makes its handler; throws std::invalid_argument.
    static boost::shared_ptr<PluginHandler> createLibraryPlugin(boost::filesystem::path const& file,
                                                                PluginHandlerTable const& handlers,
                                                                std::string const& libraryName);

    std::string const& getVeskPluginID() const;
    boost::shared_ptr<VeskPlugin> newInstance() const;
    boost::shared_ptr<std::list<Types::Property>> getMetadata() const;
    boost::shared_ptr<boost::unordered_map<std::string, std::string>> getVersions() const;

private:
    std::string m_id;
    void* m_library;
    boost::shared_ptr<VeskPluginDefinition> m_definition;
};

// The process-wide registry of plug-in libraries, keyed by plug-in ID.
class VESK_CORE_API PluginManager {
public:
    static PluginManager& getPluginManager();

    // Tries every regular file of each folder (no subfolders, no links); failures are printed
    // per file. A relative folder is taken from the program's own folder.
    void loadAllLibrariesFromFolder(std::vector<boost::filesystem::path>& folders);
    // Loads one library unless a library of the same name was tried before; throws
    // std::invalid_argument.
    void loadLibrary(std::string const& path);
    void addPluginHandler(boost::shared_ptr<PluginHandler> handler);
    boost::shared_ptr<VeskPlugin> newInstance(std::string const& id);
    boost::shared_ptr<std::list<Types::Property>> getMetadata(std::string const& id);
    boost::unordered_map<std::string, std::string> getVersions();
    std::vector<std::string> getListOfIDsFromLoadedVeskPlugins();
    void unloadLibrary(std::string const& key);
    void unloadAllLibraries();

    // The name under which a library file counts as tried: the stem, less a leading "lib".
    static std::string libraryName(boost::filesystem::path const& file);

    struct State;

private:
    PluginManager();
    ~PluginManager();
    PluginManager(PluginManager const&) = delete;
    PluginManager& operator=(PluginManager const&) = delete;

    State* m_state;
};

} // namespace Core
} // namespace Vesk
