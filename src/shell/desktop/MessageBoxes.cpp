#include "shell/desktop/MessageBoxes.h"

#include "shell/desktop/ApplicationTitle.h"

#include <utility>

namespace anchortrawler::shell {

namespace {

std::function<void(const MessageBoxRequest &)> &interceptor() {
    static std::function<void(const MessageBoxRequest &)> current;
    return current;
}

} // namespace

void showMessageBox(QWidget *parent, const MessageBoxRequest &request) {
    if (interceptor()) {
        interceptor()(request);
        return;
    }
    QMessageBox box(request.icon, request.caption, request.text, request.buttons, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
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
