#include "companion/program/WindowProfileCookies.h"

#include "companion/core/ProfileCookieStore.h"
#include "profile/ProfileClaim.h"

namespace anchortrawler::companion {

WindowProfileCookies readWindowProfileCookies() {
    WindowProfileCookies read;
    const profile::ProfileClaim claim(profile::ProfilePlace::forUser());
    if (claim.status() == profile::ProfileClaim::Status::InUse) {
        read.problem = QStringLiteral("the persistent profile is in use by a running window; close it or run "
                                      "without --profile");
        return read;
    }
    if (!claim.isClaimed()) {
        read.problem = QStringLiteral("the persistent profile cannot be used: %1")
                           .arg(QString::fromStdString(claim.problem()));
        return read;
    }
    const ProfileCookieRead store = readProfileCookieStore(claim.place().profileFolder + "/Cookies");
    if (!store.problem.empty()) {
        read.problem = QStringLiteral("the persistent profile's cookies cannot be read: %1")
                           .arg(QString::fromStdString(store.problem));
        return read;
    }
    if (store.encryptedLeftOut > 0)
        read.notice =
            QStringLiteral("--profile: %1 cookies of the profile are kept encrypted and were left out")
                .arg(store.encryptedLeftOut);
    read.cookies = store.cookies;
    return read;
}

} // namespace anchortrawler::companion
