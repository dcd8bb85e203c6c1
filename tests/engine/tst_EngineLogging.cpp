/*
 * Checks how the programs' logging rules and engine switches combine with what the user has
 * already put into two environment variables. A test starts with both variables unset and the
 * process's filter rules cleared, plays the user by setting a variable, calls the engine function
 * and then looks at the environment, at live logging categories or at both. What the variables
 * held before is put back after the test, so neither the next test nor the process inherits its
 * values.
 */
#include "engine/EngineLogging.h"
#include "engine/EngineSwitches.h"
#include "support/QtTestMain.h"

#include <QLoggingCategory>
#include <QTest>

using namespace anchortrawler;
using engine::EngineChatter;

namespace {

constexpr char kRules[] = "QT_LOGGING_RULES";
constexpr char kFlags[] = "QTWEBENGINE_CHROMIUM_FLAGS";

// A null value means "not set" and removes the variable, so the data rows can say "the user has
// none" with a plain QByteArray().
void setOrUnset(const char *name, const QByteArray &value) {
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}

} // namespace

// What each program's policy leaves in the environment and in the process, with and without the
// user's own rules and switches. The user's come last and win.
class tst_EngineLogging : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void chromiumLogGoesBeforeTheUsersSwitches_data();
    void chromiumLogGoesBeforeTheUsersSwitches();
    void scriptsRulesGoIntoTheEnvironmentBeforeTheUsers_data();
    void scriptsRulesGoIntoTheEnvironmentBeforeTheUsers();
    void windowsRulesStayInTheProcess();
    void windowLeavesTheUsersRulesAsTheyAre();

private:
    QByteArray m_rules;
    QByteArray m_flags;
};

void tst_EngineLogging::init() {
    // Null records that the variable was not there, so cleanup() removes it again instead of
    // leaving it set.
    m_rules = qEnvironmentVariableIsSet(kRules) ? qgetenv(kRules) : QByteArray();
    m_flags = qEnvironmentVariableIsSet(kFlags) ? qgetenv(kFlags) : QByteArray();
    qunsetenv(kRules);
    qunsetenv(kFlags);
    // Rules given to setFilterRules() live in the process, so unsetting the variables would not
    // take them away.
    QLoggingCategory::setFilterRules(QString());
}

void tst_EngineLogging::cleanup() {
    setOrUnset(kRules, m_rules);
    setOrUnset(kFlags, m_flags);
    QLoggingCategory::setFilterRules(QString());
}

void tst_EngineLogging::chromiumLogGoesBeforeTheUsersSwitches_data() {
    QTest::addColumn<QByteArray>("programSwitches");
    QTest::addColumn<QByteArray>("userSwitches");
    // With no switches from the user, the test checks only that our log level is present.
    QTest::newRow("the window, no switches") << QByteArray() << QByteArray();
    QTest::newRow("the window, the user's level") << QByteArray() << QByteArray("--log-level=0");
    QTest::newRow("the companion, the user's level")
        << QByteArray("--process-per-site") << QByteArray("--log-level=0");
}

void tst_EngineLogging::chromiumLogGoesBeforeTheUsersSwitches() {
    QFETCH(QByteArray, programSwitches);
    QFETCH(QByteArray, userSwitches);
    setOrUnset(kFlags, userSwitches);
    engine::putEngineSwitchesBeforeUsers(programSwitches);
    const QByteArray switches = qgetenv(kFlags);
    const qsizetype ours = switches.indexOf("--log-level=3");
    QVERIFY2(ours >= 0, switches.constData());
    if (!userSwitches.isEmpty()) {
        // The space belongs to the check: without it the user's first switch would run into the
        // last of ours and neither would be read.
        QVERIFY2(switches.endsWith(' ' + userSwitches), switches.constData());
        QVERIFY2(ours < switches.indexOf(userSwitches), switches.constData());
    }
}

void tst_EngineLogging::scriptsRulesGoIntoTheEnvironmentBeforeTheUsers_data() {
    QTest::addColumn<QByteArray>("userRules");
    QTest::newRow("none") << QByteArray();
    QTest::newRow("the user's") << QByteArray("js.info=true");
}

void tst_EngineLogging::scriptsRulesGoIntoTheEnvironmentBeforeTheUsers() {
    QFETCH(QByteArray, userRules);
    setOrUnset(kRules, userRules);
    engine::quietEngineLogging(EngineChatter::Silenced);
    // Rules are compared as whole entries. With "js.info=true" from the user, "js*=false" must
    // come somewhere before it and the user's rule must be the last entry, as Qt lets the later
    // matching rule decide.
    const QList<QByteArray> rules = qgetenv(kRules).split(';');
    for (const QByteArray &quiet :
         {QByteArray("qt.webenginecontext*=false"), QByteArray("qt.qpa*=false"), QByteArray("js*=false")})
        QVERIFY2(rules.contains(quiet), quiet.constData());
    if (!userRules.isEmpty())
        QCOMPARE(rules.last(), userRules);
}

void tst_EngineLogging::windowsRulesStayInTheProcess() {
    engine::quietEngineLogging(EngineChatter::WarningsShown);
    QVERIFY(!qEnvironmentVariableIsSet(kRules));
    // A category made without a level has info enabled by default, so it being off here shows that
    // a rule reached the process although the variable stayed unset.
    const QLoggingCategory engineContext("qt.webenginecontext");
    QVERIFY(!engineContext.isInfoEnabled());
    QVERIFY(engineContext.isWarningEnabled());
    QVERIFY(!QLoggingCategory::defaultCategory()->isInfoEnabled());
    QVERIFY(QLoggingCategory::defaultCategory()->isWarningEnabled());
}

void tst_EngineLogging::windowLeavesTheUsersRulesAsTheyAre() {
    // The user turns on the very messages that the previous test finds switched off, so the two
    // rules really conflict.
    qputenv(kRules, "qt.webenginecontext.info=true");
    engine::quietEngineLogging(EngineChatter::WarningsShown);
    QCOMPARE(qgetenv(kRules), QByteArray("qt.webenginecontext.info=true"));
    QVERIFY(QLoggingCategory("qt.webenginecontext").isInfoEnabled());
}

ANCHORTRAWLER_QTEST_MAIN(tst_EngineLogging)
#include "tst_EngineLogging.moc"
