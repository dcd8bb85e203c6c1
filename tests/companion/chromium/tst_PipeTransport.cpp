#include "FakeEngineEnd.h"
#include "companion/chromium/PipeTransport.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using anchortrawler::companion::chromium::PipeTransport;

namespace {

using FakeEngine = anchortrawler::devtoolstests::FakeEngineEnd;

QByteArrayList messagesOf(const QSignalSpy &spy) {
    QByteArrayList messages;
    for (const QList<QVariant> &arguments : spy)
        messages << arguments.at(0).toByteArray();
    return messages;
}

// A message of the protocol's binary form: the envelope's head, then `body`.
QByteArray envelope(const QByteArray &body) {
    QByteArray message = QByteArray::fromHex("d8185a");
    for (int shift = 24; shift >= 0; shift -= 8)
        message.append(static_cast<char>((body.size() >> shift) & 0xff));
    return message + body;
}

} // namespace

class tst_PipeTransport : public QObject {
    Q_OBJECT

private slots:
    void framesWhateverThePipeGivesAtOnce_data();
    void framesWhateverThePipeGivesAtOnce();
    void messageLargerThanOneRead();
    void closedPipeEndsWithAReason();
    void overlongMessageEndsTheTransport();
    void sendNeverWaitsForTheReader();
    void envelopeFramingRefusesOtherBytes_data();
    void envelopeFramingRefusesOtherBytes();
    void envelopesGoOutAsTheyAre();
};

void tst_PipeTransport::framesWhateverThePipeGivesAtOnce_data() {
    QTest::addColumn<PipeTransport::Framing>("framing");
    QTest::addColumn<QByteArrayList>("writes");
    QTest::addColumn<QByteArrayList>("messages");
    const auto nul = PipeTransport::Framing::NulTerminated;
    QTest::newRow("one message") << nul << QByteArrayList{QByteArray("{\"id\":1}\0", 9)}
                                 << QByteArrayList{"{\"id\":1}"};
    QTest::newRow("two in one write") << nul << QByteArrayList{QByteArray("{\"a\":1}\0{\"b\":2}\0", 16)}
                                      << QByteArrayList{"{\"a\":1}", "{\"b\":2}"};
    QTest::newRow("one in three writes")
        << nul << QByteArrayList{"{\"a\"", ":1", QByteArray("}\0", 2)} << QByteArrayList{"{\"a\":1}"};
    QTest::newRow("a tail waits for its NUL")
        << nul << QByteArrayList{QByteArray("{}\0{\"par", 8)} << QByteArrayList{"{}"};
    QTest::newRow("empty message kept")
        << nul << QByteArrayList{QByteArray("\0{}\0", 4)} << QByteArrayList{"", "{}"};

    const auto cbor = PipeTransport::Framing::CborEnvelopes;
    const QByteArray a = envelope(QByteArray::fromHex("bf616101ff"));
    const QByteArray b = envelope(QByteArray::fromHex("bf6162f500ff"));
    const QByteArray empty = envelope({});
    QTest::newRow("envelope: one message") << cbor << QByteArrayList{a} << QByteArrayList{a};
    QTest::newRow("envelope: two in one write") << cbor << QByteArrayList{a + b} << QByteArrayList{a, b};
    QTest::newRow("envelope: head split")
        << cbor << QByteArrayList{a.left(2), a.mid(2, 3), a.mid(5)} << QByteArrayList{a};
    QTest::newRow("envelope: body split")
        << cbor << QByteArrayList{a.left(9), a.mid(9) + b.left(4), b.mid(4)} << QByteArrayList{a, b};
    QTest::newRow("envelope: a tail waits for its length")
        << cbor << QByteArrayList{a + b.left(b.size() - 1)} << QByteArrayList{a};
    QTest::newRow("envelope: empty body") << cbor << QByteArrayList{empty + a} << QByteArrayList{empty, a};
    // A NUL inside is only a byte of the message.
    const QByteArray withNul = envelope(QByteArray(3, '\0'));
    QTest::newRow("envelope: NUL inside") << cbor << QByteArrayList{withNul} << QByteArrayList{withNul};
}

void tst_PipeTransport::framesWhateverThePipeGivesAtOnce() {
    QFETCH(PipeTransport::Framing, framing);
    QFETCH(QByteArrayList, writes);
    QFETCH(QByteArrayList, messages);
    FakeEngine engine(framing);
    QSignalSpy received(engine.transport.get(), &PipeTransport::messageReceived);
    for (const QByteArray &bytes : writes) {
        engine.write(bytes);
        QTest::qWait(20);
    }
    QTRY_COMPARE(received.size(), messages.size());
    QTest::qWait(50);
    QCOMPARE(messagesOf(received), messages);
    QVERIFY(engine.transport->isOpen());
}

void tst_PipeTransport::messageLargerThanOneRead() {
    FakeEngine engine;
    QSignalSpy received(engine.transport.get(), &PipeTransport::messageReceived);
    const QByteArray big(5 * 1024 * 1024 + 17, 'x');
    // Written from another process: the pipe holds far less than the message.
    const pid_t writer = ::fork();
    if (writer == 0) {
        const QByteArray framed = big + QByteArray(1, '\0') + "{}" + QByteArray(1, '\0');
        qsizetype at = 0;
        while (at < framed.size()) {
            const ssize_t put =
                ::write(engine.toTransport, framed.constData() + at, static_cast<size_t>(framed.size() - at));
            if (put <= 0)
                ::_exit(1);
            at += put;
        }
        ::_exit(0);
    }
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 2, 20000);
    QCOMPARE(received.at(0).at(0).toByteArray(), big);
    QCOMPARE(received.at(1).at(0).toByteArray(), QByteArray("{}"));
    ::waitpid(writer, nullptr, 0);
}

void tst_PipeTransport::closedPipeEndsWithAReason() {
    FakeEngine engine;
    QSignalSpy received(engine.transport.get(), &PipeTransport::messageReceived);
    QSignalSpy closed(engine.transport.get(), &PipeTransport::closed);
    engine.write(QByteArray("{}\0{\"cut", 8));
    engine.closeWrite();
    QTRY_COMPARE(closed.size(), 1);
    QCOMPARE(received.size(), 1);
    QVERIFY2(closed.at(0).at(0).toString().contains(u"closed"), qPrintable(closed.at(0).at(0).toString()));
    QVERIFY(!engine.transport->isOpen());
    // Sending on a closed transport is a no-op, and no second close is reported.
    engine.transport->send("{}");
    QTest::qWait(50);
    QCOMPARE(closed.size(), 1);
}

void tst_PipeTransport::overlongMessageEndsTheTransport() {
    FakeEngine engine;
    QSignalSpy closed(engine.transport.get(), &PipeTransport::closed);
    const pid_t writer = ::fork();
    if (writer == 0) {
        const QByteArray chunk(1 << 20, 'y');
        for (qsizetype written = 0; written <= PipeTransport::kMaxMessageBytes + chunk.size();
             written += chunk.size()) {
            if (::write(engine.toTransport, chunk.constData(), static_cast<size_t>(chunk.size())) <= 0)
                ::_exit(0);
        }
        ::_exit(0);
    }
    QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 60000);
    QVERIFY2(closed.at(0).at(0).toString().contains(u"MB"), qPrintable(closed.at(0).at(0).toString()));
    engine.closeWrite();
    ::close(engine.fromTransport);
    engine.fromTransport = -1;
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
}

void tst_PipeTransport::sendNeverWaitsForTheReader() {
    FakeEngine engine;
    // Far more than a pipe holds, with nobody reading yet.
    const QByteArray message(8 * 1024 * 1024, 'z');
    QElapsedTimer clock;
    clock.start();
    engine.transport->send(message);
    engine.transport->send("{\"last\":true}");
    QVERIFY(clock.elapsed() < 5000);
    QVERIFY(engine.transport->pendingBytes() > 0);
    // The rest goes out as the reader drains the pipe, while the event loop runs.
    QByteArray arrived;
    const qsizetype expected = message.size() + 1 + 14;
    QElapsedTimer wait;
    wait.start();
    char buffer[65536];
    ::fcntl(engine.fromTransport, F_SETFL, O_NONBLOCK);
    while (arrived.size() < expected && wait.elapsed() < 20000) {
        QCoreApplication::processEvents();
        const ssize_t got = ::read(engine.fromTransport, buffer, sizeof buffer);
        if (got > 0)
            arrived.append(buffer, got);
    }
    QCOMPARE(arrived.size(), expected);
    QCOMPARE(arrived.left(message.size()), message);
    QCOMPARE(arrived.mid(message.size()), QByteArray("\0{\"last\":true}\0", 15));
    QCOMPARE(engine.transport->pendingBytes(), 0);
}

void tst_PipeTransport::envelopeFramingRefusesOtherBytes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QTest::newRow("JSON") << QByteArray("{\"id\":1}", 8) + QByteArray(1, '\0') << u"not in an envelope"_s;
    QTest::newRow("after a message") << envelope("x") + QByteArray::fromHex("d81800")
                                     << u"not in an envelope"_s;
    // Said from the head alone: nothing of it is read first.
    QTest::newRow("length past the cap") << QByteArray::fromHex("d8185a7fffffff") << u"MB"_s;
}

void tst_PipeTransport::envelopeFramingRefusesOtherBytes() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    FakeEngine engine(PipeTransport::Framing::CborEnvelopes);
    QSignalSpy closed(engine.transport.get(), &PipeTransport::closed);
    engine.write(bytes);
    QTRY_COMPARE(closed.size(), 1);
    QVERIFY2(closed.at(0).at(0).toString().contains(reason), qPrintable(closed.at(0).at(0).toString()));
    QVERIFY(!engine.transport->isOpen());
}

void tst_PipeTransport::envelopesGoOutAsTheyAre() {
    FakeEngine engine(PipeTransport::Framing::CborEnvelopes);
    const QByteArray a = envelope(QByteArray::fromHex("bf616101ff"));
    const QByteArray b = envelope(QByteArray("\0", 1));
    engine.transport->send(a);
    engine.transport->send(b);
    QCOMPARE(engine.readAll(a.size() + b.size()), a + b);
}

QTEST_GUILESS_MAIN(tst_PipeTransport)
#include "tst_PipeTransport.moc"
