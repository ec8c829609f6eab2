/*
 * Reads version information and decides whether a client version supports it. parseVersionInfo
 * runs a struct handler that collects a version and its include and exclude lists, then compares
 * them in handleEnd with what the book's client version provider reports. A result of 0 means
 * supported and 1 means not; compareFeatures adds 2 for features that cannot be compared.
 */
#include "VersionInfo.h"

#include "IDigitalBook.h"
#include "SDKLog.h"
#include "StreamParser.h"

namespace quorsdk {

namespace {

bool anyMatches(const VersionList &list, const IVersion &version)
{
    for (const SharedPtr<IVersion> &entry : list)
        if (entry && entry->matches(version)) return true;
    return false;
}

}  // namespace

// On either side -1 is a wildcard. A major of -1 matches at once, whatever the minors are; 2 with
// minor -1 matches 2.7 but not 3.7.
bool Version::matches(const IVersion &other) const
{
    if (m_major == -1 || other.getMajorVersion() == -1) return true;
    if (m_major != other.getMajorVersion()) return false;
    if (m_minor == -1 || other.getMinorVersion() == -1) return true;
    return m_minor == other.getMinorVersion();
}

// The new list replaces the old one, so a repeated field keeps only its last list. Lists under
// other fields are ignored.
void VersionInfo::setVersionList(SymbolID field, const VersionList &list)
{
    if (field == kSym_include)
        m_included = list;
    else if (field == kSym_exclude)
        m_excluded = list;
}

// Missing information counts as supported, and so do equal versions, before the lists are
// consulted. A client with a lower major needs an include entry: entity 2.0 and client 1.5 give 1
// unless the entity includes a match for 1.5. Otherwise the client passes unless one side excludes
// the other, so entity 1.3 and client 1.1 give 0 with empty lists.
int checkVersionSupport(const SharedPtr<IVersionInfo> &entity, const SharedPtr<IVersionInfo> &client)
{
    if (!entity || !client) return 0;
    SharedPtr<IVersion> entityVersion = entity->getVersion(), clientVersion = client->getVersion();
    if (!entityVersion || !clientVersion) return 0;
    if (entityVersion->getMajorVersion() == clientVersion->getMajorVersion() &&
        entityVersion->getMinorVersion() == clientVersion->getMinorVersion())
        return 0;
    if (clientVersion->getMajorVersion() < entityVersion->getMajorVersion())
        return anyMatches(entity->getIncludedVersions(), *clientVersion) ? 0 : 1;
    if (anyMatches(entity->getExcludedVersions(), *clientVersion)) return 1;
    if (anyMatches(client->getExcludedVersions(), *entityVersion)) return 1;
    return 0;
}

// The versions are compared only when namespace and key both agree.
int compareFeatures(const SharedPtr<IFeature> &book, const SharedPtr<IFeature> &client)
{
    if (!book || !client) return 2;
    if (book->getNamespace() != client->getNamespace() || book->getKey() != client->getKey()) return 2;
    return checkVersionSupport(book->getVersionInfo(), client->getVersionInfo());
}

int VersionHandler::handleValue(StreamParser *, SymbolID field, PropertyValue value)
{
    if (field != kSym_major_version && field != kSym_minor_version) return 0;
    int32_t number = value.isFloatKind() ? value.getInt() : value.getPayload();
    if (field == kSym_major_version)
        m_version->setMajorVersion(number);
    else
        m_version->setMinorVersion(number);
    return 0;
}

int VersionListHandler::handleStruct(StreamParser *parser, SymbolID)
{
    VersionHandler handler(m_book);
    if (parser->parseContainer(&handler) != 0) {
        sdkLog(0, __FILE__, __LINE__, "%s:%s\r", kLogError, "Failed to parse a version info");
        // A broken entry is left out and the rest of the list is still read.
        return 0;
    }
    m_versions.push_back(handler.version());
    return 0;
}

int VersionInfoStructHandler::handleStruct(StreamParser *parser, SymbolID field)
{
    if (field != kSym_version) {
        sdkLog(0, __FILE__, __LINE__, "%s:Unknown element found in version info structure, ErrorCode : %d\r", kLogError,
               0);
        return 0;
    }
    VersionHandler handler(m_book);
    if (parser->parseContainer(&handler) != 0)
        sdkLog(0, __FILE__, __LINE__, "%s:%s\r", kLogError, "Failed to parse a version info");
    else
        m_info->setVersion(handler.version());
    return 0;
}

int VersionInfoStructHandler::handleList(StreamParser *parser, SymbolID field)
{
    VersionListHandler handler(m_book);
    int rc = parser->parseContainer(&handler);
    if (rc != 0) {
        sdkLog(0, __FILE__, __LINE__, "%s:Failed to parse the version info list in Handler, ErrorCode : %d\r",
               kLogError, rc);
        // A failed list ends the structure with an error, while a failed single version is only
        // logged.
        return rc;
    }
    m_info->setVersionList(field, handler.versions());
    return 0;
}

// The comparison waits for the end because the lists may follow the version. Without a provider or
// client information the result stays 0.
int VersionInfoStructHandler::handleEnd(StreamParser *)
{
    m_result = 0;
    SharedPtr<IClientVersionProvider> provider = m_book ? m_book->getClientVersionProvider() : SharedPtr<IClientVersionProvider>();
    SharedPtr<IVersionInfo> client;
    if (provider && provider->getVersionInfo(m_ownerType, client) == 0 && client)
        m_result = checkVersionSupport(m_info, client);
    return 0;
}

int32_t parseVersionInfo(IDigitalBook *book, SymbolID ownerType, StreamParser *parser)
{
    if (!parser) return 0;
    VersionInfoStructHandler handler(book, ownerType);
    if (parser->parseContainer(&handler) != 0) {
        sdkLog(0, __FILE__, __LINE__, "%s:%s\r", kLogError, "Failed to parse a version structure");
        // An unreadable structure gives the same 0 as a supported one, so it does not block its
        // owner.
        return 0;
    }
    return handler.result();
}

}  // namespace quorsdk
