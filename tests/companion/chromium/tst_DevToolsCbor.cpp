/*
 * Checks the codec between JSON objects and the CBOR messages spoken with the browser engine.
 * Exact bytes pin down the encoder, recorded or handwritten hex pins down the decoder, and a round
 * trip ties the two together. Bytes that are no complete message must decode to an empty optional.
 * The length function is tested apart, since a stream reader needs it before a whole message has
 * arrived. Most tests are a pair: a _data function fills a table and the test of the same name
 * runs once per row.
 */
#include "companion/chromium/DevToolsCbor.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace anchortrawler::companion::chromium;

namespace {

// Text that does not parse, or holds no object, gives an empty object instead of an error, so a
// typo in a row's JSON shows up as a comparison with {}.
QJsonObject json(const char *text) {
    return QJsonDocument::fromJson(text).object();
}

} // namespace

class tst_DevToolsCbor : public QObject {
    Q_OBJECT

private slots:
    void commandAsTheEngineTakesIt();
    void engineRepliesDecode_data();
    void engineRepliesDecode();
    void roundTrip_data();
    void roundTrip();
    void notAMessage_data();
    void notAMessage();
    void messageLength_data();
    void messageLength();
};

// The bytes the headless shell 156 answered (its protocol version and product) for this command.
void tst_DevToolsCbor::commandAsTheEngineTakesIt() {
    const QByteArray command =
        encodeCborMessage(json(R"({"id":1,"method":"Browser.getVersion","params":{}})"));
    // The outer length 0x30 is 48, the bytes that follow the seven-byte head. The empty params
    // object still gets an envelope of its own, of length 2 for bf ff. The order id, method,
    // params is stable because QJsonObject keeps its keys sorted.
    QCOMPARE(command.toHex(),
             QByteArray("d8185a00000030bf62696401666d6574686f647242726f777365722e67657456657273"
                        "696f6e66706172616d73d8185a00000002bfffff"));
}

void tst_DevToolsCbor::engineRepliesDecode_data() {
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<QJsonObject>("expected");
    // Recorded from the shell: an error reply, whose error object sits in an envelope of its own.
    QTest::newRow("error reply")
        << QByteArray("d8185a00000050bf62696401656572726f72d8185a0000003dbf64636f6465397f576"
                      "76d65737361676578294d657373616765206d61792068617665206f626a656374"
                      "2027706172616d73272070726f7065727479ffff")
        << json(R"({"id":1,"error":{"code":-32600,
                                             "message":"Message may have object 'params' property"}})");
    // A text with letters outside ASCII comes as UTF-16 in a byte string.
    QTest::newRow("text in UTF-16") << QByteArray("d8185a0000000fbf61764afc00ac20780000d800dcff")
                                    << QJsonObject{{u"v"_s, QString::fromUtf16(u"\u00fc\u20acx\U00010000")}};
    // The three data bytes are 01 02 ff, so the first ff belongs to the binary value and the
    // second one ends the map. A decoder that looked for ff as an end mark inside strings would
    // fail here.
    QTest::newRow("binary as base64")
        << QByteArray("d8185a00000009bf6162d6430102ffff") << QJsonObject{{u"b"_s, u"AQL/"_s}};
    // CBOR stores a negative integer as -1 minus the number that follows: 39 03e7 holds 999 and so
    // gives -1000.
    QTest::newRow("numbers, lists, true, false, null")
        << QByteArray("d8185a0000001cbf616e3903e7616c9f1a0001e240fb3ff8000000000000f5f4f6ffff")
        << QJsonObject{{u"n"_s, -1000}, {u"l"_s, QJsonArray{123456, 1.5, true, false, QJsonValue::Null}}};
    QTest::newRow("definite lengths")
        << QByteArray("d8185a00000006a16161820102") << QJsonObject{{u"a"_s, QJsonArray{1, 2}}};
}

void tst_DevToolsCbor::engineRepliesDecode() {
    QFETCH(QByteArray, hex);
    QFETCH(QJsonObject, expected);
    const std::optional<QJsonObject> decoded = decodeCborMessage(QByteArray::fromHex(hex));
    // QVERIFY leaves the test on failure, so the dereference below is not reached with an empty
    // optional.
    QVERIFY(decoded);
    QCOMPARE(*decoded, expected);
}

void tst_DevToolsCbor::roundTrip_data() {
    QTest::addColumn<QJsonObject>("message");
    QTest::newRow("empty") << QJsonObject{};
    QTest::newRow("command") << json(R"({"id":7,"method":"Runtime.evaluate","sessionId":"AB12",
                                         "params":{"expression":"'x'.length","contextId":3,
                                                   "returnByValue":true}})");
    QTest::newRow("nested and every kind")
        << json(R"({"a":{"b":{"c":[1,-1,2147483647,-2147483648,4294967296,0.25,-1e300,"",null,true,false,
                                   {"d":[]}]}}})");
    // The 70000 letters need a length above 65535, which no longer fits CBOR's two-byte length
    // form.
    QTest::newRow("texts") << QJsonObject{{u"ascii"_s, u"http://example.test/p1?q=1"_s},
                                          {u"other"_s, u"ссылка \u20ac \U0001F600 \"quoted\" \\ \n"_s},
                                          {u"long"_s, QString(70000, u'y')}};
}

void tst_DevToolsCbor::roundTrip() {
    QFETCH(QJsonObject, message);
    const std::optional<QJsonObject> decoded = decodeCborMessage(encodeCborMessage(message));
    QVERIFY(decoded);
    QCOMPARE(*decoded, message);
}

// Most rows break one rule and keep the rest well formed, so their lengths have to stay right when
// a row is edited. "envelope longer than its value" announces 3 bytes, but the map bf ff ends
// after 2.
void tst_DevToolsCbor::notAMessage_data() {
    QTest::addColumn<QByteArray>("hex");
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("cut short") << QByteArray("d8185a00000009bf616101");
    QTest::newRow("a byte after it") << QByteArray("d8185a00000002bfff00");
    QTest::newRow("envelope longer than its value") << QByteArray("d8185a00000003bfff00");
    QTest::newRow("a list, not an object") << QByteArray("d8185a000000029fff");
    QTest::newRow("a key that is no text") << QByteArray("d8185a00000004bf0101ff");
    QTest::newRow("odd UTF-16") << QByteArray("d8185a00000008bf617643414141ff");
    QTest::newRow("unknown simple value") << QByteArray("d8185a00000005bf6161e0ff");
    QTest::newRow("nested too deep") << QByteArray("9f").repeated(1100) + QByteArray("ff").repeated(1100);
}

void tst_DevToolsCbor::notAMessage() {
    QFETCH(QByteArray, hex);
    QVERIFY(!decodeCborMessage(QByteArray::fromHex(hex)));
}

// The result is head plus body: 0x0102 is 258, so with the seven bytes of the head the message
// takes 265. Zero means that more bytes are needed to tell, and -1 that the bytes cannot start a
// message. The last row is refused after three bytes, before a full head is there.
void tst_DevToolsCbor::messageLength_data() {
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<qint64>("length");
    QTest::newRow("no byte yet") << QByteArray() << qint64(0);
    QTest::newRow("part of the head") << QByteArray("d8185a0000") << qint64(0);
    QTest::newRow("whole head") << QByteArray("d8185a00000102") << qint64(7 + 258);
    QTest::newRow("head and more") << QByteArray("d8185a00000002bfff") << qint64(9);
    QTest::newRow("JSON instead") << QByteArray("7b7d00") << qint64(-1);
    QTest::newRow("wrong length form") << QByteArray("d8185b") << qint64(-1);
}

void tst_DevToolsCbor::messageLength() {
    QFETCH(QByteArray, hex);
    QFETCH(qint64, length);
    const QByteArray bytes = QByteArray::fromHex(hex);
    QCOMPARE(cborMessageLength(bytes.constData(), bytes.size()), length);
}

QTEST_APPLESS_MAIN(tst_DevToolsCbor)
#include "tst_DevToolsCbor.moc"
