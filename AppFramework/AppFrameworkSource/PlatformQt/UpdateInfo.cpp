/*
 * Reads an update record from a manifest or from the user's settings, writes it back, and tests a
 * downloaded file against its MD5 hash. The running version is kept once for the whole process and
 * has to be set before a record is made, because it fills a new record's version, shapes the
 * manifest queries and decides isNewer. Parsing picks the most specific entry that exists and
 * copies its fields; when it gives up early the record keeps the running version and so does not
 * count as newer.
 */
#include "UpdateInfo.h"

#include <memory>

#include <QCryptographicHash>
#include <QDomDocument>
#include <QFile>
#include <QSettings>
#include <QXmlQuery>

#include "Logger.h"

namespace tomecore {
namespace Update {

namespace {

int gMajor = 1;
int gMinor = 1;

QSettings::Format settingsFormat() { return QSettings::IniFormat; }

std::unique_ptr<QSettings> openSettings()
{
    return std::unique_ptr<QSettings>(
        new QSettings(settingsFormat(), QSettings::UserScope, QStringLiteral("Zunaro"), QStringLiteral("Ovm")));
}

}  // namespace

void UpdateInfo::setRunningVersion(int aMajor, int aMinor)
{
    gMajor = aMajor;
    gMinor = aMinor;
}

int UpdateInfo::runningMajor() { return gMajor; }
int UpdateInfo::runningMinor() { return gMinor; }

// Most specific first. For version 2.5 the entries tried are major 2 with minor 5, then major 2
// with minor "any", then both "any".
QStringList UpdateInfo::manifestQueries()
{
    return {QStringLiteral("//update[@major='%1' and @minor='%2']").arg(gMajor).arg(gMinor),
            QStringLiteral("//update[@major='%1' and @minor='any']").arg(gMajor),
            QStringLiteral("//update[@major='any' and @minor='any']")};
}

UpdateInfo::UpdateInfo() : major(gMajor), minor(gMinor)
{
    logDebug("%s", "UpdateInfo: Constructor-none");
}

UpdateInfo::UpdateInfo(const QString &aManifest) : major(gMajor), minor(gMinor)
{
    logDebug("%s", "UpdateInfo: Constructor-xml");
    parse(aManifest);
}

bool UpdateInfo::isNewer() const
{
    // With 2.5 running, 2.6 and 3.0 are newer, while 2.5 and 1.9 are not: the minor counts only
    // when the majors are equal.
    return major > gMajor || (major == gMajor && minor > gMinor);
}

void UpdateInfo::parse(const QString &aManifest)
{
    logDebug("%s", "UpdateInfo: parseXML");
    QString chosen;
    for (const QString &q : manifestQueries()) {
        QXmlQuery query;
        if (!query.setFocus(aManifest)) return;
        query.setQuery(q);
        QString result;
        // The first query that finds an entry settles the choice, even if that entry turns out to
        // have no windows element; broader entries are not tried then.
        if (query.isValid() && query.evaluateTo(&result) && !result.trimmed().isEmpty()) {
            chosen = q;
            break;
        }
    }
    if (chosen.isEmpty()) return;
    QXmlQuery query;
    if (!query.setFocus(aManifest)) return;
    query.setQuery(chosen + QStringLiteral("/windows"));
    QString serialised;
    if (!query.isValid() || !query.evaluateTo(&serialised)) return;
    QDomDocument document;
    // The result can hold several windows elements side by side, and XML allows one root, so a
    // wrapper element is put round them; the first is then used.
    if (!document.setContent(QStringLiteral("<r>") + serialised + QStringLiteral("</r>"))) return;
    const QDomElement windows = document.documentElement().firstChild().toElement();
    // All three attributes are checked before a field is changed, so an incomplete entry leaves
    // the record as constructed.
    if (windows.isNull() || !windows.hasAttribute(QStringLiteral("major")) ||
        !windows.hasAttribute(QStringLiteral("minor")) || !windows.hasAttribute(QStringLiteral("minOSVersionRequired")))
        return;
    // toInt gives 0 for text that is not a number.
    major = windows.attribute(QStringLiteral("major")).toInt();
    minor = windows.attribute(QStringLiteral("minor")).toInt();
    minOSVersionRequired = windows.attribute(QStringLiteral("minOSVersionRequired")).toInt();
    for (QDomNode node = windows.firstChild(); !node.isNull(); node = node.nextSibling()) {
        const QString name = node.nodeName();
        if (name == QLatin1String("url")) {
            url = node.firstChild().nodeValue();
        } else if (name == QLatin1String("hash")) {
            hash = node.firstChild().nodeValue();
        } else if (name == QLatin1String("notes")) {
            // Notes are kept by locale: a second entry for the same locale replaces the first, and
            // one without a locale is logged and skipped.
            const QDomElement notes = node.toElement();
            if (!notes.hasAttribute(QStringLiteral("locale")))
                logError("%s", "Ignoring the release notes since no locale is specified");
            else if (notes.attribute(QStringLiteral("locale")).isEmpty())
                logError("%s", "Ignoring the release notes since no locale is empty");
            else
                releaseNotes[notes.attribute(QStringLiteral("locale"))] = node.firstChild().nodeValue().trimmed();
        }
    }
}

void UpdateInfo::save()
{
    // The lock keeps save, restore and clear of this record from overlapping.
    std::lock_guard<std::mutex> lock(fMutex);
    logDebug("%s", "UpdateInfo: saveUpdateInfo");
    auto s = openSettings();
    s->setValue(QStringLiteral("update/majorversion"), major);
    s->setValue(QStringLiteral("update/minorversion"), minor);
    s->setValue(QStringLiteral("update/url"), url);
    s->setValue(QStringLiteral("update/hash"), hash);
    s->beginGroup(QStringLiteral("releasenotes"));
    for (const auto &n : releaseNotes) s->setValue(n.first, n.second);
    s->endGroup();
    s->setValue(QStringLiteral("update/savelocation"), saveLocation);
    s->setValue(QStringLiteral("update/savedbytes"), savedBytes);
    s->setValue(QStringLiteral("update/forget"), forget ? 1 : 0);
    s->setValue(QStringLiteral("update/completed"), completed ? 1 : 0);
    s->sync();
}

void UpdateInfo::restore()
{
    std::lock_guard<std::mutex> lock(fMutex);
    logDebug("%s", "UpdateInfo: restoreUpdateInfo");
    // Missing keys fall back to the running version, empty text, zero and false, so empty settings
    // give a record that is not newer and has no address.
    auto s = openSettings();
    major = s->value(QStringLiteral("update/majorversion"), gMajor).toInt();
    minor = s->value(QStringLiteral("update/minorversion"), gMinor).toInt();
    url = s->value(QStringLiteral("update/url")).toString();
    hash = s->value(QStringLiteral("update/hash")).toString();
    s->beginGroup(QStringLiteral("releasenotes"));
    for (const QString &key : s->childKeys()) releaseNotes[key] = s->value(key).toString();
    s->endGroup();
    saveLocation = s->value(QStringLiteral("update/savelocation")).toString();
    savedBytes = s->value(QStringLiteral("update/savedbytes"), 0).toULongLong();
    forget = s->value(QStringLiteral("update/forget"), 0).toInt() != 0;
    completed = s->value(QStringLiteral("update/completed"), 0).toInt() != 0;
}

void UpdateInfo::clear()
{
    std::lock_guard<std::mutex> lock(fMutex);
    logDebug("%s", "UpdateInfo: clearUpdateInfo");
    auto s = openSettings();
    // Takes every key under "update/", including the progress and started keys that
    // UpdateManager::init reads.
    s->remove(QStringLiteral("update"));
    s->sync();
}

bool isValidHash(const QString &aHash)
{
    // An MD5 digest is 16 bytes, two hexadecimal characters each, hence 32.
    if (aHash.size() != 32) return false;
    for (const QChar c : aHash) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

bool checksumMatches(const QString &aPath, const QString &aHash)
{
    if (aHash.isEmpty()) {
        logWarn("%s", "No hash to compare with");
        return false;
    }
    if (!isValidHash(aHash)) {
        logError("%s", "The update's hash is not an MD5 digest");
        return false;
    }
    QFile file(aPath);
    if (!file.open(QIODevice::ReadOnly)) {
        logError("Couldn't open file to compute checksum: %s", file.errorString().toUtf8().constData());
        return false;
    }
    QCryptographicHash md5(QCryptographicHash::Md5);
    // Reads the file in pieces through the device, so a large installer is not loaded whole.
    md5.addData(&file);
    file.close();
    const QString computed = QString::fromLatin1(md5.result().toHex());
    // toHex gives lower case, while the expected hash may use either.
    if (computed.compare(aHash, Qt::CaseInsensitive) == 0) {
        logInfo("%s", "Checksum is valid");
        return true;
    }
    logError("Checksum doesn't match! Expected %s but got %s", aHash.toUtf8().constData(), computed.toUtf8().constData());
    return false;
}

}  // namespace Update
}  // namespace tomecore
