#include "FakeEngineEnd.h"
#include "companion/chromium/DevToolsClient.h"

#include <QJsonDocument>
#include <QPointer>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using anchortrawler::companion::chromium::DevToolsClient;
using anchortrawler::companion::chromium::DevToolsReply;
using anchortrawler::devtoolstests::FakeEngineEnd;

namespace {

QByteArray message(const QJsonObject &object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\0';
}

QByteArray eventMessage(const QString &session, const QString &method, const QJsonObject &params = {}) {
    QJsonObject object{{u"method"_s, method}, {u"params"_s, params}};
    if (!session.isEmpty())
        object.insert(u"sessionId"_s, session);
    return message(object);
}

QByteArray replyMessage(int id) {
    return message({{u"id"_s, id}, {u"result"_s, QJsonObject{}}});
}

} // namespace

// The client over a transport whose other end the test plays: what one session's end does to the
// commands of that session and of the others.
class tst_DevToolsClient : public QObject {
    Q_OBJECT

private slots:
    void sessionEndFailsItsCommands_data();
    void sessionEndFailsItsCommands();
    void handlerThatDeletesTheClient();
};

void tst_DevToolsClient::sessionEndFailsItsCommands_data() {
    QTest::addColumn<QByteArrayList>("engineSays");
    QTest::addColumn<QStringList>("heard");
    // Sent before: 1 on the page, 2 on its frame, 3 on the page, 4 to the browser.
    QTest::newRow("the page's renderer crashes")
        << QByteArrayList{eventMessage(u"page"_s, u"Inspector.targetCrashed"_s), replyMessage(4),
                          replyMessage(1), replyMessage(2)}
        << QStringList{u"page: Inspector.targetCrashed"_s, u"1: the page's renderer ended"_s,
                       u"3: the page's renderer ended"_s, u"4: ok"_s, u"2: ok"_s};
    QTest::newRow("the frame's renderer crashes")
        << QByteArrayList{eventMessage(u"frame"_s, u"Inspector.targetCrashed"_s), replyMessage(1),
                          replyMessage(2), eventMessage(u"frame"_s, u"Page.loadEventFired"_s)}
        << QStringList{u"frame: Inspector.targetCrashed"_s, u"2: the page's renderer ended"_s, u"1: ok"_s,
                       u"frame: Page.loadEventFired"_s};
    QTest::newRow("the frame detaches")
        << QByteArrayList{eventMessage(u"page"_s, u"Target.detachedFromTarget"_s,
                                       {{u"sessionId"_s, u"frame"_s}}),
                          eventMessage(u"frame"_s, u"Page.loadEventFired"_s), replyMessage(2),
                          replyMessage(1)}
        << QStringList{u"page: Target.detachedFromTarget"_s, u"2: its target was detached"_s, u"1: ok"_s};
    QTest::newRow("the page detaches from the browser")
        << QByteArrayList{eventMessage({}, u"Target.detachedFromTarget"_s, {{u"sessionId"_s, u"page"_s}}),
                          eventMessage(u"page"_s, u"Page.loadEventFired"_s), replyMessage(3), replyMessage(2)}
        << QStringList{u"browser: Target.detachedFromTarget"_s, u"1: its target was detached"_s,
                       u"3: its target was detached"_s, u"2: ok"_s};
    QTest::newRow("another session's end")
        << QByteArrayList{eventMessage({}, u"Target.detachedFromTarget"_s, {{u"sessionId"_s, u"other"_s}}),
                          eventMessage(u"other"_s, u"Inspector.targetCrashed"_s), replyMessage(1),
                          replyMessage(2)}
        << QStringList{u"browser: Target.detachedFromTarget"_s, u"1: ok"_s, u"2: ok"_s};
}

void tst_DevToolsClient::sessionEndFailsItsCommands() {
    QFETCH(QByteArrayList, engineSays);
    QFETCH(QStringList, heard);
    FakeEngineEnd engine;
    DevToolsClient client(std::move(engine.transport));
    QStringList log;
    for (const QString &session : {u"page"_s, u"frame"_s, QString()})
        client.setEventHandler(session, [&log, session](const QString &method, const QJsonObject &) {
            log << (session.isEmpty() ? u"browser"_s : session) + u": "_s + method;
        });
    auto logReply = [&log](int id) {
        return [&log, id](const DevToolsReply &answer) {
            log << QString::number(id) + u": "_s + (answer.ok() ? u"ok"_s : answer.error);
        };
    };
    client.send(u"Runtime.evaluate"_s, {}, u"page"_s, logReply(1));
    client.send(u"Runtime.evaluate"_s, {}, u"frame"_s, logReply(2));
    client.send(u"DOM.describeNode"_s, {}, u"page"_s, logReply(3));
    client.send(u"Target.getTargets"_s, {}, logReply(4));
    for (const QByteArray &bytes : engineSays)
        engine.write(bytes);
    QTRY_COMPARE(log.size(), heard.size());
    // Nothing more comes: no reply twice, no event to a session that went.
    QTest::qWait(100);
    QCOMPARE(log, heard);
}

// A page may end the engine from its handler of the crash; the commands still waiting then go with
// the client, unanswered.
void tst_DevToolsClient::handlerThatDeletesTheClient() {
    FakeEngineEnd engine;
    auto *client = new DevToolsClient(std::move(engine.transport));
    QPointer<DevToolsClient> alive(client);
    int answered = 0;
    client->setEventHandler(u"page"_s, [client](const QString &, const QJsonObject &) { delete client; });
    client->send(u"Runtime.evaluate"_s, {}, u"page"_s, [&answered](const DevToolsReply &) { ++answered; });
    engine.write(eventMessage(u"page"_s, u"Inspector.targetCrashed"_s));
    QTRY_VERIFY(!alive);
    QTest::qWait(50);
    QCOMPARE(answered, 0);
}

QTEST_GUILESS_MAIN(tst_DevToolsClient)
#include "tst_DevToolsClient.moc"
