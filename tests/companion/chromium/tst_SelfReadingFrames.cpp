/*
 * Checks which frames of a page have to read their own content because the frame above cannot
 * reach into them. Each row writes a frame tree as short text, which a small recursive parser
 * turns into the nested JSON objects that the tested function takes. The ids it returns are
 * compared as a list, so their order counts too.
 */
#include "companion/chromium/SelfReadingFrames.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace anchortrawler::companion::chromium;

namespace {

// A frame tree as Page.getFrameTree gives it, written as `id=origin` with children in brackets:
// "top=http://a.test[f1=http://a.test,f2=http://b.test[f3=http://b.test]]".
QJsonObject frameTree(const QString &text, int &at) {
    const int end = [&] {
        int i = at;
        while (i < text.size() && text[i] != u'[' && text[i] != u',' && text[i] != u']')
            ++i;
        return i;
    }();
    const QStringList idAndOrigin = text.mid(at, end - at).split(u'=');
    at = end;
    const QJsonObject frame{{QStringLiteral("id"), idAndOrigin.value(0)},
                            {QStringLiteral("securityOrigin"), idAndOrigin.value(1)}};
    QJsonObject node{{QStringLiteral("frame"), frame}};
    if (at < text.size() && text[at] == u'[') {
        QJsonArray children;
        do {
            // Steps over the opening bracket the first time and over a comma after that. In
            // "top=x[f1=y,f2=z]" the first child ends on the comma, which starts another round,
            // and the second on the closing bracket, which ends the loop.
            ++at;
            children.append(frameTree(text, at));
        } while (at < text.size() && text[at] == u',');
        ++at; // the closing bracket
        node.insert(QStringLiteral("childFrames"), children);
    }
    return node;
}

QJsonObject frameTree(const QString &text) {
    int at = 0;
    return frameTree(text, at);
}

} // namespace

class tst_SelfReadingFrames : public QObject {
    Q_OBJECT

private slots:
    void framesThatReadThemselves_data();
    void framesThatReadThemselves();
};

void tst_SelfReadingFrames::framesThatReadThemselves_data() {
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QString>("expected"); // the frames' ids, in the tree's order
    const auto row = [](const char *name, const char *tree, const char *expected) {
        QTest::newRow(name) << QString::fromLatin1(tree) << QString::fromLatin1(expected);
    };
    row("the local root alone", "top=http://a.test", "top");
    row("a frame of the same origin is read by the one above", "top=http://a.test[f1=http://a.test]", "top");
    row("another port is another origin", "top=http://a.test[f1=http://a.test:8080]", "top f1");
    // f2 shares its origin with its parent f1 and is left to it. f3 has the origin of the top
    // frame but sits in f1, whose origin differs, so it reads itself.
    row("the origin compared is the parent's, not the top's",
        "top=http://a.test[f1=http://b.test[f2=http://b.test,f3=http://a.test]]", "top f1 f3");
    // A sandboxed frame or a data: document has an opaque origin that no frame above may enter.
    row("opaque origins read themselves, even below an opaque one", "top=http://a.test[f1=null[f2=null],f3=]",
        "top f1 f2 f3");
    row("a session rooted in a frame of its own", "oop=http://b.test[f1=http://b.test,f2=http://c.test]",
        "oop f2");
    row("a frame without an id is left out", "top=http://a.test[=http://b.test]", "top");
}

void tst_SelfReadingFrames::framesThatReadThemselves() {
    QFETCH(QString, tree);
    QFETCH(QString, expected);
    QCOMPARE(framesThatMayReadThemselves(frameTree(tree)), expected.split(u' '));
}

QTEST_APPLESS_MAIN(tst_SelfReadingFrames)
#include "tst_SelfReadingFrames.moc"
