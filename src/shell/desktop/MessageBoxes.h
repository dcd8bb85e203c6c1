#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

class QWidget;

namespace anchortrawler::shell {

// Every message box of the program goes through here, so that tests can answer them without a
// modal loop (see setMessageBoxInterceptor).
struct MessageBoxRequest {
    QMessageBox::Icon icon;
    QString caption; // always the application title
    QString text;
    QMessageBox::StandardButtons buttons;
};

// The standard error box for an error that left an event handler: error icon, one OK button, the
// application title as caption, the text with a full stop added unless it ends with one.
void showErrorBox(QWidget *parent, const QString &errorText);

// A modal box with an OK button and the application title: "Загрузите страницу сначала!".
void showMessage(QWidget *parent, const QString &text);

// Shows `request` modally, or hands it to the interceptor when one is set.
void showMessageBox(QWidget *parent, const MessageBoxRequest &request);

// For the end the desktop asks for, when nobody will answer a box: answers every open box of the
// program with its default button and closes any other modal widget (a box of the engine's), so
// that the handlers underneath return; from then on a box asked for is answered at once, neither
// shown nor handed to the interceptor, until resumeMessageBoxes().
void endMessageBoxes();
void resumeMessageBoxes();

// Tests set an interceptor that records the boxes instead of showing them; an empty function
// restores the real boxes.
void setMessageBoxInterceptor(std::function<void(const MessageBoxRequest &)> interceptor);

} // namespace anchortrawler::shell
