#include "engine/EngineProfile.h"

#include "profile/ProfileClaim.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

namespace anchortrawler::engine {

namespace {

// The engine's name for the persistent profile; its folders are set explicitly, so the name only
// keeps it apart from the off-the-record ones.
constexpr char kStorageName[] = "anchortrawler";

void cancelDownloads(QWebEngineProfile *profile) {
    QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                     [](QWebEngineDownloadRequest *download) { download->cancel(); });
}

} // namespace

QWebEngineProfile *createOffTheRecordProfile(QObject *parent) {
    // No storage name: off the record.
    auto *profile = new QWebEngineProfile(parent);
    cancelDownloads(profile);
    return profile;
}

QWebEngineProfile *createEngineProfile(const profile::ProfileClaim &claim, QObject *parent) {
    if (!claim.isClaimed())
        return createOffTheRecordProfile(parent);
    auto *profile = new QWebEngineProfile(QString::fromLatin1(kStorageName), parent);
    // Before any page uses the profile: the engine opens its stores on first use.
    profile->setPersistentStoragePath(
        QFile::decodeName(QByteArray::fromStdString(claim.place().profileFolder)));
    profile->setCachePath(QFile::decodeName(QByteArray::fromStdString(claim.place().cacheFolder)));
    profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    cancelDownloads(profile);
    return profile;
}

} // namespace anchortrawler::engine
