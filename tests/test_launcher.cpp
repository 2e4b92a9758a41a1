// SPDX-License-Identifier: GPL-2.0-or-later
// VideoPlayer.DLL: which video output it puts in front of the player's
// arguments, and where it lets the player scale in software (-zoom), against
// a faked display (libX11 and libXv stand-ins), and how many decoder threads
// it gives the player.
#include <QtTest>

#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>

#include <sched.h>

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
                                                << "XVideo,GLX,DRI3,MIT-SHM" << 1 << false << ""
                                                << "" << With("xv,gl_nosw,x11,") << ":9";
        QTest::newRow("XVideo without adaptors") << M << ":9"
                                                 << "GLX,XVideo,MIT-SHM" << 0 << false << ""
                                                 << "" << With("x11,") << ":9";
        QTest::newRow("DRI3, no XVideo") << M << ":9"
                                         << "GLX,DRI3,MIT-SHM" << 0 << false << ""
                                         << "" << With("gl_nosw,x11,") << ":9";
        QTest::newRow("DRI2 only") << M << ":9"
                                   << "DRI2,MIT-SHM" << 0 << false << ""
                                   << "" << With("gl_nosw,x11,") << ":9";
        QTest::newRow("plain X server") << M << ":9"
                                        << "MIT-SHM" << 0 << false << ""
                                        << "" << With("x11,") << ":9";
        QTest::newRow("-display argument")
            << QStringList{"-display", ":5", "m.avi"} << ":9"
            << "MIT-SHM" << 0 << false << ""
            << "" << QStringList{"-vo", "x11,", "-zoom", "-display", ":5", "m.avi"} << ":5";
        QTest::newRow("-vo in the parameters wins")
            << QStringList{"-quiet", "-vo", "gl", "m.avi"} << ":9"
            << "XVideo" << 1 << false << ""
            << "" << QStringList{"-quiet", "-vo", "gl", "m.avi"} << "";
        QTest::newRow("vo in the configuration wins") << M << ":9"
                                                      << "XVideo" << 1 << false << "# mine\nvo=gl\n"
                                                      << "" << M << "";
        QTest::newRow("vo with blanks") << M << ":9"
                                        << "MIT-SHM" << 0 << false << "  vo = xv\n"
                                        << "" << M << "";
        QTest::newRow("vo only in a profile") << M << ":9"
                                              << "MIT-SHM" << 0 << false << "[fast]\nvo=gl\n"
                                              << "" << With("x11,") << ":9";
        QTest::newRow("other options only") << M << ":9"
                                            << "MIT-SHM" << 0 << false << "volume=50\nvsync=yes\n"
                                            << "" << With("x11,") << ":9";
        QTest::newRow("vo in the home configuration wins") << M << ":9"
                                                           << "MIT-SHM" << 0 << false << ""
                                                           << "vo=gl\n"
                                                           << M << "";
        QTest::newRow("audio driver mapped as well")
            << QStringList{"-ao", "win32", "m.avi"} << ":9"
            << "MIT-SHM" << 0 << false << ""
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
            << "MIT-SHM" << 0 << false << ""
            << "" << QStringList{"-zoom"} + Named({"-vo=xv,x11:"}) << "";
        QTest::newRow("the last -vo counts") << Named({"-vo", "x11", "-vo", "xv"}) << ":9"
                                             << "MIT-SHM" << 0 << false << ""
                                             << "" << Named({"-vo", "x11", "-vo", "xv"}) << "";
        QTest::newRow("x11 only as a part of a name") << Named({"-vo", "x11gl,xx11"}) << ":9"
                                                      << "MIT-SHM" << 0 << false << ""
                                                      << "" << Named({"-vo", "x11gl,xx11"}) << "";
        QTest::newRow("-nozoom in the parameters wins")
            << Named({"-nozoom"}) << ":9"
            << "MIT-SHM" << 0 << false << ""
            << "" << QStringList{"-vo", "x11,"} + Named({"-nozoom"}) << ":9";
        QTest::newRow("-stop-xscreensaver in the parameters comes last")
            << Named({"-vo", "x11", "-stop-xscreensaver"}) << ":9"
            << "" << 0 << false << ""
            << "" << QStringList{"-zoom"} + Named({"-vo", "x11", "-stop-xscreensaver"}) << "";
        QTest::newRow("-zoom given once only") << Named({"-vo", "x11", "-zoom"}) << ":9"
                                               << "MIT-SHM" << 0 << false << ""
                                               << "" << Named({"-vo", "x11", "-zoom"}) << "";
        // Where x11 draws without shared memory, the picture reaches it as
        // RGB (a filter at the end of the chain); MPlayer's own rule says
        // which displays are remote.
        const QStringList Rgb{"-vf-add", "format=bgr24"};
        // The bilinear scaler in front, where a -sws of the parameters wins.
        const auto Fast = [&](QStringList Front, const QStringList &Rest) {
            return Front << "-sws"
                         << "1" << Rest << Rgb;
        };
        const auto WithRgb = [&](const char *Vo) { return Fast({"-vo", Vo, "-zoom"}, M); };
        const auto Remote = [&](const char *Display, const char *Extensions, int Adaptors,
                                QStringList Expected) {
            QTest::newRow(qPrintable(QStringLiteral("display %1 [%2]").arg(Display, Extensions)))
                << M << Display << Extensions << Adaptors << false << ""
                << "" << Expected << Display;
        };
        Remote(":10", "MIT-SHM", 0, WithRgb("x11,"));
        Remote(":93.0", "MIT-SHM", 0, WithRgb("x11,"));
        Remote("localhost:10.0", "MIT-SHM", 0, WithRgb("x11,"));
        Remote("somehost:0", "MIT-SHM", 0, WithRgb("x11,"));
        Remote("unix:12", "MIT-SHM", 0, WithRgb("x11,"));
        Remote("localhost:0", "MIT-SHM", 0, With("x11,"));
        Remote("unix:3", "MIT-SHM", 0, With("x11,"));
        Remote(":9.1", "MIT-SHM", 0, With("x11,"));
        Remote(":9", "", 0, WithRgb("x11,"));                  // a local server without MIT-SHM
        Remote(":10", "GLX,DRI3,MIT-SHM", 0, WithRgb("x11,")); // no direct rendering there
        Remote(":10", "XVideo,MIT-SHM", 1, With("xv,gl_nosw,x11,"));
        QTest::newRow("-vo x11 on a remote display")
            << Named({"-vo", "x11"}) << ":10"
            << "" << 0 << false << ""
            << "" << Fast({"-zoom"}, Named({"-vo", "x11"})) << "";
        QTest::newRow("-vo xv,x11 on a remote display")
            << Named({"-vo", "xv,x11"}) << ":10"
            << "" << 0 << false << ""
            << "" << QStringList{"-zoom"} + Named({"-vo", "xv,x11"}) << "";
        QTest::newRow("-vo gl on a remote display") << Named({"-vo", "gl"}) << ":10"
                                                    << "" << 0 << false << ""
                                                    << "" << Named({"-vo", "gl"}) << "";
        QTest::newRow("-display names a remote one")
            << QStringList{"-display", "localhost:11", "m.avi"} << ":9"
            << "MIT-SHM" << 0 << false << ""
            << "" << Fast({"-vo", "x11,", "-zoom"}, {"-display", "localhost:11", "m.avi"})
            << "localhost:11";
        QTest::newRow("own filters stay before it")
            << QStringList{"-vf", "eq2", "m.avi"} << ":10"
            << "MIT-SHM" << 0 << false << ""
            << "" << Fast({"-vo", "x11,", "-zoom"}, {"-vf", "eq2", "m.avi"}) << ":10";
        QTest::newRow("a -sws of the parameters comes later")
            << QStringList{"-sws", "2", "m.avi"} << ":10"
            << "MIT-SHM" << 0 << false << ""
            << "" << Fast({"-vo", "x11,", "-zoom"}, {"-sws", "2", "m.avi"}) << ":10";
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
        // The program's check cannot tell that a display is remote.
        QTest::newRow("remote: no direct rendering")
            << QStringList{"-display", ":10", "m.avi"} << "gl_nosw,x11,@:10"
            << QStringList{"-vo",      "x11,", "-zoom", "-sws",    "1",
                           "-display", ":10",  "m.avi", "-vf-add", "format=bgr24"}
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

    // The picture folder: made for the run, the user's alone, and named by
    // the filter; where none can be made, the player gets no filter.
    void pictureFolder_data() {
        QTest::addColumn<bool>("baseMissing"); // XDG_RUNTIME_DIR names no folder
        QTest::newRow("made") << false;
        QTest::newRow("cannot be made") << true;
    }
    void pictureFolder() {
        QFETCH(bool, baseMissing);
        TRun R;
        QVERIFY(R.Dir.isValid());
        if (baseMissing)
            R.Env.insert("XDG_RUNTIME_DIR", R.Dir.filePath("gone"));
        QVERIFY(R.Start({"m.avi"}));
        if (baseMissing) {
            QVERIFY(!R.AllArgv().contains(QStringLiteral("-vf-add")));
            return;
        }
        QVERIFY(R.PictureFilter());
        const QFileInfo Folder(R.PictureDir());
        QVERIFY(Folder.isDir());
        QCOMPARE(Folder.permissions() & QFileDevice::Permissions(0x0077),
                 QFileDevice::Permissions());
    }

    // Several cores: the decoder gets a thread for each, at most eight,
    // unless an argument or MPlayer's configuration sets its options. The
    // rows run the launcher on the first CORES cores the test may use.
    void decoderThreads_data() {
        QTest::addColumn<int>("cores");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("config");
        QTest::addColumn<QStringList>("expected");
        const QStringList M{"-vo", "xv", "m.avi"};
        const auto Threads = [&](int N) {
            return QStringList{"-lavdopts", QStringLiteral("threads=%1").arg(N)} + M;
        };
        QTest::newRow("one core: none") << 1 << M << "" << M;
        QTest::newRow("two cores") << 2 << M << "" << Threads(2);
        QTest::newRow("every core, at most eight")
            << 0 << M << "" << (AllowedCores() > 1 ? Threads(std::min(AllowedCores(), 8)) : M);
        QTest::newRow("-lavdopts in the parameters wins")
            << 2 << QStringList{"-lavdopts", "fast", "m.avi"} << ""
            << QStringList{"-lavdopts", "fast", "m.avi"};
        QTest::newRow("-lavdopts= in the parameters wins")
            << 2 << QStringList{"-lavdopts=threads=1", "m.avi"} << ""
            << QStringList{"-lavdopts=threads=1", "m.avi"};
        QTest::newRow("lavdopts in the configuration wins") << 2 << M << "lavdopts=threads=3\n"
                                                            << M;
        QTest::newRow("lavdopts only in a profile") << 2 << M << "[slow]\nlavdopts=fast\n"
                                                    << Threads(2);
        QTest::newRow("a longer name is another option") << 2 << M << "lavdoptsx=1\n" << Threads(2);
    }

    void decoderThreads() {
        QFETCH(int, cores);
        QFETCH(QStringList, args);
        QFETCH(QString, config);
        QFETCH(QStringList, expected);
        if (cores > AllowedCores())
            QSKIP("the test may run on fewer cores than the row needs");
        TRun R;
        QVERIFY(R.Dir.isValid());
        R.Cores = cores;
        if (!config.isEmpty()) {
            R.Env.insert("MPLAYER_HOME", R.Dir.filePath("mph"));
            QVERIFY(Write(R.Dir.filePath("mph/config"), config));
        }
        QVERIFY(R.Start(args));
        // The screen saver's option comes first here: the rows name their
        // own video output, so the launcher adds none before it.
        QCOMPARE(R.Argv(), QStringList{"-nostop-xscreensaver"} + expected);
    }

private:
    // Expected (the launcher's own options, the arguments Args, perhaps a
    // filter of its own after them) with the screen saver left alone: always,
    // just before the arguments, so that one of those still wins.
    static QStringList WithSaverOption(QStringList Expected, const QStringList &Args) {
        // After the arguments the launcher adds only its picture filter.
        const QStringList Filter{"-vf-add", "format=bgr24"};
        const bool Filtered = Expected.size() >= Args.size() + 2 && Expected.endsWith(Filter[1]) &&
                              Expected[Expected.size() - 2] == Filter[0] &&
                              !(Args.size() >= 2 && Args.endsWith(Filter[1]));
        const qsizetype At = Expected.size() - Args.size() - (Filtered ? 2 : 0);
        Expected.insert(At, QStringLiteral("-nostop-xscreensaver"));
        return Expected;
    }

    static int AllowedCores() {
        cpu_set_t Set;
        return ::sched_getaffinity(0, sizeof Set, &Set) == 0 ? CPU_COUNT(&Set) : 1;
    }

    // Creates the parent directories first, as mph and home/.mplayer do not exist in a new TRun.
    // Sizes are compared in UTF-8 bytes, not characters, and F closes on return, before the
    // launcher starts.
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
        // The launcher runs on this many of the test's cores (0: all); one
        // unless a row is about the decoder's threads, which follow them.
        int Cores = 1;
        TRun() {
            for (const char *Name :
                 {"DISPLAY", "MPLAYER_HOME", "FAKEX11_FAIL", "VELMORA_VIDEO_OUT"})
                Env.remove(QString::fromLatin1(Name));
            Env.insert("HOME", Dir.filePath("home"));
            Env.insert("VELMORA_MPLAYER", FAKEPLAYER_PATH);
            Env.insert("LD_LIBRARY_PATH", FAKEX11_DIR);
            Env.insert("FAKEX11_LOG", Dir.filePath("opened.txt"));
            // The run's picture folder goes in here.
            QDir().mkpath(Dir.filePath("run"));
            QFile::setPermissions(Dir.filePath("run"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            Env.insert("XDG_RUNTIME_DIR", Dir.filePath("run"));
        }
        // The player's process id (the launcher's).
        QString Pid() const {
            QFile F(Dir.filePath("pid.txt"));
            return F.open(QIODevice::ReadOnly) ? QString::fromUtf8(F.readAll()).trimmed()
                                               : QString();
        }
        // The run's picture folder.
        QString PictureDir() const { return Dir.filePath("run/velmora-pictures-" + Pid()); }
        bool Start(const QStringList &Args) {
            if (!Write(Dir.filePath("script.txt"), "exit 0\n"))
                return false;
            QProcess P;
            P.setProcessEnvironment(Env);
            P.setChildProcessModifier([N = Cores] {
                cpu_set_t Allowed, Set;
                if (N <= 0 || ::sched_getaffinity(0, sizeof Allowed, &Allowed) != 0)
                    return;
                CPU_ZERO(&Set);
                for (int Cpu = 0, Taken = 0; Cpu < CPU_SETSIZE && Taken < N; ++Cpu)
                    if (CPU_ISSET(Cpu, &Allowed)) {
                        CPU_SET(Cpu, &Set);
                        ++Taken;
                    }
                ::sched_setaffinity(0, sizeof Set, &Set);
            });
            P.setWorkingDirectory(Dir.path());
            P.start(VELMORA_LAUNCHER, Args);
            return P.waitForFinished(10000) && P.exitStatus() == QProcess::NormalExit &&
                   P.exitCode() == 0;
        }
        // The arguments the player was started with, but the picture filter
        // (PictureFilter tells whether it was there, in front of them or
        // after the video output).
        QStringList Argv() const {
            QStringList Got = AllArgv();
            const int At = Got.indexOf(QStringLiteral("-vf-add"));
            if (At >= 0 && Got.value(At + 1) == "screenshot=" + PictureDir() + "/shot")
                Got.remove(At, 2);
            return Got;
        }
        bool PictureFilter() const {
            const QStringList Got = AllArgv();
            const int At = Got.indexOf(QStringLiteral("-vf-add"));
            return At >= 0 && Got.value(At + 1) == "screenshot=" + PictureDir() + "/shot";
        }
        QStringList AllArgv() const {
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

// Uses QCoreApplication, so the test itself needs no display.
QTEST_GUILESS_MAIN(TestLauncher)
#include "test_launcher.moc"
