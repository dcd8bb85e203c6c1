#include "companion/crawl/RobotsRules.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace anchortrawler::companion::crawl;

namespace {

const QString kToken = u"anchortrawler-dump"_s;

const QString kForEveryone = uR"(# a comment line
User-agent: *
Disallow: /private/
Allow: /private/open/
Disallow: /*.cgi$
Disallow: /search?*q=
Disallow: /caf%c3%a9/
Disallow: /%7Euser/

Sitemap: http://example.org/sitemap.xml
)"_s;

const QString kNamed = uR"(User-agent: otherbot
Disallow: /

User-agent: *
Disallow: /everyone/

user-agent: AnchorTrawler-Dump
user-agent: somebot
disallow: /named/   # trailing comment
allow: /named/yes
disallow:

User-agent: anchortrawler-dump
Disallow: /second-group/
)"_s;

} // namespace

class tst_RobotsRules : public QObject {
    Q_OBJECT

private slots:
    void paths_data();
    void paths();
    void sitemapsAreListed();
    void fileThatCouldNotBeHad();
};

void tst_RobotsRules::paths_data() {
    QTest::addColumn<QString>("robots");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("allowed");
    auto row = [](const char *name, const QString &robots, const QString &path, bool allowed) {
        QTest::newRow(name) << robots << path << allowed;
    };
    row("no rule", kForEveryone, u"/public/page"_s, true);
    row("disallowed folder", kForEveryone, u"/private/x.html"_s, false);
    row("the folder without its slash", kForEveryone, u"/private"_s, true);
    row("longer allow wins", kForEveryone, u"/private/open/a"_s, true);
    row("anchored end: matches", kForEveryone, u"/bin/run.cgi"_s, false);
    row("anchored end: longer", kForEveryone, u"/bin/run.cgi?x=1"_s, true);
    row("wildcard in query", kForEveryone, u"/search?lang=en&q=x"_s, false);
    row("wildcard: no match", kForEveryone, u"/search?lang=en"_s, true);
    row("percent-encoded pattern", kForEveryone, u"/caf%C3%A9/menu"_s, false);
    row("unreserved escape in pattern", kForEveryone, u"/~user/home"_s, false);
    row("robots.txt itself", u"User-agent: *\nDisallow: /\n"_s, u"/robots.txt"_s, true);
    row("empty file", QString(), u"/anything"_s, true);
    row("named group, any case", kNamed, u"/named/x"_s, false);
    row("named group: its allow", kNamed, u"/named/yes/1"_s, true);
    row("named group: * no longer applies", kNamed, u"/everyone/x"_s, true);
    row("named groups combine", kNamed, u"/second-group/x"_s, false);
    row("other bot's group ignored", kNamed, u"/anything"_s, true);
    row("rules before any group ignored", u"Disallow: /\nUser-agent: *\nDisallow: /x\n"_s, u"/y"_s, true);
    row("tie: allow wins", u"User-agent: *\nDisallow: /page\nAllow: /page\n"_s, u"/page"_s, true);
    row("CR LF lines", u"User-agent: *\r\nDisallow: /a/\r\n"_s, u"/a/b"_s, false);
    row("everything", u"User-agent: *\nDisallow: /\n"_s, u"/"_s, false);
}

void tst_RobotsRules::paths() {
    QFETCH(QString, robots);
    QFETCH(QString, path);
    QFETCH(bool, allowed);
    QCOMPARE(RobotsRules::parse(robots, kToken).allows(path), allowed);
}

void tst_RobotsRules::sitemapsAreListed() {
    QCOMPARE(RobotsRules::parse(kForEveryone, kToken).sitemaps(),
             QStringList{u"http://example.org/sitemap.xml"_s});
}

void tst_RobotsRules::fileThatCouldNotBeHad() {
    QVERIFY(RobotsRules::allowAll().allows(u"/private/"_s));
    QVERIFY(!RobotsRules::disallowAll().allows(u"/"_s));
    QVERIFY(RobotsRules::disallowAll().allows(u"/robots.txt"_s));
}

QTEST_GUILESS_MAIN(tst_RobotsRules)
#include "tst_RobotsRules.moc"
