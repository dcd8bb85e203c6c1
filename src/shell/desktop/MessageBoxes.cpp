#include "shell/desktop/MessageBoxes.h"

#include "shell/desktop/ApplicationTitle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <utility>

namespace anchortrawler::shell {

namespace {

std::function<void(const MessageBoxRequest &)> &interceptor() {
    static std::function<void(const MessageBoxRequest &)> current;
    return current;
}

QList<QPointer<QMessageBox>> &openBoxes() {
    static QList<QPointer<QMessageBox>> boxes;
    return boxes;
}

bool &boxesEnded() {
    static bool ended = false;
    return ended;
}

void answerWithDefaultButton(QMessageBox &box) {
    QAbstractButton *answer = box.defaultButton();
    if (!answer && !box.buttons().isEmpty())
        answer = box.buttons().first();
    if (answer)
        answer->click();
    else
        box.reject();
}

} // namespace

void showMessageBox(QWidget *parent, const MessageBoxRequest &request) {
    if (boxesEnded())
        return;
    if (interceptor()) {
        interceptor()(request);
        return;
    }
    QMessageBox box(request.icon, request.caption, request.text, request.buttons, parent);
    box.setTextFormat(Qt::PlainText);
    openBoxes().append(&box);
    box.exec();
    openBoxes().removeAll(&box);
}

void endMessageBoxes() {
    boxesEnded() = true;
    const QList<QPointer<QMessageBox>> boxes = openBoxes();
    for (const QPointer<QMessageBox> &box : boxes) {
        if (box && box->isVisible())
            answerWithDefaultButton(*box);
    }
    // Whatever else is modal. A widget that refuses to close is left after one try, so this ends.
    QList<QWidget *> tried;
    while (QWidget *modal = QApplication::activeModalWidget()) {
        if (tried.contains(modal))
            break;
        tried.append(modal);
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
    }
}

void resumeMessageBoxes() {
    boxesEnded() = false;
}

void showErrorBox(QWidget *parent, const QString &errorText) {
    QString text = errorText;
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    showMessageBox(parent, {QMessageBox::Critical, applicationTitle(), text, QMessageBox::Ok});
}

void showMessage(QWidget *parent, const QString &text) {
    showMessageBox(parent, {QMessageBox::NoIcon, applicationTitle(), text, QMessageBox::Ok});
}

void setMessageBoxInterceptor(std::function<void(const MessageBoxRequest &)> newInterceptor) {
    interceptor() = std::move(newInterceptor);
}

} // namespace anchortrawler::shell
