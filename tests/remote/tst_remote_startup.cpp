// The application started with --remote and a wiring file it cannot use: the phone server starts and its
// line comes out at once, and so does the complaint about the file, without anyone at the laptop closing
// a box first.

#include "wiring_builder.h"

#include <QProcess>
#include <QTest>

#include <fstream>

class tst_RemoteStartup : public QObject {
    Q_OBJECT

private slots:
    void serverLineComesWhateverTheFile_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not a wiring file") << QByteArray("not a wiring file at all");
        QTest::newRow("empty file") << QByteArray();
    }

    void serverLineComesWhateverTheFile() {
        QFETCH(QByteArray, content);
        lumagrid::testing::TempDir dir;
        const auto bad = dir.File("bad.lpx");
        std::ofstream(bad, std::ios::binary).write(content.constData(), content.size());
        QProcess app;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString(dir.File("config").string()));
        environment.insert("XDG_DATA_HOME", QString::fromStdString(dir.File("data").string()));
        app.setProcessEnvironment(environment);
        app.start(QStringLiteral(LUMAGRID_APP),
                  {"--remote", "127.0.0.1:28431", QString::fromStdString(bad.string())});
        QVERIFY(app.waitForStarted());
        QByteArray out;
        QByteArray err;
        for (int waited = 0; waited < 60 && !(out.contains("remote: ") && err.contains("not a usable"));
             ++waited) {
            app.waitForReadyRead(500);
            out += app.readAllStandardOutput();
            err += app.readAllStandardError();
        }
        app.kill();
        app.waitForFinished(5000);
        QVERIFY2(out.contains("remote: http://127.0.0.1:28431/"), out.constData());
        QVERIFY2(err.contains("bad.lpx: not a usable wiring file"), err.constData());
    }
};

QTEST_GUILESS_MAIN(tst_RemoteStartup)
#include "tst_remote_startup.moc"
