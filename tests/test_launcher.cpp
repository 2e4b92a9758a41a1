// SPDX-License-Identifier: GPL-2.0-or-later
// VideoPlayer.DLL: which video output it puts in front of the player's
// arguments, and where it lets the player scale in software (-zoom), against
// a faked display (libX11 and libXv stand-ins).
#include <QtTest>

#include <QProcess>
#include <QTemporaryDir>

class TestLauncher : public QObject {
    Q_OBJECT

private slots:
    void videoOutput_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("display");    // empty: DISPLAY unset
        QTest::addColumn<QString>("extensions"); // what the display offers
        QTest::addColumn<int>("adaptors");       // XVideo adaptors
        QTest::addColumn<bool>("fail");          // the display cannot be opened
        QTest::addColumn<QString>("config");     // $MPLAYER_HOME/config
        QTest::addColumn<QString>("homeConfig"); // $HOME/.mplayer/config
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("opened"); // the display asked, if any
        const QStringList M{"-quiet", "m.avi"};
        const auto With = [&](const char *Vo) { return QStringList{"-vo", Vo, "-zoom"} + M; };
        QTest::newRow("no display") << M << ""
                                    << "XVideo" << 1 << false << ""
                                    << "" << M << "";
        QTest::newRow("display cannot be opened") << M << ":9"
                                                  << "" << 0 << true << ""
                                                  << "" << M << ":9";
        QTest::newRow("XVideo with an adaptor") << M << ":9"
                                                << "XVideo,GLX,DRI3" << 1 << false << ""
                                                << "" << With("xv,gl_nosw,x11,") << ":9";
        QTest::newRow("XVideo without adaptors") << M << ":9"
                                                 << "GLX,XVideo" << 0 << false << ""
                                                 << "" << With("x11,") << ":9";
        QTest::newRow("DRI3, no XVideo") << M << ":9"
                                         << "GLX,DRI3" << 0 << false << ""
                                         << "" << With("gl_nosw,x11,") << ":9";
        QTest::newRow("DRI2 only") << M << ":9"
                                   << "DRI2" << 0 << false << ""
                                   << "" << With("gl_nosw,x11,") << ":9";
        QTest::newRow("plain X server") << M << ":9"
                                        << "" << 0 << false << ""
                                        << "" << With("x11,") << ":9";
        QTest::newRow("-display argument")
            << QStringList{"-display", ":5", "m.avi"} << ":9"
            << "" << 0 << false << ""
            << "" << QStringList{"-vo", "x11,", "-zoom", "-display", ":5", "m.avi"} << ":5";
        QTest::newRow("-vo in the parameters wins")
            << QStringList{"-quiet", "-vo", "gl", "m.avi"} << ":9"
            << "XVideo" << 1 << false << ""
            << "" << QStringList{"-quiet", "-vo", "gl", "m.avi"} << "";
        QTest::newRow("vo in the configuration wins") << M << ":9"
                                                      << "XVideo" << 1 << false << "# mine\nvo=gl\n"
                                                      << "" << M << "";
        QTest::newRow("vo with blanks") << M << ":9"
                                        << "" << 0 << false << "  vo = xv\n"
                                        << "" << M << "";
        QTest::newRow("vo only in a profile") << M << ":9"
                                              << "" << 0 << false << "[fast]\nvo=gl\n"
                                              << "" << With("x11,") << ":9";
        QTest::newRow("other options only") << M << ":9"
                                            << "" << 0 << false << "volume=50\nvsync=yes\n"
                                            << "" << With("x11,") << ":9";
        QTest::newRow("vo in the home configuration wins") << M << ":9"
                                                           << "" << 0 << false << ""
                                                           << "vo=gl\n"
                                                           << M << "";
        QTest::newRow("audio driver mapped as well")
            << QStringList{"-ao", "win32", "m.avi"} << ":9"
            << "" << 0 << false << ""
            << "" << QStringList{"-vo", "x11,", "-zoom", "-ao", "pulse,alsa,oss,null", "m.avi"}
            << ":9";
        // Software scaling where x11 draws, and only there.
        const auto Named = [&](const QStringList &Args) { return Args + M; };
        QTest::newRow("-vo x11 in the parameters scales")
            << Named({"-vo", "x11"}) << ":9"
            << "XVideo" << 1 << false << ""
            << "" << QStringList{"-zoom"} + Named({"-vo", "x11"}) << "";
        QTest::newRow("-vo=xv,x11: in the parameters scales")
            << Named({"-vo=xv,x11:"}) << ":9"
            << "" << 0 << false << ""
            << "" << QStringList{"-zoom"} + Named({"-vo=xv,x11:"}) << "";
        QTest::newRow("the last -vo counts") << Named({"-vo", "x11", "-vo", "xv"}) << ":9"
                                             << "" << 0 << false << ""
                                             << "" << Named({"-vo", "x11", "-vo", "xv"}) << "";
        QTest::newRow("x11 only as a part of a name") << Named({"-vo", "x11gl,xx11"}) << ":9"
                                                      << "" << 0 << false << ""
                                                      << "" << Named({"-vo", "x11gl,xx11"}) << "";
        QTest::newRow("-nozoom in the parameters wins")
            << Named({"-nozoom"}) << ":9"
            << "" << 0 << false << ""
            << "" << QStringList{"-vo", "x11,"} + Named({"-nozoom"}) << ":9";
        QTest::newRow("-stop-xscreensaver in the parameters comes last")
            << Named({"-stop-xscreensaver"}) << ":9"
            << "" << 0 << false << ""
            << "" << QStringList{"-vo", "x11,", "-zoom"} + Named({"-stop-xscreensaver"}) << ":9";
        QTest::newRow("-zoom given once only") << Named({"-vo", "x11", "-zoom"}) << ":9"
                                               << "" << 0 << false << ""
                                               << "" << Named({"-vo", "x11", "-zoom"}) << "";
    }

    void videoOutput() {
        QFETCH(QStringList, args);
        QFETCH(QString, display);
        QFETCH(QString, extensions);
        QFETCH(int, adaptors);
        QFETCH(bool, fail);
        QFETCH(QString, config);
        QFETCH(QString, homeConfig);
        QFETCH(QStringList, expected);
        QFETCH(QString, opened);
        TRun R;
        QVERIFY(R.Dir.isValid());
        if (!display.isEmpty())
            R.Env.insert("DISPLAY", display);
        R.Env.insert("FAKEX11_EXTENSIONS", extensions);
        R.Env.insert("FAKEX11_ADAPTORS", QString::number(adaptors));
        if (fail)
            R.Env.insert("FAKEX11_FAIL", "1");
        if (!config.isEmpty()) {
            R.Env.insert("MPLAYER_HOME", R.Dir.filePath("mph"));
            QVERIFY(Write(R.Dir.filePath("mph/config"), config));
        }
        if (!homeConfig.isEmpty())
            QVERIFY(Write(R.Dir.filePath("home/.mplayer/config"), homeConfig));
        QVERIFY(R.Start(args));
        QCOMPARE(R.Argv(), WithSaverOption(expected, args));
        QCOMPARE(R.Opened(), opened);
    }

    // The list the program found on its display is taken without asking the
    // display again; only one of the launcher's own lists, and only for the
    // display the player will use.
    void videoOutputHint_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("opened");
        const QStringList M{"-quiet", "m.avi"};
        const auto With = [&](const char *Vo) { return QStringList{"-vo", Vo, "-zoom"} + M; };
        // The faked display offers XVideo with an adaptor.
        QTest::newRow("taken") << M << "x11,@:9" << With("x11,") << "";
        QTest::newRow("direct rendering") << M << "gl_nosw,x11,@:9" << With("gl_nosw,x11,") << "";
        QTest::newRow("another display") << M << "x11,@:8" << With("xv,gl_nosw,x11,") << ":9";
        QTest::newRow("display name extended")
            << M << "x11,@:9.0" << With("xv,gl_nosw,x11,") << ":9";
        QTest::newRow("unknown list") << M << "gl,x11,@:9" << With("xv,gl_nosw,x11,") << ":9";
        QTest::newRow("list extended") << M << "x11,,@:9" << With("xv,gl_nosw,x11,") << ":9";
        QTest::newRow("no display part") << M << "x11," << With("xv,gl_nosw,x11,") << ":9";
        QTest::newRow("empty") << M << "" << With("xv,gl_nosw,x11,") << ":9";
        QTest::newRow("-display names another")
            << QStringList{"-display", ":5", "m.avi"} << "x11,@:9"
            << QStringList{"-vo", "xv,gl_nosw,x11,", "-zoom", "-display", ":5", "m.avi"} << ":5";
        QTest::newRow("-vo in the parameters wins")
            << QStringList{"-vo", "gl", "m.avi"} << "x11,@:9" << QStringList{"-vo", "gl", "m.avi"}
            << "";
    }

    void videoOutputHint() {
        QFETCH(QStringList, args);
        QFETCH(QString, hint);
        QFETCH(QStringList, expected);
        QFETCH(QString, opened);
        TRun R;
        QVERIFY(R.Dir.isValid());
        R.Env.insert("DISPLAY", ":9");
        R.Env.insert("FAKEX11_EXTENSIONS", "XVideo");
        R.Env.insert("FAKEX11_ADAPTORS", "1");
        R.Env.insert("VELMORA_VIDEO_OUT", hint);
        QVERIFY(R.Start(args));
        QCOMPARE(R.Argv(), WithSaverOption(expected, args));
        QCOMPARE(R.Opened(), opened);
    }

private:
    // Expected (the launcher's own options, then the arguments Args) with
    // the screen saver left alone: always, after the launcher's options and
    // before the arguments, so that one of those still wins.
    static QStringList WithSaverOption(QStringList Expected, const QStringList &Args) {
        Expected.insert(Expected.size() - Args.size(), QStringLiteral("-nostop-xscreensaver"));
        return Expected;
    }

    static bool Write(const QString &File, const QString &Text) {
        QDir().mkpath(QFileInfo(File).path());
        QFile F(File);
        return F.open(QIODevice::WriteOnly) && F.write(Text.toUtf8()) == Text.toUtf8().size();
    }

    // One run of the launcher with the fake player, against the faked
    // display; the environment is the test's own but for what the rows set.
    struct TRun {
        QTemporaryDir Dir;
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        TRun() {
            for (const char *Name :
                 {"DISPLAY", "MPLAYER_HOME", "FAKEX11_FAIL", "VELMORA_VIDEO_OUT"})
                Env.remove(QString::fromLatin1(Name));
            Env.insert("HOME", Dir.filePath("home"));
            Env.insert("VELMORA_MPLAYER", FAKEPLAYER_PATH);
            Env.insert("LD_LIBRARY_PATH", FAKEX11_DIR);
            Env.insert("FAKEX11_LOG", Dir.filePath("opened.txt"));
        }
        bool Start(const QStringList &Args) {
            if (!Write(Dir.filePath("script.txt"), "exit 0\n"))
                return false;
            QProcess P;
            P.setProcessEnvironment(Env);
            P.setWorkingDirectory(Dir.path());
            P.start(VELMORA_LAUNCHER, Args);
            return P.waitForFinished(10000) && P.exitStatus() == QProcess::NormalExit &&
                   P.exitCode() == 0;
        }
        // The arguments the player was started with.
        QStringList Argv() const {
            QFile F(Dir.filePath("argv.bin"));
            if (!F.open(QIODevice::ReadOnly))
                return {QStringLiteral("(no argv.bin)")};
            QByteArray Bytes = F.readAll();
            if (!Bytes.endsWith('\0'))
                return {QStringLiteral("(argv.bin not ended)")};
            Bytes.chop(1);
            QStringList Got;
            for (const QByteArray &A : Bytes.split('\0'))
                Got << QString::fromUtf8(A);
            return Got;
        }
        // The display the launcher opened, if any.
        QString Opened() const {
            QFile F(Dir.filePath("opened.txt"));
            return F.open(QIODevice::ReadOnly) ? QString::fromUtf8(F.readAll()).trimmed()
                                               : QString();
        }
    };
};

QTEST_GUILESS_MAIN(TestLauncher)
#include "test_launcher.moc"
