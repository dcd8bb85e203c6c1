#include "engine/EngineProfile.h"

#include "engine/EngineSwitches.h"
#include "profile/ProfileClaim.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace anchortrawler::engine {

namespace {

// The engine's name for the persistent profile; its folders are set explicitly, so the name only
// keeps it apart from the off-the-record ones.
constexpr char kStorageName[] = "anchortrawler";

// What every profile of both programs does: downloads cancelled, and the settings its pages start
// with hardened.
void prepareProfile(QWebEngineProfile *profile) {
    QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                     [](QWebEngineDownloadRequest *download) { download->cancel(); });
    hardenSettings(*profile->settings());
}

} // namespace

QWebEngineProfile *createOffTheRecordProfile(QObject *parent) {
    // No storage name: off the record.
    auto *profile = new QWebEngineProfile(parent);
    prepareProfile(profile);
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
    prepareProfile(profile);
    return profile;
}

void EngineProfileDeleter::operator()(QWebEngineProfile *profile) const {
    delete profile;
}

} // namespace anchortrawler::engine
