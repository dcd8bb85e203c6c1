#pragma once

#include <QLabel>
#include <QString>

namespace anchortrawler::shell {

// A label showing VersionText followed by the running program file's version; a click puts the
// whole text on the clipboard and says so in a short tooltip under the label.
class TEsVersionLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString VersionText READ VersionText WRITE setVersionText)

public:
    explicit TEsVersionLabel(QWidget *parent = nullptr);

    QString VersionText() const { return m_versionText; }
    // Composes the shown text once; it is not refreshed afterwards.
    void setVersionText(const QString &versionText);

    static QString copiedNotice();

private:
    void copyToClipboard();

    QString m_versionText;
};

} // namespace anchortrawler::shell
