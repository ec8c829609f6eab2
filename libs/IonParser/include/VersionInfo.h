// Versions of the book format: what an entity or a content feature was written for, the
// older reader versions that may still read it (included) and those that must not
// (excluded); the check against the client's version, and the feature comparison.
#ifndef QUORSDK_VERSIONINFO_H
#define QUORSDK_VERSIONINFO_H

#include <cstdint>
#include <string>

#include "AbstractParserHandler.h"
#include "SDKExport.h"
#include "SDKMemory.h"
#include "SharedPtr.h"

namespace quorsdk {

class QUORSDK_API IVersion {
public:
    QUORSDK_DECLARE_ALLOCATION
    virtual ~IVersion() {}
    // -1 stands for any version.
    virtual int32_t getMajorVersion() const = 0;
    virtual int32_t getMinorVersion() const = 0;
    virtual bool matches(const IVersion &other) const = 0;
};

typedef Vector<SharedPtr<IVersion>> VersionList;

class QUORSDK_API IVersionInfo {
public:
    QUORSDK_DECLARE_ALLOCATION
    virtual ~IVersionInfo() {}
    // Never empty.
    virtual SharedPtr<IVersion> getVersion() const = 0;
    virtual const VersionList &getExcludedVersions() const = 0;
    virtual const VersionList &getIncludedVersions() const = 0;
};

class QUORSDK_API IFeature {
public:
    QUORSDK_DECLARE_ALLOCATION
    virtual ~IFeature() {}
    virtual const std::string &getNamespace() const = 0;
    virtual const std::string &getKey() const = 0;
    virtual SharedPtr<IVersionInfo> getVersionInfo() const = 0;
};

// The client's version info per kind of entity.
class QUORSDK_API IClientVersionProvider {
public:
    QUORSDK_DECLARE_ALLOCATION
    virtual ~IClientVersionProvider() {}
    // 0 with out set when the client has a version info for the entity type.
    virtual int getVersionInfo(SymbolID entityType, SharedPtr<IVersionInfo> &out) = 0;
};

class QUORSDK_API Version : public virtual IVersion {
public:
    Version() : m_major(-1), m_minor(-1) {}
    Version(int32_t major, int32_t minor) : m_major(major), m_minor(minor) {}
    int32_t getMajorVersion() const override { return m_major; }
    int32_t getMinorVersion() const override { return m_minor; }
    bool matches(const IVersion &other) const override;
    void setMajorVersion(int32_t value) { m_major = value; }
    void setMinorVersion(int32_t value) { m_minor = value; }

private:
    int32_t m_major;
    int32_t m_minor;
};

class QUORSDK_API VersionInfo : public virtual IVersionInfo {
public:
    VersionInfo() : m_version(new Version()) {}
    explicit VersionInfo(const SharedPtr<IVersion> &version) : m_version(version ? version : SharedPtr<IVersion>(new Version())) {}
    SharedPtr<IVersion> getVersion() const override { return m_version; }
    const VersionList &getExcludedVersions() const override { return m_excluded; }
    const VersionList &getIncludedVersions() const override { return m_included; }
    void setVersion(const SharedPtr<IVersion> &version)
    {
        if (version) m_version = version;
    }
    // `include` replaces the included list, `exclude` the excluded list; other fields
    // change nothing.
    void setVersionList(SymbolID field, const VersionList &list);

private:
    SharedPtr<IVersion> m_version;
    VersionList m_excluded;
    VersionList m_included;
};

class QUORSDK_API Feature : public virtual IFeature {
public:
    Feature() : m_versionInfo(new VersionInfo()) {}
    Feature(const std::string &ns, const std::string &key, const SharedPtr<IVersion> &version)
        : m_namespace(ns), m_key(key), m_versionInfo(new VersionInfo(version))
    {
    }
    const std::string &getNamespace() const override { return m_namespace; }
    const std::string &getKey() const override { return m_key; }
    SharedPtr<IVersionInfo> getVersionInfo() const override { return m_versionInfo; }
    void setNamespace(const std::string &ns) { m_namespace = ns; }
    void setKey(const std::string &key) { m_key = key; }
    void setVersionInfo(const SharedPtr<IVersionInfo> &info)
    {
        if (info) m_versionInfo = info;
    }

private:
    std::string m_namespace;
    std::string m_key;
    SharedPtr<IVersionInfo> m_versionInfo;
};

class QUORSDK_API VersionHandler : public AbstractParserHandler {
public:
    explicit VersionHandler(IDigitalBook *book) : AbstractParserHandler(book), m_version(new Version()) {}
    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;
    const SharedPtr<Version> &version() const { return m_version; }

private:
    SharedPtr<Version> m_version;
};

class QUORSDK_API VersionListHandler : public AbstractParserHandler {
public:
    explicit VersionListHandler(IDigitalBook *book) : AbstractParserHandler(book) {}
    int handleStruct(StreamParser *parser, SymbolID field) override;
    int handleEnd(StreamParser *) override { return 0; }
    const VersionList &versions() const { return m_versions; }

private:
    VersionList m_versions;
};

class QUORSDK_API VersionInfoStructHandler : public AbstractParserHandler {
public:
    VersionInfoStructHandler(IDigitalBook *book, SymbolID ownerType)
        : AbstractParserHandler(book), m_info(new VersionInfo()), m_ownerType(ownerType), m_result(0)
    {
    }
    int handleStruct(StreamParser *parser, SymbolID field) override;
    int handleList(StreamParser *parser, SymbolID field) override;
    // Checks the version info against the client's, when the book has a provider.
    int handleEnd(StreamParser *parser) override;
    virtual void getVersionInfo(SharedPtr<IVersionInfo> &out) { out = m_info; }
    int32_t result() const { return m_result; }

private:
    SharedPtr<VersionInfo> m_info;
    SymbolID m_ownerType;
    int32_t m_result;
};

// Reads the `version_info` struct the parser stands on: 1 when the client does not support
// it, else 0 (also when it cannot be read).
QUORSDK_API int32_t parseVersionInfo(IDigitalBook *book, SymbolID ownerType, StreamParser *parser);
// 0 when the client's version may read the entity's, 1 when not. Neither may be empty.
QUORSDK_API int checkVersionSupport(const SharedPtr<IVersionInfo> &entity, const SharedPtr<IVersionInfo> &client);
// 2 when either is missing or they differ in namespace or key; else the version check.
QUORSDK_API int compareFeatures(const SharedPtr<IFeature> &book, const SharedPtr<IFeature> &client);

}  // namespace quorsdk

#endif
