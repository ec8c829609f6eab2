// The local render server: Server starts and stops one server process (program
// <app>/server/Server_Vesk4, arguments 127.0.0.1 8091 /Vesk4), ServerRegistry keeps at most one
// live server per type and starts it on first demand, ServerConnection sends it numbered
// commands over HTTP/1.0. Main thread only.
#ifndef PREVIEWER_SERVERREGISTRY_H
#define PREVIEWER_SERVERREGISTRY_H

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ExternalProcessInvoker.h"

namespace Ovw {
class HTTPClient;
class HTTPHeader;
}  // namespace Ovw

extern const char *const kServerHost;
extern const std::vector<std::pair<int, std::string>> kServerTypeNames;
extern const std::vector<std::pair<int, std::string>> kServerPorts;
// Command number to name; 4, 11 and 29 have an empty name.
extern const std::vector<std::pair<int, std::string>> kServerCommands;
// Filled when the registry is made.
extern std::map<int, std::string> kServerProgramNames;

// The first pair's text for the key; empty when none.
std::string serverTableText(const std::vector<std::pair<int, std::string>> &aTable, int aKey);

class Server : public ExternalProcessInvoker {
public:
    Server(int aType, const std::string &aHost, const std::string &aPort, const std::string &aPath);
    // Kills the process.
    ~Server() override;

    // Arguments host, port, path; true when the process started (not yet listening).
    bool start();
    std::string port() const { return fPort; }
    const std::string &host() const { return fHost; }
    // A ServerStatus call.
    bool isRunning();

protected:
    std::string programDirectory() override;
    std::string programName() override;

private:
    std::string fHost;
    std::string fPort;
    std::string fPath;
    int fType;
};

class ServerRegistry {
public:
    static ServerRegistry &instance();

    // None for type 0; the live server, or a new one started.
    std::shared_ptr<Server> getServer(int aType);
    std::shared_ptr<Server> getServerByName(const std::string &aTypeName);
    std::shared_ptr<Server> createServer(int aType);
    // The type of the first live server on that port, in type order; 0 when none.
    int typeForPort(const std::string &aPort) const;
    // Ends every live server (at the application's aboutToQuit).
    void stopServers();

    // Where the server programs are: <application folder>/server/ unless set (with a
    // trailing separator); an empty text restores the default.
    static void setServerFolder(const std::string &aFolder);
    static std::string serverFolder();
    // The program of a server type in that folder; empty for a type without a program.
    static std::string programPath(int aType);

private:
    ServerRegistry();
    std::map<int, std::shared_ptr<Server>> live;
};

class ServerConnection {
public:
    // Throws the std::string "Error: No active server/unable to create server" when the
    // registry gives no server of the type.
    ServerConnection(int aType, const std::string &aRequestPath);
    ServerConnection(const std::string &aHost, const std::string &aPort, const std::string &aRequestPath);
    ~ServerConnection();
    ServerConnection(const ServerConnection &) = delete;
    ServerConnection &operator=(const ServerConnection &) = delete;

    // False without sending for a number the command table does not have.
    bool sendCommand(int aCommand, const std::vector<std::string> &aArguments);
    // aResponse receives the answer's fields only on success.
    bool sendCommand(int aCommand, const std::vector<std::string> &aArguments, Ovw::HTTPHeader &aResponse);
    bool checkStatus();
    // On success aFlag = the field named like the command equals "true"; else aFlag is kept.
    bool queryFlag(int aCommand, const std::vector<std::string> &aArguments, bool &aFlag);

    int serverType() const { return type; }
    const Ovw::HTTPClient &httpClient() const { return *client; }

private:
    int type = 0;
    std::unique_ptr<Ovw::HTTPClient> client;
};

#endif
