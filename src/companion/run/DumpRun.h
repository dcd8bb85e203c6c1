#pragma once

#include "companion/core/OrderedRelease.h"
#include "companion/qtengine/ReadGate.h"
#include "companion/run/DumpOptions.h"
#include "companion/run/StdoutSink.h"
#include "harvesting/RunHeader.h"

#include <QObject>
#include <QString>
#include <vector>

class QWebEngineProfile;

namespace anchortrawler::companion {

class PageDump;

// The run over all addresses in one engine: up to `jobs` pages load at once, each page's block goes
// out whole and in the order of the addresses, each failure is one line on stderr, and the run's
// status says whether every page was gathered.
class DumpRun : public QObject {
    Q_OBJECT

public:
    DumpRun(const DumpOptions &options, QWebEngineProfile *profile, QObject *parent = nullptr);
    ~DumpRun() override;

    void start();
    int exitStatus() const;

signals:
    void finished();

private:
    void startNext();
    void pageFinished(std::size_t index);

    const DumpOptions &m_options;
    QWebEngineProfile *m_profile;
    QString m_secret;
    harvesting::DateTimeFormats m_formats;
    ReadGate m_gate;
    StdoutSink m_sink;
    OrderedRelease m_release;
    std::vector<PageDump *> m_pages;
    std::size_t m_nextToStart = 0;
    int m_loading = 0;
    bool m_someFailed = false;
};

} // namespace anchortrawler::companion
