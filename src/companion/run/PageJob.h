#pragma once

#include "companion/core/DumpedPage.h"
#include "companion/core/PageGathering.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace anchortrawler::companion {

// One address loaded and read by an engine. It emits finished() once, and from then on holds the
// page's links or why it failed.
class PageJob : public QObject {
    Q_OBJECT

public:
    explicit PageJob(QString address, QObject *parent = nullptr);

    virtual void start() = 0;

    const QString &address() const { return m_address; }
    const DumpedPage &result() const { return m_result; }
    // Why the page failed; empty when it was gathered.
    const QString &failure() const { return m_failure; }
    // Lines for stderr that are no failure (a walk that ended at a frame it may not read).
    const QStringList &notices() const { return m_notices; }

signals:
    void finished();

protected:
    // The first reason is the page's: what follows from it says less.
    void fail(const QString &reason);
    // What the gathering gave becomes the page's block, its notices the page's.
    void takeGathered(GatheredPage gathered);
    DumpedPage &pageResult() { return m_result; }

private:
    QString m_address;
    DumpedPage m_result;
    QString m_failure;
    QStringList m_notices;
};

} // namespace anchortrawler::companion
