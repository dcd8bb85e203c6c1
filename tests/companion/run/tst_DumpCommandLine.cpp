#include "companion/run/DumpCommandLine.h"
#include "support/QtTestMain.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace anchortrawler;
using companion::commandLineOptions;
using companion::optionSynopsis;

namespace {

// The arguments of one line of a manual page's macro, quotes taken off.
QStringList macroArguments(const QString &line) {
    QStringList arguments;
    QString current;
    bool quoted = false;
    bool inArgument = false;
    for (const QChar c : line) {
        if (c == u'"') {
            quoted = !quoted;
            inArgument = true;
        } else if (c == u' ' && !quoted) {
            if (inArgument)
                arguments << current;
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument)
        arguments << current;
    return arguments;
}

// A tag line of the manual page as the reader sees it: ".BR \-j ", " \-\-jobs " \fIN\fR"" gives
// "-j, --jobs N". A macro of two fonts runs its arguments together; one of one font spaces them.
QString renderedTag(const QString &line) {
    QStringList arguments = macroArguments(line);
    const QString macro = arguments.takeFirst();
    QString text = arguments.join(macro.size() == 3 ? QString() : u" "_s);
    text.remove(QRegularExpression(u"\\\\f[BIRP]"_s));
    text.replace(u"\\-"_s, u"-"_s);
    return text;
}

// The tags of the OPTIONS section: the line after each .TP.
QStringList manualOptionTags() {
    QFile file(QStringLiteral(ANCHORTRAWLER_DUMP_MANUAL_PATH));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    QStringList tags;
    bool inOptions = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(u".SH"_s))
            inOptions = lines[i] == u".SH OPTIONS"_s;
        else if (inOptions && lines[i] == u".TP"_s && i + 1 < lines.size())
            tags << renderedTag(lines[i + 1]);
    }
    return tags;
}

QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

} // namespace

class tst_DumpCommandLine : public QObject {
    Q_OBJECT

private slots:
    void helpGivesEveryOptionItsDescription();
    void manualNamesEveryOptionAndNoOther();
    void parserTakesEveryNameOfEveryOption();
};

void tst_DumpCommandLine::helpGivesEveryOptionItsDescription() {
    const QStringList lines = companion::helpText().split(u'\n');
    QVERIFY(lines.first().startsWith(u"Usage: anchortrawler-dump [OPTIONS] ADDRESS..."_s));
    for (const QCommandLineOption &option : commandLineOptions()) {
        QVERIFY2(!option.description().isEmpty(), qPrintable(optionSynopsis(option)));
        const QRegularExpression line(u"^  "_s + QRegularExpression::escape(optionSynopsis(option)) +
                                      u"  +"_s + QRegularExpression::escape(option.description()) + u"$"_s);
        const auto matches = std::count_if(
            lines.begin(), lines.end(), [&line](const QString &text) { return line.match(text).hasMatch(); });
        QVERIFY2(matches == 1, qPrintable(optionSynopsis(option)));
    }
}

void tst_DumpCommandLine::manualNamesEveryOptionAndNoOther() {
    QStringList synopses;
    for (const QCommandLineOption &option : commandLineOptions())
        synopses << optionSynopsis(option);
    const QStringList tags = manualOptionTags();
    QVERIFY2(!tags.isEmpty(), ANCHORTRAWLER_DUMP_MANUAL_PATH);
    QCOMPARE(sorted(tags), sorted(synopses));
}

void tst_DumpCommandLine::parserTakesEveryNameOfEveryOption() {
    const auto noStdin = [] { return QStringList(); };
    // A value each option takes; a number for the others.
    const QHash<QString, QString> valueFor{{u"engine"_s, u"qt"_s}};
    for (const QCommandLineOption &option : commandLineOptions()) {
        for (const QString &name : option.names()) {
            QStringList arguments{u"anchortrawler-dump"_s, (name.size() == 1 ? u"-"_s : u"--"_s) + name};
            if (!option.valueName().isEmpty())
                arguments << valueFor.value(option.names().last(), u"1"_s);
            arguments << u"http://127.0.0.1/"_s;
            const companion::CommandLine parsed = companion::parseCommandLine(arguments, noStdin);
            QVERIFY2(parsed.outcome != companion::CommandLine::Outcome::UsageError,
                     qPrintable(arguments.join(u' ') + u": "_s + parsed.error));
        }
    }
}

ANCHORTRAWLER_QTEST_MAIN(tst_DumpCommandLine)
#include "tst_DumpCommandLine.moc"
