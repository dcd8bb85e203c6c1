#pragma once

#include <memory>

class QObject;
class QWebEngineProfile;

namespace anchortrawler::profile {
class ProfileClaim;
}

namespace anchortrawler::engine {

// The engine's profile for a claim: persistent in the claimed place (cookies that the site makes
// lasting, local storage, IndexedDB, visited links, and the HTTP disk cache in the cache folder),
// or off the record when the claim did not succeed. Session cookies end with the profile, as in
// any browser. Downloads are cancelled in either, and its pages start with the hardened settings
// (engine/EngineSwitches.h); the pages deny every permission request and Qt WebEngine 6.4 keeps no
// granted permission, so none is remembered.
QWebEngineProfile *createEngineProfile(const profile::ProfileClaim &claim, QObject *parent);

// An off-the-record profile: nothing of a visit outlives it.
QWebEngineProfile *createOffTheRecordProfile(QObject *parent);

// Deletes a profile here, where its type is known, so that an owner outside the bridge needs no
// engine header.
struct EngineProfileDeleter {
    void operator()(QWebEngineProfile *profile) const;
};
using OwnedEngineProfile = std::unique_ptr<QWebEngineProfile, EngineProfileDeleter>;

} // namespace anchortrawler::engine
