// The record of one update, shared between the update manager and its threads, stored in
// the user's "Zunaro"/"Ovm" INI settings (shared with other running instances), and the
// checksum test of a downloaded installer.
#ifndef TOMECORE_UPDATE_UPDATEINFO_H
#define TOMECORE_UPDATE_UPDATEINFO_H

#include <map>
#include <mutex>

#include <QObject>
#include <QString>
#include <QStringList>

namespace tomecore {
namespace Update {

class UpdateInfo : public QObject {
    Q_OBJECT

public:
    // The running version, with no address or hash.
    UpdateInfo();
    // The entry of the manifest that applies to the running version (exact version, then
    // its major with any minor, then any version); the running version when none does.
    explicit UpdateInfo(const QString &aManifest);

    void save();
    void restore();
    // Removes the "update" group of the settings; the record in memory stays.
    void clear();

    // Sets the running version and the manifest queries made from it.
    static void setRunningVersion(int aMajor, int aMinor);
    static int runningMajor();
    static int runningMinor();
    static QStringList manifestQueries();
    // Whether the version is newer than the running one.
    bool isNewer() const;

    int major;
    int minor;
    int minOSVersionRequired = 0;
    QString url;
    QString hash;
    std::map<QString, QString> releaseNotes;
    QString saveLocation;
    quint64 savedBytes = 0;
    bool forget = false;
    bool completed = false;

private:
    void parse(const QString &aManifest);
    std::mutex fMutex;
};

// 32 hexadecimal characters, in either case.
bool isValidHash(const QString &aHash);
// Whether the MD5 digest of the file equals the hash (compared ignoring case). An empty
// or malformed hash never passes.
bool checksumMatches(const QString &aPath, const QString &aHash);

}  // namespace Update
}  // namespace tomecore

Q_DECLARE_METATYPE(tomecore::Update::UpdateInfo *)

#endif
