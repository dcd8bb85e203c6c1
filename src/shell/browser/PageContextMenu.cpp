#include "shell/browser/PageContextMenu.h"

#include <QMenu>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineView>
#include <initializer_list>

namespace anchortrawler::browser {

namespace {

using Action = QWebEnginePage::WebAction;

// Adds one group of the page's actions, after a separator when the menu holds some already.
void addGroup(QMenu &menu, QWebEngineView &view, std::initializer_list<Action> actions) {
    if (!menu.isEmpty())
        menu.addSeparator();
    for (const Action action : actions)
        menu.addAction(view.pageAction(action));
}

} // namespace

QMenu *createPageContextMenu(QWebEngineView &view) {
    auto *menu = new QMenu(&view);
    menu->setAttribute(Qt::WA_DeleteOnClose, true);
    const QWebEngineContextMenuRequest *request = view.lastContextMenuRequest();
    if (!request)
        return menu;

    const bool onLink = request->linkUrl().isValid();
    const bool onImage =
        request->mediaType() == QWebEngineContextMenuRequest::MediaTypeImage && request->mediaUrl().isValid();
    if (onLink)
        addGroup(*menu, view, {Action::OpenLinkInThisWindow, Action::CopyLinkToClipboard});
    if (onImage)
        addGroup(*menu, view, {Action::CopyImageUrlToClipboard});
    if (request->isContentEditable()) {
        addGroup(*menu, view, {Action::Undo, Action::Redo});
        addGroup(*menu, view, {Action::Cut, Action::Copy, Action::Paste});
        addGroup(*menu, view, {Action::SelectAll});
    } else if (!request->selectedText().isEmpty()) {
        addGroup(*menu, view, {Action::Copy});
    }
    if (menu->isEmpty())
        addGroup(*menu, view, {Action::Back, Action::Forward, Action::Reload});
    return menu;
}

} // namespace anchortrawler::browser
