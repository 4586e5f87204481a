#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The README's first command, run the way a new user on a machine without a display runs it:
// a fresh folder holding the script, with the already built tree as its build/.
class DemoTest : public QObject {
    Q_OBJECT

private slots:
    void headlessDemoFlashesTheSimulatedChip() {
        QTemporaryDir checkout;
        QVERIFY(checkout.isValid());
        const QString root = checkout.path();
        QVERIFY(QDir(root).mkpath("scripts"));
        QVERIFY(QFile::copy(SOURCE_DIR "/run.sh", root + "/run.sh"));
        QVERIFY(
            QFile::copy(SOURCE_DIR "/scripts/install-deps.sh", root + "/scripts/install-deps.sh"));
        QVERIFY(QFile::link(BUILD_DIR, root + "/build"));

        QProcess demo;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        demo.setProcessEnvironment(environment);
        demo.setWorkingDirectory(root);
        demo.setProcessChannelMode(QProcess::MergedChannels);
        demo.start("./run.sh", {});
        if (!demo.waitForFinished(240'000)) {
            demo.kill();
            demo.waitForFinished();
            QFAIL(qPrintable("./run.sh did not end: " + demo.readAll()));
        }
        const QByteArray output = demo.readAll();
        QVERIFY2(demo.exitStatus() == QProcess::NormalExit && demo.exitCode() == 0, output);
        QVERIFY2(output.contains("OK: the simulated chip received the sample image unchanged"),
                 output);
        QVERIFY2(!output.contains("MISMATCH"), output);
        QVERIFY(QFile::exists(root + "/demo/received.img"));
    }
};

QTEST_GUILESS_MAIN(DemoTest)
#include "tst_demo.moc"
