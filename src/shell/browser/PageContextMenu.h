#pragma once

class QMenu;
class QWebEngineView;

namespace anchortrawler::browser {

// The page's context menu, in place of the engine's standard one: only what works in a window that
// keeps one page, saves nothing and opens no other window. On a link: open it here, copy its
// address; on an image: copy its address; on a selection: copy; in a text field: the editing
// commands; elsewhere on the page: back, forward, reload. Saving, new windows or tabs, the page's
// source and the inspector are never offered.
//
// The entries are the page's own actions, so their texts come from the engine's translation and
// their state from the page (back without history is greyed). Built from the view's last request;
// the menu deletes itself once closed.
QMenu *createPageContextMenu(QWebEngineView &view);

} // namespace anchortrawler::browser
