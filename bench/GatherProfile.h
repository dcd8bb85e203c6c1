#pragma once

#include <QJsonObject>
#include <QString>

namespace anchortrawler::shell {
class TForm1;
}

namespace anchortrawler::bench {

class WindowDriver;

// Where the time of one gathering run goes, step by step, on a page loaded in the real window: the
// page read round trip (cold and warm, and some other ways to read the same links), the decode of
// the reply, the gathering algorithm over the decoded page, the append to the list view and its
// paint; the whole click right after the load and once the page has settled. Both clicks add a run
// of the page's links to the window's list. Every figure is in milliseconds.
QJsonObject profileGathering(shell::TForm1 &form, WindowDriver &driver, const QString &url, int links,
                             int frames);

} // namespace anchortrawler::bench
