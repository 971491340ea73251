/*
 * Checks each of the five logging categories in turn: its name, that debug output starts off while
 * warnings and critical messages start on, that filter rules can switch both, and that an empty
 * rule set brings the defaults back.
 */
#include "app/applog.h"
#include "audio/engine/audiolog.h"
#include "db/dblog.h"
#include "session/sessionlog.h"
#include "ui/uilog.h"

#include <QtTest>

// Registers the pointer type so that a QTest data column can carry a category and QFETCH can read
// it back.
Q_DECLARE_METATYPE(const QLoggingCategory*)

// The program's diagnostics by layer, under the names a user gives
// QT_LOGGING_RULES: chatter off unless asked for, warnings and errors on.
class TestLoggingCategories : public QObject {
    Q_OBJECT
private slots:
    void categories_data()
    {
        QTest::addColumn<const QLoggingCategory*>("category");
        QTest::addColumn<QString>("name");
        QTest::newRow("app") << &lcApp() << "abxshelf.app";
        QTest::newRow("audio") << &lcAudio() << "abxshelf.audio";
        QTest::newRow("db") << &lcDb() << "abxshelf.db";
        QTest::newRow("session") << &lcSession() << "abxshelf.session";
        QTest::newRow("ui") << &lcUi() << "abxshelf.ui";
    }
    void categories()
    {
        QFETCH(const QLoggingCategory*, category);
        QFETCH(QString, name);
        QCOMPARE(QString(category->categoryName()), name);
        QVERIFY(!category->isDebugEnabled());
        QVERIFY(category->isWarningEnabled());
        QVERIFY(category->isCriticalEnabled());

        // Two rules in one string, one per line: debug on and warnings off for this category only.
        QLoggingCategory::setFilterRules(name + ".debug=true\n" + name + ".warning=false");
        QVERIFY(category->isDebugEnabled());
        QVERIFY(!category->isWarningEnabled());
        // An empty rule string drops the rules set above, so later rows start from the defaults
        // again.
        QLoggingCategory::setFilterRules(QString());
        QVERIFY(!category->isDebugEnabled());
        QVERIFY(category->isWarningEnabled());
    }
};

QTEST_GUILESS_MAIN(TestLoggingCategories)
#include "tst_loggingcategories.moc"
