#pragma once

#include <QLineEdit>
#include <QString>

namespace anchortrawler::shell {

// An edit field whose cue text (TextHint) shows only while the field is empty and has no focus;
// Qt's own placeholder stays visible while focused, so the placeholder is set and cleared with the
// focus.
class CueLineEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(QString TextHint READ TextHint WRITE setTextHint)

public:
    explicit CueLineEdit(QWidget *parent = nullptr);

    QString TextHint() const { return m_textHint; }
    void setTextHint(const QString &textHint);

    // Whether the cue text is what the field shows now.
    bool isCueShown() const;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void updateCue();

    QString m_textHint;
};

} // namespace anchortrawler::shell
