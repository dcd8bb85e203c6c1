#include "shell/desktop/ApplicationTitle.h"
#include "shell/desktop/MessageBoxes.h"
#include "support/QtTestMain.h"

#include <QTest>
#include <vector>

using namespace anchortrawler::shell;

// The message boxes as the program asks for them: the text shown, the icon, the buttons and the
// caption, which is the program's title.
class tst_MessageBoxes : public QObject {
    Q_OBJECT

private slots:
    void errorBoxText_data();
    void errorBoxText();
    void plainMessage();
};

void tst_MessageBoxes::errorBoxText_data() {
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("shown");

    QTest::newRow("full stop added") << "Stream write error"
                                     << "Stream write error.";
    QTest::newRow("already ends with one") << "Cannot create file \"/x/links.txt\". Permission denied."
                                           << "Cannot create file \"/x/links.txt\". Permission denied.";
    QTest::newRow("ellipsis kept") << "Wait..."
                                   << "Wait...";
    QTest::newRow("other end mark") << "Failed!"
                                    << "Failed!.";
    QTest::newRow("empty") << ""
                           << ".";
}

void tst_MessageBoxes::errorBoxText() {
    QFETCH(QString, error);
    QFETCH(QString, shown);

    std::vector<MessageBoxRequest> boxes;
    setMessageBoxInterceptor([&boxes](const MessageBoxRequest &request) { boxes.push_back(request); });
    showErrorBox(nullptr, error);
    setMessageBoxInterceptor({});

    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(boxes[0].text, shown);
    QCOMPARE(boxes[0].icon, QMessageBox::Critical);
    QCOMPARE(boxes[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(boxes[0].caption, QStringLiteral("tst_messageboxes"));
}

void tst_MessageBoxes::plainMessage() {
    std::vector<MessageBoxRequest> boxes;
    setMessageBoxInterceptor([&boxes](const MessageBoxRequest &request) { boxes.push_back(request); });
    showMessage(nullptr, QStringLiteral("Загрузите страницу сначала!"));
    setMessageBoxInterceptor({});

    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(boxes[0].text, QStringLiteral("Загрузите страницу сначала!"));
    QCOMPARE(boxes[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(boxes[0].caption, applicationTitle());
}

ANCHORTRAWLER_QTEST_MAIN(tst_MessageBoxes)
#include "tst_MessageBoxes.moc"
