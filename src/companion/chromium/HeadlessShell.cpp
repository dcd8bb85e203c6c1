#include "companion/chromium/HeadlessShell.h"

#include <QFileInfo>
#include <QtGlobal>

namespace anchortrawler::companion::chromium {

QString headlessShellPath() {
    const QString chosen = qEnvironmentVariable("ANCHORTRAWLER_HEADLESS_SHELL");
    return chosen.isEmpty() ? QStringLiteral("/usr/lib/chromium/chromium-headless-shell") : chosen;
}

bool headlessShellInstalled() {
    const QFileInfo shell(headlessShellPath());
    return shell.isFile() && shell.isExecutable();
}

QStringList headlessShellArguments(const QString &userDataFolder, bool withoutSandbox) {
    // A pipe and never a port: no other local process can reach the engine. Everything the shell
    // would do on its own behalf (updates, sync, field trials, a first-run page, sounds, the GPU
    // process) is switched off: a run touches only the pages it was given.
    QStringList arguments{
        QStringLiteral("--headless"),
        kHeadlessShellFraming == PipeTransport::Framing::CborEnvelopes
            ? QStringLiteral("--remote-debugging-pipe=cbor")
            : QStringLiteral("--remote-debugging-pipe"),
        QStringLiteral("--user-data-dir=") + userDataFolder,
        QStringLiteral("--no-first-run"),
        QStringLiteral("--no-default-browser-check"),
        QStringLiteral("--disable-background-networking"),
        QStringLiteral("--disable-component-update"),
        QStringLiteral("--disable-sync"),
        QStringLiteral("--disable-default-apps"),
        QStringLiteral("--disable-extensions"),
        QStringLiteral("--disable-gpu"),
        QStringLiteral("--disable-field-trial-config"),
        QStringLiteral("--disable-breakpad"),
        QStringLiteral("--metrics-recording-only"),
        QStringLiteral("--mute-audio"),
        QStringLiteral("--password-store=basic"),
        QStringLiteral("--use-mock-keychain"),
        // Pages that are never shown still get a foreground renderer's priority and timers.
        QStringLiteral("--disable-renderer-backgrounding"),
        QStringLiteral("--disable-background-timer-throttling"),
        QStringLiteral("--disable-backgrounding-occluded-windows"),
        // A page is never scrolled unless asked, and a document out of rendering gives a lazy frame
        // no box to come into view with: frames load wherever they stand, as on the Qt engine.
        QStringLiteral("--blink-settings=lazyLoadEnabled=false"),
        // The navigation predictor measures every link of a document for the browser's guesses at
        // the next navigation, as it parses and again once the document has loaded: on a page of
        // many links, more than the read itself. No page here is navigated from.
        QStringLiteral("--disable-features=NavigationPredictor"),
        // No page opens another (window.open, a target=_blank navigation): the headless shell
        // refuses the new page before it makes any request.
        QStringLiteral("--block-new-web-contents"),
    };
    if (withoutSandbox)
        arguments << QStringLiteral("--no-sandbox");
    // No address: the shell then opens no page of its own, whose renderer no run would use.
    return arguments;
}

} // namespace anchortrawler::companion::chromium
