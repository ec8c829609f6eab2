/*
 * Starts render servers on demand and carries numbered commands to them. A connection made for a
 * type asks the registry, which hands back the entry in its map or starts a process and stores it;
 * a connection made for a host and port starts nothing and only looks up the type. The tables turn
 * a type into port, path and program, and a command number into the name that is sent. Program
 * names are filled in by the registry's constructor, so code that reads them calls instance()
 * first. Clearing the map releases the registry's hold on its servers, whose destructor cancels
 * the process.
 */
#include "ServerRegistry.h"

#include <algorithm>

#include <QCoreApplication>

#include "FileSystemHelper.h"
#include "HTTPClient.h"

const char *const kServerHost = "127.0.0.1";
const std::vector<std::pair<int, std::string>> kServerTypeNames{{0, ""}, {1, "Vesk4"}};
const std::vector<std::pair<int, std::string>> kServerPorts{{0, ""}, {1, "8091"}};
const std::vector<std::pair<int, std::string>> kServerCommands{
    {0, "ServerStatus"},
    {1, "ReaderWindow"},
    {2, "openBook"},
    {3, "setComicBook"},
    {4, ""},
    {5, "setMargin"},
    {6, "getXHMetadataAsString"},
    {7, "isValidFont"},
    {8, "setDefaultFont"},
    {9, "setDefaultSansSerifFont"},
    {10, "loadCustomFont"},
    {11, ""},
    {12, "cleanup"},
    {13, "nextPage"},
    {14, "previousPage"},
    {15, "isNextPagePossible"},
    {16, "isPreviousPagePossible"},
    {17, "isNextTogglablePossible"},
    {18, "isPreviousTogglablePossible"},
    {19, "isTogglableOnPageTurn"},
    {20, "gotoTOC"},
    {21, "gotoFirstPage"},
    {22, "gotoLocation"},
    {23, "gotoPosition"},
    {24, "gotoStartReadingLocation"},
    {25, "gotoCover"},
    {26, "getCurStartPosition"},
    {27, "getCurEndPosition"},
    {28, "getMaxLocation"},
    {29, ""},
    {30, "drawPage"},
    {31, "getCurrentPageType"},
    {32, "hasBigCover"},
    {33, "getBaseLanguage"},
    {34, "isFixedLayout"},
    {35, "setFontSize"},
    {36, "setLineSpacing"},
    {37, "setColumnCount"},
    {38, "setColumnSpacing"},
};
std::map<int, std::string> kServerProgramNames;

namespace {

std::string &serverFolderOverride()
{
    // Made on first use and never deleted, so it stays usable while other statics are constructed
    // or destroyed.
    static std::string *folder = new std::string();
    return *folder;
}

const std::pair<int, std::string> *findEntry(const std::vector<std::pair<int, std::string>> &aTable, int aKey)
{
    for (const auto &entry : aTable)
        if (entry.first == aKey) return &entry;
    return nullptr;
}

}  // namespace

std::string serverTableText(const std::vector<std::pair<int, std::string>> &aTable, int aKey)
{
    const auto *entry = findEntry(aTable, aKey);
    return entry ? entry->second : std::string();
}

Server::Server(int aType, const std::string &aHost, const std::string &aPort, const std::string &aPath)
    : fHost(aHost), fPort(aPort), fPath(aPath), fType(aType)
{
}

Server::~Server()
{
    // Done here, while the object is still a Server: in the base destructor, virtual calls no
    // longer reach programDirectory() and programName() of this class.
    cancelProcess();
}

bool Server::start()
{
    // The default is stored in the member, so port(), isRunning() and typeForPort() see the same
    // port that the process is given.
    if (fPort.empty()) fPort = "8091";
    setArguments(std::vector<std::string>{fHost, fPort, fPath});
    return run();
}

bool Server::isRunning()
{
    return Ovw::HTTPClient(fHost, fPort, "").callApi("ServerStatus", {});
}

std::string Server::programDirectory()
{
    return ServerRegistry::serverFolder();
}

std::string Server::programName()
{
    // Called for its side effect: the first call fills the program map that is searched next.
    ServerRegistry::instance();
    const auto it = kServerProgramNames.find(fType);
    return it == kServerProgramNames.end() ? std::string() : it->second;
}

// The stop at exit is arranged only if the application object exists when the registry is first
// used.
ServerRegistry::ServerRegistry()
{
    kServerProgramNames.clear();
    kServerProgramNames[1] = "Server_Vesk4";
    // Servers end with the application, not at the destruction of statics.
    if (QCoreApplication *application = QCoreApplication::instance())
        QObject::connect(application, &QCoreApplication::aboutToQuit, [] { ServerRegistry::instance().stopServers(); });
}

ServerRegistry &ServerRegistry::instance()
{
    static ServerRegistry *registry = new ServerRegistry();
    return *registry;
}

void ServerRegistry::setServerFolder(const std::string &aFolder)
{
    serverFolderOverride() = aFolder;
}

std::string ServerRegistry::serverFolder()
{
    // Looked up on each call, so a changed folder takes effect without remaking the registry.
    if (!serverFolderOverride().empty()) return serverFolderOverride();
    return FileSystemHelper::applicationDirectory() + "/server/";
}

std::string ServerRegistry::programPath(int aType)
{
    instance();
    const auto it = kServerProgramNames.find(aType);
    return it == kServerProgramNames.end() ? std::string() : serverFolder() + it->second;
}

std::shared_ptr<Server> ServerRegistry::getServer(int aType)
{
    if (aType == 0) return nullptr;
    // A stored server is returned without asking whether its process still answers; isRunning() is
    // the separate check.
    const auto it = live.find(aType);
    if (it != live.end()) return it->second;
    return createServer(aType);
}

std::shared_ptr<Server> ServerRegistry::getServerByName(const std::string &aTypeName)
{
    int type = 0;
    // "Vesk4" gives 1; a name that is not in the table leaves 0, for which getServer() returns
    // null.
    for (const auto &entry : kServerTypeNames)
        if (entry.second == aTypeName) {
            type = entry.first;
            break;
        }
    return getServer(type);
}

std::shared_ptr<Server> ServerRegistry::createServer(int aType)
{
    // Types outside the tables have no program: none is made.
    if (!findEntry(kServerTypeNames, aType) || aType == 0) return nullptr;
    // Type 1 gets the path "/Vesk4" and the port "8091".
    const std::string path = "/" + serverTableText(kServerTypeNames, aType);
    const std::string port = serverTableText(kServerPorts, aType);
    auto server = std::make_shared<Server>(aType, kServerHost, port, path);
    server->start();
    live.erase(aType);
    live[aType] = server;
    return server;
}

int ServerRegistry::typeForPort(const std::string &aPort) const
{
    for (const auto &entry : live)
        if (entry.second && entry.second->port() == aPort) return entry.first;
    return 0;
}

void ServerRegistry::stopServers()
{
    // Connections keep host and port only; the map holds the servers.
    live.clear();
}

ServerConnection::ServerConnection(int aType, const std::string &aRequestPath)
{
    std::shared_ptr<Server> server = ServerRegistry::instance().getServer(aType);
    // A plain std::string is thrown, so a handler for std::exception does not catch it.
    if (!server) throw std::string("Error: No active server/unable to create server");
    client.reset(new Ovw::HTTPClient(server->host(), server->port(), aRequestPath));
    type = aType;
}

ServerConnection::ServerConnection(const std::string &aHost, const std::string &aPort, const std::string &aRequestPath)
    : client(new Ovw::HTTPClient(aHost, aPort, aRequestPath))
{
    // Only the port is compared, not the host; the type is 0 when no live server uses that port.
    type = ServerRegistry::instance().typeForPort(aPort);
}

// Defaulted here and not in the header, because unique_ptr needs the complete HTTPClient type to
// delete it.
ServerConnection::~ServerConnection() = default;

bool ServerConnection::sendCommand(int aCommand, const std::vector<std::string> &aArguments)
{
    Ovw::HTTPHeader response;
    return sendCommand(aCommand, aArguments, response);
}

bool ServerConnection::sendCommand(int aCommand, const std::vector<std::string> &aArguments,
                                   Ovw::HTTPHeader &aResponse)
{
    // The pointer tells a number outside the table, such as 39, from a listed one, which
    // serverTableText() could not do.
    const auto *entry = findEntry(kServerCommands, aCommand);
    if (!entry) return false;
    // A local header takes the answer, so a failed call leaves the caller's aResponse as it was.
    Ovw::HTTPHeader response;
    if (!client->callApi(entry->second, aArguments, response)) return false;
    aResponse = response;
    return true;
}

bool ServerConnection::checkStatus()
{
    return sendCommand(0, {});
}

bool ServerConnection::queryFlag(int aCommand, const std::vector<std::string> &aArguments, bool &aFlag)
{
    Ovw::HTTPHeader response;
    if (!sendCommand(aCommand, aArguments, response)) return false;
    // Command 15, for example, reads the field "isNextPagePossible". The return value tells
    // whether the call succeeded, aFlag what it answered.
    aFlag = response.get(serverTableText(kServerCommands, aCommand)) == "true";
    return true;
}
