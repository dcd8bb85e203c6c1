#include "DumpChild.h"
#include "profile/ProfileClaim.h"
#include "support/LoggingProxy.h"
#include "support/QtTestMain.h"
#include "support/TestHttpServer.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;
using namespace anchortrawler;
using dumptests::onEngine;
using dumptests::runDump;
using testsupport::LoggingProxy;
using testsupport::TestHttpServer;

namespace {

// What no line on stderr may hold: the cookies' values and the headers' given here.
const QStringList kSecrets{u"cookie-secret"_s, u"header-secret"_s, u"proxy-secret"_s};

QString secretOn(const QStringList &lines) {
    const QString text = lines.join(u'\n');
    for (const QString &secret : kSecrets) {
        if (text.contains(secret))
            return secret;
    }
    return {};
}

QString closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QString::number(port);
}

// The heads of the requests for `path` (its query left aside) from the `since`th on.
QList<QByteArray> headsFor(const QList<QByteArray> &all, const QString &path, qsizetype since = 0) {
    QList<QByteArray> heads;
    for (const QByteArray &head : all.mid(since)) {
        const QByteArray target = head.left(head.indexOf("\r\n")).split(' ').value(1);
        if (target.split('?').first() == path.toLatin1())
            heads << head;
    }
    return heads;
}

bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

class tst_DumpAsUser : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void headersOnEveryRequest_data();
    void headersOnEveryRequest();
    void defaultIdentity_data();
    void defaultIdentity();
    void cookiesFromAFile_data();
    void cookiesFromAFile();
    void cookieJarHoldsWhatThePagesSet_data();
    void cookieJarHoldsWhatThePagesSet();
    void everyRequestThroughTheProxy_data();
    void everyRequestThroughTheProxy();
    void refusingProxyFailsEachPage_data();
    void refusingProxyFailsEachPage();
    void environmentProxyAndItsOverride_data();
    void environmentProxyAndItsOverride();
    void crawlThroughTheProxyWithItsJar_data();
    void crawlThroughTheProxyWithItsJar();
    void windowProfileOnBothEngines_data();
    void windowProfileOnBothEngines();
    void misuse_data();
    void misuse();

private:
    QString url(const QString &path, const QString &host = u"127.0.0.1"_s) const {
        return m_server.url(path, host).toString();
    }
    // The environment of a run that no proxy of this machine's reaches.
    static QStringList withoutProxies() {
        return {u"http_proxy"_s, u"https_proxy"_s, u"HTTP_PROXY"_s, u"HTTPS_PROXY"_s,
                u"no_proxy"_s,   u"NO_PROXY"_s,    u"all_proxy"_s,  u"ALL_PROXY"_s};
    }

    TestHttpServer m_server;
    std::unique_ptr<QTemporaryDir> m_folder;
};

void tst_DumpAsUser::initTestCase() {
    QVERIFY(m_server.listen());
    // A page with a frame of another site (a renderer of its own on chromium), a script, a fetch its
    // script makes, and an image: each request is recorded.
    m_server.setHtmlRoute(u"/reader.html"_s,
                          "<!DOCTYPE html><html><body><a href=\"/first\">first</a>"
                          "<iframe src=\"" +
                              url(u"/reader-frame.html"_s, u"localhost"_s).toUtf8() +
                              "\"></iframe>"
                              "<img src=\"/reader-image.png\"><script src=\"/reader.js\"></script>"
                              "</body></html>");
    m_server.setHtmlRoute(u"/reader-frame.html"_s,
                          "<!DOCTYPE html><html><body><a href=\"/in-frame\">in frame</a></body></html>");
    TestHttpServer::Response script;
    script.contentType = "text/javascript";
    script.body = "fetch('/reader-fetch.txt');";
    m_server.setRoute(u"/reader.js"_s, script);
    TestHttpServer::Response text;
    text.contentType = "text/plain";
    text.body = "fetched";
    m_server.setRoute(u"/reader-fetch.txt"_s, text);
    // Says what the page's scripts see of their reader in its one link.
    m_server.setHtmlRoute(
        u"/agent.html"_s,
        "<!DOCTYPE html><a id=\"a\" href=\"/x\">x</a><script>document.getElementById('a').href = "
        "'/?' + encodeURIComponent([JSON.stringify(navigator.userAgentData ? "
        "navigator.userAgentData.brands : null), navigator.userAgent, navigator.languages, "
        "''].join('|'));</script>");
    m_server.setHtmlRoute(u"/cookies/page.html"_s, "<!DOCTYPE html><a href=\"/x\">x</a>");
    m_server.setHtmlRoute(u"/other/page.html"_s, "<!DOCTYPE html><a href=\"/x\">x</a>");
    // Sets a cookie in its answer and one by script, and replaces one that a file gave.
    TestHttpServer::Response setter;
    setter.body = "<!DOCTYPE html><a href=\"/x\">x</a><script>document.cookie = 'scripted=by-script; "
                  "max-age=3600; path=/';</script>";
    setter.headers = {{"Set-Cookie", "answered=by-answer; Path=/; HttpOnly"},
                      {"Set-Cookie", "replaced=new-value; Path=/"}};
    m_server.setRoute(u"/sets-cookies.html"_s, setter);
}

void tst_DumpAsUser::init() {
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
}

void tst_DumpAsUser::headersOnEveryRequest_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("agent");
    for (const QString &engine : dumptests::dumpEngines()) {
        QTest::addRow("%s: -H and --user-agent", qPrintable(engine))
            << engine << QStringList{u"-H"_s,
                                     u"X-Reader: header-secret"_s,
                                     u"--request-header"_s,
                                     u"X-Second:two"_s,
                                     u"--user-agent"_s,
                                     u"ReaderAgent/1.0 (test)"_s}
            << QByteArray("ReaderAgent/1.0 (test)");
        QTest::addRow("%s: a User-Agent header wins", qPrintable(engine))
            << engine
            << QStringList{u"-H"_s, u"User-Agent: FromHeader/2"_s, u"--user-agent"_s, u"FromOption/1"_s,
                           u"-H"_s, u"X-Reader: header-secret"_s,  u"-H"_s,           u"X-Second: two"_s}
            << QByteArray("FromHeader/2");
    }
}

void tst_DumpAsUser::headersOnEveryRequest() {
    QFETCH(QString, engine);
    QFETCH(QStringList, options);
    QFETCH(QByteArray, agent);
    const qsizetype since = m_server.requestHeads().size();
    const auto result =
        runDump(onEngine(engine, options + QStringList{u"--settle"_s, u"300"_s, url(u"/reader.html"_s)}));
    QVERIFY2(result.exitCode == 0, qPrintable(result.description));
    QCOMPARE(result.outputLines, QStringList{url(u"/first"_s)});
    for (const QString &path : {u"/reader.html"_s, u"/reader-frame.html"_s, u"/reader-image.png"_s,
                                u"/reader.js"_s, u"/reader-fetch.txt"_s}) {
        const QList<QByteArray> heads = headsFor(m_server.requestHeads(), path, since);
        QVERIFY2(!heads.isEmpty(), qPrintable(path));
        for (const QByteArray &head : heads) {
            QCOMPARE(TestHttpServer::headerValue(head, "X-Reader"), QByteArray("header-secret"));
            QCOMPARE(TestHttpServer::headerValue(head, "X-Second"), QByteArray("two"));
            QCOMPARE(TestHttpServer::headerValue(head, "User-Agent"), agent);
        }
    }
    QCOMPARE(secretOn(result.errorLines), QString());
}

void tst_DumpAsUser::defaultIdentity_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QByteArray>("languages");
    for (const QString &engine : dumptests::dumpEngines()) {
        QTest::addRow("%s: ru_RU", qPrintable(engine))
            << engine << u"ru_RU.UTF-8"_s << QByteArray("ru-RU,ru;q=0.9");
        QTest::addRow("%s: de_AT", qPrintable(engine))
            << engine << u"de_AT.UTF-8"_s << QByteArray("de-AT,de;q=0.9");
        QTest::addRow("%s: C", qPrintable(engine)) << engine << u"C.UTF-8"_s << QByteArray("en-US,en;q=0.9");
    }
}

void tst_DumpAsUser::defaultIdentity() {
    QFETCH(QString, engine);
    QFETCH(QString, locale);
    QFETCH(QByteArray, languages);
    const QString page = u"/reader-frame.html"_s;
    const qsizetype since = m_server.requestHeads().size();
    dumptests::DumpChild::Setup setup;
    setup.arguments = onEngine(engine, {url(page)});
    setup.environment = {u"LANG="_s + locale};
    setup.unsetEnvironment = {u"LC_ALL"_s, u"LC_MESSAGES"_s, u"LANGUAGE"_s};
    const auto result = runDump(setup);
    QVERIFY2(result.exitCode == 0, qPrintable(result.description));
    const QList<QByteArray> heads = headsFor(m_server.requestHeads(), page, since);
    QCOMPARE(heads.size(), 1);
    const QByteArray agent = TestHttpServer::headerValue(heads.last(), "User-Agent");
    QVERIFY2(agent.startsWith("Mozilla/5.0 ") && agent.contains(" Chrome/") && !agent.contains("Headless"),
             agent.constData());
    QCOMPARE(TestHttpServer::headerValue(heads.last(), "Accept-Language"), languages);

    // What the page's scripts see says the same: no headless brand, the locale's languages.
    setup.arguments = onEngine(engine, {url(u"/agent.html"_s)});
    const auto seen = runDump(setup);
    QVERIFY2(seen.exitCode == 0, qPrintable(seen.description));
    QCOMPARE(seen.outputLines.size(), 1);
    const QStringList said = QUrl::fromPercentEncoding(seen.outputLines.first().toUtf8()).split(u'|');
    QCOMPARE(said.size(), 4);
    QCOMPARE(said[1].toUtf8(), agent);
    QCOMPARE(said[2].toUtf8() + ";q=0.9", languages.left(languages.indexOf(";q=0.9") + 6));
    QVERIFY2(!said[0].contains(u"Headless"_s), qPrintable(said[0]));
    if (engine == u"chromium"_s)
        QVERIFY2(said[0].contains(u"\"brand\":\"Chromium\""_s), qPrintable(said[0]));
}

void tst_DumpAsUser::cookiesFromAFile_data() {
    QTest::addColumn<QString>("engine");
    for (const QString &engine : dumptests::dumpEngines())
        QTest::newRow(qPrintable(engine)) << engine;
}

void tst_DumpAsUser::cookiesFromAFile() {
    QFETCH(QString, engine);
    // Through the proxy, so that the page's host is not the loopback interface's, where an engine
    // sends secure cookies over plain HTTP too.
    LoggingProxy proxy;
    QVERIFY(proxy.listen());
    const qint64 later = QDateTime::currentSecsSinceEpoch() + 3600;
    const QByteArray file = "# Netscape HTTP Cookie File\n"
                            "site.example.invalid\tFALSE\t/\tFALSE\t0\tsession\tcookie-secret-1\n"
                            "#HttpOnly_site.example.invalid\tFALSE\t/cookies\tFALSE\t" +
                            QByteArray::number(later) +
                            "\tlasting\tcookie-secret-2\n"
                            ".example.invalid\tTRUE\t/\tFALSE\t0\tdomain-wide\tcookie-secret-3\n"
                            "site.example.invalid\tFALSE\t/other\tFALSE\t0\tother-path\tcookie-secret-4\n"
                            "site.example.invalid\tFALSE\t/\tTRUE\t0\tsecure-only\tcookie-secret-5\n"
                            "site.example.invalid\tFALSE\t/\tFALSE\t1000\texpired\tcookie-secret-6\n"
                            "other.example.invalid\tFALSE\t/\tFALSE\t0\telsewhere\tcookie-secret-7\n";
    const QString path = m_folder->filePath(u"cookies.txt"_s);
    QVERIFY(writeFile(path, file));
    dumptests::DumpChild::Setup setup;
    // A Cookie header given so goes to the page's host over the file's cookie of its name.
    setup.arguments =
        onEngine(engine, {u"--proxy"_s, u"http://127.0.0.1:%1"_s.arg(proxy.port()), u"--cookies"_s, path,
                          u"-H"_s, u"Cookie: given=cookie-secret-8; session=from-header"_s,
                          u"http://site.example.invalid/cookies/page.html"_s});
    setup.unsetEnvironment = withoutProxies();
    const auto result = runDump(setup);
    QVERIFY2(result.exitCode == 0, qPrintable(result.description));
    const QList<QByteArray> heads = proxy.requestHeads();
    QVERIFY(!heads.isEmpty());
    QVERIFY2(heads.first().startsWith("GET http://site.example.invalid/cookies/page.html "),
             heads.first().constData());
    QList<QByteArray> sent = TestHttpServer::headerValue(heads.first(), "Cookie").split(';');
    for (QByteArray &pair : sent)
        pair = pair.trimmed();
    std::sort(sent.begin(), sent.end());
    QCOMPARE(sent, (QList<QByteArray>{"domain-wide=cookie-secret-3", "given=cookie-secret-8",
                                      "lasting=cookie-secret-2", "session=from-header"}));
    QCOMPARE(secretOn(result.errorLines), QString());
}

void tst_DumpAsUser::cookieJarHoldsWhatThePagesSet_data() {
    QTest::addColumn<QString>("engine");
    for (const QString &engine : dumptests::dumpEngines())
        QTest::newRow(qPrintable(engine)) << engine;
}

void tst_DumpAsUser::cookieJarHoldsWhatThePagesSet() {
    QFETCH(QString, engine);
    const QString given = m_folder->filePath(u"given.txt"_s);
    QVERIFY(writeFile(given, "127.0.0.1\tFALSE\t/\tFALSE\t0\treplaced\tcookie-secret-old\n"
                             "127.0.0.1\tFALSE\t/\tFALSE\t0\tkept\tcookie-secret-kept\n"));
    const QString jar = m_folder->filePath(u"jar.txt"_s);
    // Whatever the jar held before is replaced whole.
    QVERIFY(writeFile(jar, "stale\tTRUE\t/\tFALSE\t0\tstale\tstale\n"));
    QVERIFY(QFile::setPermissions(jar,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    const auto result = runDump(onEngine(engine, {u"--cookies"_s, given, u"--cookie-jar"_s, jar,
                                                  u"--settle"_s, u"200"_s, url(u"/sets-cookies.html"_s)}));
    QVERIFY2(result.exitCode == 0, qPrintable(result.description));
    QCOMPARE(QFileInfo(jar).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile file(jar);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.takeFirst(), u"# Netscape HTTP Cookie File"_s);
    lines.sort();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The script's cookie lasts an hour: its expiry is whatever second the engine counted from.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], u"#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t0\tanswered\tby-answer"_s);
    QCOMPARE(lines[1], u"127.0.0.1\tFALSE\t/\tFALSE\t0\tkept\tcookie-secret-kept"_s);
    QCOMPARE(lines[2], u"127.0.0.1\tFALSE\t/\tFALSE\t0\treplaced\tnew-value"_s);
    const QStringList scripted = lines[3].split(u'\t');
    QCOMPARE(scripted.size(), 7);
    QCOMPARE(scripted.mid(5), (QStringList{u"scripted"_s, u"by-script"_s}));
    QVERIFY2(qAbs(scripted[4].toLongLong() - (now + 3600)) < 120, qPrintable(lines[3]));
    QCOMPARE(secretOn(result.errorLines), QString());
}

void tst_DumpAsUser::everyRequestThroughTheProxy_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("scheme");
    for (const QString &engine : dumptests::dumpEngines()) {
        QTest::addRow("%s: http", qPrintable(engine)) << engine << u"http"_s;
        QTest::addRow("%s: socks5", qPrintable(engine)) << engine << u"socks5"_s;
        QTest::addRow("%s: socks5h", qPrintable(engine)) << engine << u"socks5h"_s;
    }
}

void tst_DumpAsUser::everyRequestThroughTheProxy() {
    QFETCH(QString, engine);
    QFETCH(QString, scheme);
    LoggingProxy proxy;
    QVERIFY(proxy.listen());
    const int served = m_server.requestLog().size();
    dumptests::DumpChild::Setup setup;
    // A name that no resolver knows, and the test's own server on the loopback interface.
    const QString unknown = u"http://unknown.example.invalid/page.html"_s;
    setup.arguments = onEngine(engine, {u"--proxy"_s, u"%1://127.0.0.1:%2"_s.arg(scheme).arg(proxy.port()),
                                        u"--settle"_s, u"200"_s, unknown, url(u"/reader.html"_s)});
    setup.unsetEnvironment = withoutProxies();
    const auto result = runDump(setup);
    QVERIFY2(result.exitCode == 0, qPrintable(result.description));
    QCOMPARE(result.outputLines, (QStringList{u"http://unknown.example.invalid/through-the-proxy"_s,
                                              url(u"/through-the-proxy"_s)}));
    QCOMPARE(m_server.requestLog().size(), served);
    const QStringList log = proxy.log();
    if (scheme == u"http"_s) {
        QVERIFY2(log.contains(u"http GET http://unknown.example.invalid/page.html"_s),
                 qPrintable(log.join(u'\n')));
        QVERIFY2(log.contains(u"http GET http://unknown.example.invalid/proxied-image.png"_s),
                 qPrintable(log.join(u'\n')));
        QVERIFY2(log.contains(u"http GET %1"_s.arg(url(u"/reader.html"_s))), qPrintable(log.join(u'\n')));
    } else {
        // The proxy is given the name: nothing was resolved on this side.
        QVERIFY2(log.contains(u"socks5 unknown.example.invalid:80"_s), qPrintable(log.join(u'\n')));
        QVERIFY2(log.contains(u"socks5 GET /proxied-image.png"_s), qPrintable(log.join(u'\n')));
    }
}

void tst_DumpAsUser::refusingProxyFailsEachPage_data() {
    QTest::addColumn<QString>("engine");
    for (const QString &engine : dumptests::dumpEngines())
        QTest::newRow(qPrintable(engine)) << engine;
}

void tst_DumpAsUser::refusingProxyFailsEachPage() {
    QFETCH(QString, engine);
    const int served = m_server.requestLog().size();
    dumptests::DumpChild::Setup setup;
    const QStringList pages{url(u"/reader-frame.html"_s), u"http://unknown.example.invalid/"_s};
    setup.arguments =
        onEngine(engine, QStringList{u"--proxy"_s, u"http://127.0.0.1:"_s + closedPort()} + pages);
    setup.unsetEnvironment = withoutProxies();
    const auto result = runDump(setup);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.output, QByteArray());
    QCOMPARE(result.errorLines.size(), 2);
    for (int i = 0; i < 2; ++i)
        QCOMPARE(result.errorLines[i],
                 u"anchortrawler-dump: %1: the proxy refused the connection"_s.arg(pages[i]));
    QCOMPARE(m_server.requestLog().size(), served);
}

void tst_DumpAsUser::environmentProxyAndItsOverride_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<bool>("override");
    for (const QString &engine : dumptests::dumpEngines()) {
        QTest::addRow("%s: http_proxy", qPrintable(engine)) << engine << false;
        QTest::addRow("%s: --proxy over http_proxy", qPrintable(engine)) << engine << true;
    }
}

void tst_DumpAsUser::environmentProxyAndItsOverride() {
    QFETCH(QString, engine);
    QFETCH(bool, override);
    LoggingProxy proxy;
    QVERIFY(proxy.listen());
    const QString proxyAddress = u"http://127.0.0.1:%1"_s.arg(proxy.port());
    dumptests::DumpChild::Setup setup;
    setup.unsetEnvironment = withoutProxies();
    setup.environment = {u"http_proxy="_s +
                         (override ? u"http://127.0.0.1:"_s + closedPort() : proxyAddress)};
    setup.arguments = onEngine(engine, {u"http://unknown.example.invalid/env.html"_s});
    if (override)
        setup.arguments = QStringList{u"--proxy"_s, proxyAddress} + setup.arguments;
    const auto result = runDump(setup);
    QVERIFY2(result.exitCode == 0, qPrintable(result.description));
    QCOMPARE(result.outputLines, QStringList{u"http://unknown.example.invalid/through-the-proxy"_s});
    QVERIFY2(proxy.log().contains(u"http GET http://unknown.example.invalid/env.html"_s),
             qPrintable(proxy.log().join(u'\n')));
}

void tst_DumpAsUser::crawlThroughTheProxyWithItsJar_data() {
    QTest::addColumn<QString>("engine");
    for (const QString &engine : dumptests::dumpEngines())
        QTest::newRow(qPrintable(engine)) << engine;
}

// A crawl's own requests (robots.txt) go through the proxy like the pages'; its pages' cookies reach
// the jar.
void tst_DumpAsUser::crawlThroughTheProxyWithItsJar() {
    QFETCH(QString, engine);
    LoggingProxy proxy;
    QVERIFY(proxy.listen());
    const QString jar = m_folder->filePath(u"jar.txt"_s);
    const QString cookies = m_folder->filePath(u"cookies.txt"_s);
    QVERIFY(writeFile(cookies, "site.example.invalid\tFALSE\t/\tFALSE\t0\tgiven\tcookie-secret\n"));
    dumptests::DumpChild::Setup setup;
    setup.arguments = onEngine(engine, {u"--crawl"_s, u"--depth"_s, u"1"_s, u"--proxy"_s,
                                        u"http://127.0.0.1:%1"_s.arg(proxy.port()), u"--cookies"_s, cookies,
                                        u"--cookie-jar"_s, jar, u"http://site.example.invalid/"_s});
    setup.unsetEnvironment = withoutProxies();
    const auto result = runDump(setup);
    QVERIFY2(result.exitCode == 0, qPrintable(result.description));
    const QStringList log = proxy.log();
    for (const QString &request :
         {u"http GET http://site.example.invalid/robots.txt"_s, u"http GET http://site.example.invalid/"_s,
          u"http GET http://site.example.invalid/through-the-proxy"_s})
        QVERIFY2(log.contains(request), qPrintable(log.join(u'\n')));
    QFile file(jar);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(
        QString::fromUtf8(file.readAll()),
        u"# Netscape HTTP Cookie File\nsite.example.invalid\tFALSE\t/\tFALSE\t0\tgiven\tcookie-secret\n"_s);
    QCOMPARE(secretOn(result.errorLines), QString());
}

void tst_DumpAsUser::windowProfileOnBothEngines_data() {
    QTest::addColumn<QString>("engine");
    for (const QString &engine : dumptests::dumpEngines())
        QTest::newRow(qPrintable(engine)) << engine;
}

// A login made on the window's profile with the window's engine is the reader's on either engine;
// a cookie that a page sets in a run on the headless shell stays out of the profile.
void tst_DumpAsUser::windowProfileOnBothEngines() {
    QFETCH(QString, engine);
    TestHttpServer::Response login;
    login.body = "<!DOCTYPE html><a href=\"/in\">in</a>";
    login.headers = {{"Set-Cookie", "windowlogin=cookie-secret-window; Max-Age=3600; Path=/; HttpOnly"}};
    m_server.setRoute(u"/login.html"_s, login);
    TestHttpServer::Response check;
    check.body = "<!DOCTYPE html><a href=\"/checked\">checked</a>";
    check.headers = {{"Set-Cookie", "companion=cookie-secret-run; Max-Age=3600; Path=/"}};
    m_server.setRoute(u"/profile-check.html"_s, check);
    const auto loggedIn = runDump(onEngine(u"qt"_s, {u"--profile"_s, url(u"/login.html"_s)}));
    QVERIFY2(loggedIn.exitCode == 0, qPrintable(loggedIn.description));

    const qsizetype since = m_server.requestHeads().size();
    const auto read = runDump(onEngine(engine, {u"--profile"_s, url(u"/profile-check.html"_s)}));
    QVERIFY2(read.exitCode == 0, qPrintable(read.description));
    QCOMPARE(read.outputLines, QStringList{url(u"/checked"_s)});
    const QList<QByteArray> heads = headsFor(m_server.requestHeads(), u"/profile-check.html"_s, since);
    QCOMPARE(heads.size(), 1);
    QVERIFY2(
        TestHttpServer::headerValue(heads.first(), "Cookie").contains("windowlogin=cookie-secret-window"),
        heads.first().constData());
    QCOMPARE(secretOn(read.errorLines), QString());

    if (engine == u"chromium"_s) {
        const qsizetype later = m_server.requestHeads().size();
        QVERIFY(runDump(onEngine(u"qt"_s, {u"--profile"_s, url(u"/login.html"_s)})).exitCode == 0);
        const QList<QByteArray> after = headsFor(m_server.requestHeads(), u"/login.html"_s, later);
        QCOMPARE(after.size(), 1);
        QCOMPARE(TestHttpServer::headerValue(after.first(), "Cookie"),
                 QByteArray("windowlogin=cookie-secret-window"));
    }
    {
        // While a window holds the profile, neither engine reads it.
        profile::ProfileClaim window(profile::ProfilePlace::forUser());
        QVERIFY(window.isClaimed());
        const auto refused = runDump(onEngine(engine, {u"--profile"_s, url(u"/profile-check.html"_s)}));
        QCOMPARE(refused.exitCode, 2);
        QCOMPARE(refused.output, QByteArray());
        QCOMPARE(
            refused.errorLines,
            QStringList{u"anchortrawler-dump: the persistent profile is in use by a running window; close it "
                        u"or run without --profile"_s});
    }
}

void tst_DumpAsUser::misuse_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("cookieFile");
    QTest::addColumn<QString>("error");
    const QByteArray good = "127.0.0.1\tFALSE\t/\tFALSE\t0\tok\tcookie-secret\n";
    QTest::newRow("request header as an address")
        << QStringList{u"--header"_s, u"User-Agent: header-secret"_s, u"http://127.0.0.1/"_s} << QByteArray()
        << u"anchortrawler-dump: address number 1 is not an address: it is a request header (User-Agent: "
           u"...); -H "
           u"'Name: value' sends a request header, --header starts each page's lines with the run header line"_s;
    QTest::newRow("malformed cookie line")
        << QStringList{u"--cookies"_s, u"@FILE@"_s, u"http://127.0.0.1/"_s}
        << (good + "# a comment\n127.0.0.1 FALSE / FALSE 0 spaces cookie-secret\n")
        << u"anchortrawler-dump: @FILE@:3: not a cookie: a cookie line has 7 fields separated by tabs, this "
           u"one "
           u"has 1"_s;
    QTest::newRow("cookie file missing")
        << QStringList{u"--cookies"_s, u"@FILE@.missing"_s, u"http://127.0.0.1/"_s} << good
        << u"anchortrawler-dump: --cookies: @FILE@.missing: No such file or directory"_s;
    QTest::newRow("header without value")
        << QStringList{u"-H"_s, u"novalue"_s, u"http://127.0.0.1/"_s} << QByteArray()
        << u"anchortrawler-dump: -H takes a request header as 'Name: value'; -H "
           u"number 1 is not one"_s;
    QTest::newRow("header with a line break")
        << QStringList{u"-H"_s, u"X-A: 1"_s, u"-H"_s, u"X-B: header-secret\r\nX-C: 2"_s,
                       u"http://127.0.0.1/"_s}
        << QByteArray()
        << u"anchortrawler-dump: -H takes a request header as 'Name: value'; -H number 2 is not one"_s;
    QTest::newRow("user agent of two lines")
        << QStringList{u"--user-agent"_s, u"a\nb"_s, u"http://127.0.0.1/"_s} << QByteArray()
        << u"anchortrawler-dump: --user-agent takes a text of one line"_s;
    QTest::newRow("proxy of another scheme")
        << QStringList{u"--proxy"_s, u"ftp://127.0.0.1:21"_s, u"http://127.0.0.1/"_s} << QByteArray()
        << u"anchortrawler-dump: --proxy takes an http://, https:// or socks5:// address, not ftp://"_s;
    QTest::newRow("proxy with a password")
        << QStringList{u"--proxy"_s, u"http://user:proxy-secret@127.0.0.1:3128"_s, u"http://127.0.0.1/"_s}
        << QByteArray()
        << u"anchortrawler-dump: --proxy takes no user name or password in its address: the engines would "
           u"not "
           u"send them"_s;
    QTest::newRow("proxy without a host")
        << QStringList{u"--proxy"_s, u"http://:3128"_s, u"http://127.0.0.1/"_s} << QByteArray()
        << u"anchortrawler-dump: --proxy takes an address such as http://HOST:PORT "
           u"or socks5://HOST:PORT"_s;
}

void tst_DumpAsUser::misuse() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, cookieFile);
    QFETCH(QString, error);
    const QString file = m_folder->filePath(u"cookies.txt"_s);
    QVERIFY(writeFile(file, cookieFile));
    arguments.replaceInStrings(u"@FILE@"_s, file);
    error.replace(u"@FILE@"_s, file);
    const auto result = runDump(arguments);
    QCOMPARE(result.exitCode, 2);
    QCOMPARE(result.output, QByteArray());
    QCOMPARE(result.errorLines.size(), 2);
    QCOMPARE(result.errorLines[0], error);
    QCOMPARE(secretOn(result.errorLines), QString());
}

ANCHORTRAWLER_QTEST_MAIN(tst_DumpAsUser)
#include "tst_DumpAsUser.moc"
