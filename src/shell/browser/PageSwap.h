#pragma once

#include <QObject>
#include <QUrl>
#include <functional>

namespace anchortrawler::engine {
class PageReader;
class SilentWebPage;
} // namespace anchortrawler::engine

namespace anchortrawler::browser {

class HeldPageView;

// The browser's pages and their roles: the shown page, which the reader reads; the page arriving to
// take its place; and the spare made ahead for the next address. An address typed after a page that
// has held a document loads in a page with a renderer of its own, outside the shown view: the old
// document, left in the renderer beside the new one, would slow its styling down some twofold and
// keep its memory. The shown page stays on screen and answers reads until the arriving one commits,
// and a navigation that commits nothing leaves it where it is. The spare's renderer is started before
// it is needed (SpareSchedule says when) and holds only the empty document every page begins with,
// so the next address does not wait for a renderer to start. A read in progress keeps its page: a
// page that commits meanwhile takes over once the reader is free.
class PageSwap : public QObject {
    Q_OBJECT

public:
    // Makes a page with the browser's settings.
    using PageFactory = std::function<engine::SilentWebPage *()>;

    // The arriving page and the spare wait in `arrivalView`, a view never shown and placed as the
    // shown view is: a page in no view would lay its document out at 0 x 0 first, then again at
    // the view's size once it takes over.
    PageSwap(engine::PageReader &reader, HeldPageView &arrivalView, PageFactory makePage,
             QObject *parent = nullptr);
    // Deletes the arriving page and the spare; the shown page is the owner's.
    ~PageSwap() override;

    PageSwap(const PageSwap &) = delete;
    PageSwap &operator=(const PageSwap &) = delete;

    // A fresh page whose signals the swap watches whatever role it takes.
    engine::SilentWebPage *makePage();

    engine::SilentWebPage *shownPage() const;
    // The page the reader reads from now on (one made by makePage()).
    void setShownPage(engine::SilentWebPage *page);
    engine::SilentWebPage *arrivingPage() const;
    engine::SilentWebPage *sparePage() const;

    // Loads `target` beside the shown page, in the spare when there is one. An earlier arriving page
    // is dropped.
    void loadArriving(const QUrl &target);
    void discardArriving();

    // Once the reader is free: an arriving page that has committed meanwhile takes over.
    void takeCommittedArriving();
    // Makes a spare, unless there is one, a page is arriving or the shown page holds no document.
    void prepareSpare();
    // The spare's renderer has started and answered.
    bool isSpareStarted() const;
    // Gives up a spare whose renderer is still starting.
    void dropStartingSpare();

signals:
    // The arriving page `fresh` takes the shown page's place and is shownPage() already. The owner
    // puts it into the shown view and hands it to the reader, deleting the page it replaces.
    void takingOver(engine::SilentWebPage *fresh);
    // A document of the shown page has been parsed; after takingOver, once for each document the
    // arriving page reported before it took over.
    void shownDocumentReported();
    // A load of the shown page has finished.
    void shownPageLoaded();

private:
    void takeArriving();
    // The arriving page, no longer arriving (null when none), for the caller to delete.
    engine::SilentWebPage *dropArrivingRole();

    engine::PageReader &m_reader;
    HeldPageView &m_arrivalView;
    PageFactory m_makePage;
    engine::SilentWebPage *m_shown = nullptr;
    engine::SilentWebPage *m_arriving = nullptr;
    // The arriving page has committed, and the documents it has reported, while a read kept it from
    // taking over.
    bool m_arrivingCommitted = false;
    int m_arrivingReports = 0;
    engine::SilentWebPage *m_spare = nullptr;
    bool m_spareStarted = false;
};

} // namespace anchortrawler::browser
