// SPDX-License-Identifier: GPL-2.0-or-later
// The program's start without a display: the choice of Qt's platform, and
// where the options end on the command line.
#include "startup/commandline.h"
#include "startup/platformchoice.h"

#include <QtTest>

#include <vector>

// Tests two decisions of the start-up code: which Qt platform to choose for a given environment,
// and which arguments are options and which are media. The tests are table-driven: a slot ending
// in _data fills rows, and the slot of the same name runs once per row and fetches its columns.
// The command-line tests pass their arguments through TArgv, which puts the program name in front,
// so index 0 is that name and expected positions count from there.
Q_DECLARE_METATYPE(TPlatformChoice)

namespace {
// The program's argv for Args, behind its own name.
class TArgv {
public:
    explicit TArgv(const QStringList &Args) {
        FBytes.push_back("velmora");
        for (const QString &A : Args)
            FBytes.push_back(A.toUtf8());
        // A second pass, after FBytes has stopped growing, so that no pointer is taken from an
        // element that may still be moved.
        for (const QByteArray &B : FBytes)
            FArgv.push_back(B.constData());
    }
    // Includes the program name, so an empty Args gives 1.
    int Count() const { return int(FArgv.size()); }
    // No null pointer follows the last argument; the length has to come from Count().
    const char *const *data() const { return FArgv.data(); }

private:
    // Owns the characters that FArgv points into, so it must live unchanged as long as FArgv is
    // used.
    std::vector<QByteArray> FBytes;
    std::vector<const char *> FArgv;
};
} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void choosePlatform_data() {
        QTest::addColumn<QByteArray>("Env"); // "-": QT_QPA_PLATFORM unset
        QTest::addColumn<bool>("XReachable");
        QTest::addColumn<bool>("PlatformOption");
        QTest::addColumn<TPlatformChoice>("Choice");
        const auto Keep = TPlatformChoice::pcKeep, Xcb = TPlatformChoice::pcUseXcb,
                   None = TPlatformChoice::pcNoDisplay;
        // Expected choices when no -platform option is given, with the X server reachable and
        // unreachable.
        const struct {
            const char *Env;
            TPlatformChoice Reachable, Unreachable;
        } Rows[] = {
            {"-", Xcb, None},   {"wayland", Xcb, None},    {"wayland;xcb", Xcb, None},
            {"xcb", Xcb, None}, {"offscreen", Keep, Keep}, {"", Xcb, None},
        };
        // Six environments, X reachable or not, option or not: 24 rows. The option wins over the
        // rest, so "wayland" without X expects pcNoDisplay, but pcKeep once -platform is given.
        for (const auto &R : Rows)
            for (const bool Reachable : {true, false})
                for (const bool Option : {false, true})
                    QTest::addRow("%s, X %s, %s", R.Env, Reachable ? "reachable" : "unreachable",
                                  Option ? "-platform" : "no option")
                        << QByteArray(R.Env) << Reachable << Option
                        << (Option      ? Keep
                            : Reachable ? R.Reachable
                                        : R.Unreachable);
    }
    void choosePlatform() {
        QFETCH(QByteArray, Env);
        QFETCH(bool, XReachable);
        QFETCH(bool, PlatformOption);
        QFETCH(TPlatformChoice, Choice);
        // A null pointer stands for an unset variable, which differs from one that is set but
        // empty; both cases have rows.
        QCOMPARE(ChoosePlatform(Env == "-" ? nullptr : Env.constData(), XReachable, PlatformOption),
                 Choice);
    }

    // The player is handed window ids of X windows only (or of a platform
    // that shows nothing); the message without a display names the need.
    void playerWindow() {
        QVERIFY(PlayerCanDrawOn("xcb"));
        QVERIFY(PlayerCanDrawOn("offscreen"));
        for (const char *Other : {"wayland", "wayland-egl", "eglfs", "linuxfb", "vnc", ""})
            QVERIFY2(!PlayerCanDrawOn(Other), Other);
        const std::string Message = NoDisplayMessage("");
        QVERIFY(Message.find("DISPLAY is empty") != std::string::npos);
        QVERIFY(Message.find("X11 or XWayland") != std::string::npos);
        // A display that was named but gave no connection is quoted in the message.
        QVERIFY(NoDisplayMessage(":7").find("\":7\"") != std::string::npos);
    }

    // "--" ends the options for Qt too; Qt's option values are stepped over.
    void optionsEnd_data() {
        QTest::addColumn<QStringList>("Args");
        // Index in argv of the "--" that ends the options, or argc when there is none.
        QTest::addColumn<int>("End");
        QTest::addColumn<QString>("Display"); // "-": not given
        QTest::addColumn<QString>("Medium");
        QTest::newRow("none") << QStringList{} << 1 << "-"
                              << "";
        // "--" is argv[1], so End is 1 and "-reverse" is taken as a name, not as an option.
        QTest::newRow("-- then a Qt option") << QStringList{"--", "-reverse"} << 1 << "-"
                                             << "-reverse";
        // "--" is argv[3]. The second "-display" lies behind it and must neither count as an
        // option nor change the value ":1".
        QTest::newRow("-display before --")
            << QStringList{"-display", ":1", "--", "-display"} << 3 << ":1"
            << "-display";
        // The value may be joined with "=", and two dashes work like one. Without a "--", End is
        // argc, here 3.
        QTest::newRow("--display=") << QStringList{"--display=:2", "a.avi"} << 3 << ":2"
                                    << "a.avi";
        // The "--" at index 2 is the value of -title and is stepped over, so the options run to
        // argc, 4.
        QTest::newRow("a title that is --") << QStringList{"-title", "--", "a.avi"} << 4 << "-"
                                            << "a.avi";
        QTest::newRow("-- twice") << QStringList{"--", "--"} << 1 << "-"
                                  << "--";
    }
    void optionsEnd() {
        QFETCH(QStringList, Args);
        QFETCH(int, End);
        QFETCH(QString, Display);
        QFETCH(QString, Medium);
        const TArgv Argv(Args);
        const int Argc = Argv.Count();
        QCOMPARE(OptionsEnd(Argc, Argv.data()), End);
        std::string Value;
        // Searched only up to End, so an option name after "--" is not found.
        const bool Given = QtOptionValue(End, Argv.data(), "display", Value);
        QCOMPARE(Given, Display != QLatin1String("-"));
        if (Given)
            QCOMPARE(QString::fromStdString(Value), Display);
        // What Qt leaves (here: nothing of its own) and what follows "--".
        const TCommandLine Line = ParseCommandLine(Argc, Argv.data(), true);
        QCOMPARE(QString::fromStdString(Line.Medium), Medium);
    }

    // Every name is a medium of the queue, in order, Qt's options and their
    // values stepped over; the first is the one played first.
    void media_data() {
        QTest::addColumn<QStringList>("Args");
        QTest::addColumn<QStringList>("Media");
        QTest::newRow("three") << QStringList{"a.avi", "b.avi", "c.avi"}
                               << QStringList{"a.avi", "b.avi", "c.avi"};
        // "fusion" goes with -style. Only the first free "--" is a separator; the later one is a
        // name like "-c.avi".
        QTest::newRow("options between")
            << QStringList{"a.avi", "-style", "fusion", "b.avi", "--", "-c.avi", "--"}
            << QStringList{"a.avi", "b.avi", "-c.avi", "--"};
        QTest::newRow("none") << QStringList{"-reverse"} << QStringList{};
    }
    void media() {
        QFETCH(QStringList, Args);
        QFETCH(QStringList, Media);
        const TArgv Argv(Args);
        const TCommandLine Line = ParseCommandLine(Argv.Count(), Argv.data(), true);
        QStringList Got;
        for (const std::string &M : Line.Media)
            Got << QString::fromStdString(M);
        QCOMPARE(Got, Media);
        // value(0) gives an empty string for an empty list, which is what Medium must be when no
        // name was given.
        QCOMPARE(QString::fromStdString(Line.Medium), Media.value(0));
    }
};

// Creates a core application only, so no platform plugin is loaded and the tests run where there
// is no display.
QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"
