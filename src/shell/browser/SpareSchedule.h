#pragma once

#include <QObject>
#include <QTimer>

namespace anchortrawler::engine {
class PageReader;
} // namespace anchortrawler::engine

namespace anchortrawler::browser {

class PageSwap;

// When the spare page for the next address is made. Its renderer takes a few hundred milliseconds
// of CPU to start, and while it starts the shown page's renderer runs markedly slower. So the spare
// is made once the shown page has loaded and the reader is free, not while a document is being
// parsed; and a spare still starting when a gathering run begins is given up, so that the run's
// read does not pay for it, and made again once the run is over.
class SpareSchedule : public QObject {
    Q_OBJECT

public:
    SpareSchedule(engine::PageReader &reader, PageSwap &pages, QObject *parent = nullptr);

    // A gathering run begins.
    void gatheringBegan();

private:
    void makeSpareIfQuiet();

    engine::PageReader &m_reader;
    PageSwap &m_pages;
    QTimer m_soon;
};

} // namespace anchortrawler::browser
