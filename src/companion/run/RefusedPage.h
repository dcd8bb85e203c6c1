#pragma once

#include "companion/run/PageJob.h"

namespace anchortrawler::companion {

// Why an address is refused before any engine is asked to load it; empty when it may load.
// A javascript: address names a script to run in a page that is already shown, and a page that was
// never loaded would only wait its whole time for it.
QString refusalOf(const QString &address);

// An address refused before it loads: it fails at once, from the event loop, with `reason`.
class RefusedPage : public PageJob {
    Q_OBJECT

public:
    RefusedPage(QString address, const QString &reason, QObject *parent = nullptr);

    void start() override;
};

} // namespace anchortrawler::companion
