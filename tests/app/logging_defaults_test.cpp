// What the client prints of the web engine's graphics report on a terminal: nothing by default, and exactly what the
// user's own logging configuration says when there is one. Each case runs this test program again as a child that
// starts as the client does and logs in the web engine's category.
#include "app/logging_defaults.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr char kChildVariable[] = "TESSALY_TEST_LOGGING_CHILD";
constexpr char kReportLine[] = "GL Type: desktop";
constexpr char kWarningLine[] = "the context could not be shared";

// As the client starts: the defaults, then the application object (which reads the environment's rules).
int runChild(int argc, char** argv) {
    tessaly::app::quietenWebEngineReport();
    QCoreApplication app(argc, argv);
    const QLoggingCategory webEngineContext("qt.webenginecontext");
    qCInfo(webEngineContext) << kReportLine;
    qCWarning(webEngineContext) << kWarningLine;
    return 0;
}

}  // namespace

class LoggingDefaultsTest : public QObject {
    Q_OBJECT
   private slots:
    void webEngineReportFollowsTheUsersConfiguration_data() {
        QTest::addColumn<QString>("rules");      // QT_LOGGING_RULES, or null for none
        QTest::addColumn<QString>("fileRules");  // a QT_LOGGING_CONF file's rules, or null for none
        QTest::addColumn<bool>("reported");
        QTest::newRow("nothing configured") << QString() << QString() << false;
        QTest::newRow("rules asking for the category's debug")
            << QStringLiteral("qt.webenginecontext.debug=true") << QString() << true;
        QTest::newRow("rules about another category") << QStringLiteral("qt.qpa.*=false") << QString() << true;
        QTest::newRow("rules turning the report off")
            << QStringLiteral("qt.webenginecontext.info=false") << QString() << false;
        QTest::newRow("a configuration file") << QString() << QStringLiteral("qt.webenginecontext.info=true") << true;
    }
    void webEngineReportFollowsTheUsersConfiguration() {
        QFETCH(QString, rules);
        QFETCH(QString, fileRules);
        QFETCH(bool, reported);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_LOGGING_RULES", "QT_LOGGING_CONF", "QT_MESSAGE_PATTERN"}) {
            environment.remove(QString::fromLatin1(name));
        }
        environment.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
        if (!rules.isNull()) {
            environment.insert(QStringLiteral("QT_LOGGING_RULES"), rules);
        }
        if (!fileRules.isNull()) {
            QFile file(dir.filePath(QStringLiteral("logging.ini")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[Rules]\n" + fileRules.toUtf8() + "\n");
            file.close();
            environment.insert(QStringLiteral("QT_LOGGING_CONF"), file.fileName());
        }
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitCode(), 0);
        const QByteArray printed = child.readAllStandardError();
        QVERIFY2(printed.contains(kReportLine) == reported, printed.constData());
        QVERIFY2(printed.contains(kWarningLine), printed.constData());
    }
};

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet(kChildVariable)) {
        return runChild(argc, argv);
    }
    QCoreApplication app(argc, argv);
    LoggingDefaultsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "logging_defaults_test.moc"
