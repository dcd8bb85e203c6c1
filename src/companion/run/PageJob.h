#pragma once

#include "companion/core/DumpedPage.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace anchortrawler::companion {

// One address loaded and read by an engine. It emits finished() once, and from then on holds the
// page's links or why it failed.
class PageJob : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void start() = 0;

    virtual const QString &address() const = 0;
    virtual const DumpedPage &result() const = 0;
    // Why the page failed; empty when it was gathered.
    virtual const QString &failure() const = 0;
    // Lines for stderr that are no failure (a walk that ended at a frame it may not read).
    virtual const QStringList &notices() const = 0;

signals:
    void finished();
};

} // namespace anchortrawler::companion
