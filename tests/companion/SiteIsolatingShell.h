#pragma once

#include <QString>
#include <QTemporaryDir>

namespace anchortrawler::dumptests {

// The headless shell as the companion starts it, but with every site in a renderer process of its
// own (the shell's default keeps a page's frames of other sites in the page's process): a script
// that calls the real shell with --site-per-process, for the companion to start instead.
class SiteIsolatingShell {
public:
    SiteIsolatingShell();

    bool isValid() const { return m_valid; }
    // The NAME=value the companion is run with to start this shell.
    QString environment() const;

private:
    QTemporaryDir m_folder;
    QString m_path;
    bool m_valid = false;
};

} // namespace anchortrawler::dumptests
