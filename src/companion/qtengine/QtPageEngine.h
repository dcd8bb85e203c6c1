#pragma once

#include "companion/qtengine/PageSpares.h"
#include "companion/qtengine/ProfileIdentity.h"
#include "companion/run/PageEngine.h"
#include "harvesting/RunHeader.h"

#include <QString>
#include <memory>

class QWebEngineProfile;

namespace anchortrawler::companion {

struct DumpOptions;

// Pages read on Qt WebEngine, all on one profile, which the engine owns (with what the pages'
// requests say of their reader, ProfileIdentity): every document gets, with --no-layout, the sheet
// that keeps it from being laid out (otherwise each page is laid out in a view of its own) and, when
// the options need it, the frames' reads of themselves. Each page is read in a renderer of its own, at once
// with the others, in a page whose renderer was started ahead while pages before it loaded.
class QtPageEngine : public PageEngine {
public:
    QtPageEngine(const DumpOptions &options, std::unique_ptr<QWebEngineProfile> profile);
    ~QtPageEngine() override;

    std::unique_ptr<PageJob> createJob(const QString &address) override;
    std::vector<Cookie> cookiesAtEnd() const override;

private:
    // Declared first, so it goes after everything its pages may still use.
    std::unique_ptr<QWebEngineProfile> m_profile;
    std::unique_ptr<ProfileIdentity> m_identity;
    const DumpOptions &m_options;
    QString m_secret;
    harvesting::DateTimeFormats m_formats;
    // After the profile, before it goes.
    PageSpares m_spares;
    qsizetype m_jobsMade = 0;
};

} // namespace anchortrawler::companion
