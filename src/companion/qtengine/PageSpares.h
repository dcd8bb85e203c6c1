#pragma once

#include <QObject>
#include <QSize>
#include <QString>
#include <deque>

class QWebEngineProfile;

namespace anchortrawler::companion {

class FrameReportPage;

// The pages the run's pages load in. Qt WebEngine 6.4 starts a page's renderer at the first call
// into the page, and a page's first navigation, from the empty document every page begins with,
// stays in that renderer; starting one takes about a tenth of a second. So pages are made ahead
// of their turn with their renderers started, while other pages load. A spare holds nothing but
// that empty document and is no page's until it is taken; each is taken once, so no two pages
// share a renderer. One whose renderer ends while it stands by is given up and another made.
class PageSpares : public QObject {
    Q_OBJECT

public:
    // Pages are laid out in `viewport`; an empty one leaves them without a view.
    PageSpares(QWebEngineProfile *profile, QString secret, QSize viewport, QObject *parent = nullptr);
    ~PageSpares() override;

    // How many spares to keep: as many as pages will begin after those beginning now, no more than
    // load at once. The spares are made (or the extra ones dropped) once the event loop is back,
    // after the pages beginning now have taken theirs.
    void keep(int count);
    // A page for one that begins now, which the caller owns: a spare whose renderer has not
    // ended, or else a new page.
    FrameReportPage *take();

private:
    FrameReportPage *makePage();
    void queueAdjusting();
    void adjust();
    void giveUp(FrameReportPage *spare);

    QWebEngineProfile *m_profile;
    QString m_secret;
    QSize m_viewport;
    std::deque<FrameReportPage *> m_spares; // the oldest first: the likeliest to have its renderer up
    int m_wanted = 0;
    bool m_adjustingQueued = false;
};

} // namespace anchortrawler::companion
