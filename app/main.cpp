// SPDX-License-Identifier: GPL-2.0-or-later
// Velmora: the program. Before the Qt application exists it checks its X
// display and, there, starts the player on the medium at once, on an X
// window of its own; the window's component takes that run over once it is
// built. The player's start-up, the longest part of the way to the first
// picture, so runs while Qt starts and the window is built.
#include "commandline.h"
#include "displaycheck.h"
#include "earlyplayer.h"
#include "earlystart.h"
#include "errorreport.h"
#include "mainfrm.h"
#include "platformchoice.h"
#include "process.h"
#include "signals.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

int main(int argc, char *argv[]) {
    // Before anything opens a descriptor: a closed standard stream would
    // give its number to the X connection (and Qt's warnings into it) or to
    // a player's pipe.
    platform::OpenStandardStreams();
    // Help and version need no display.
    const TCommandLine Early = ParseCommandLine(argc, argv, true);
    switch (Early.Action) {
    case TCommandLine::clHelp:
    case TCommandLine::clVersion:
        std::fputs((Early.Action == TCommandLine::clHelp ? CommandLineHelp() : CommandLineVersion())
                       .c_str(),
                   stdout);
        return 0;
    default:
        break;
    }
    // Qt sees only what comes before "--": after it, every argument is a
    // name, even one that looks like one of Qt's options.
    const int End = OptionsEnd(argc, argv);
    std::string DisplayName;
    QtOptionValue(End, argv, "display", DisplayName);
    std::string Unused;
    const bool PlatformOption = QtOptionValue(End, argv, "platform", Unused);
    // The display is asked once, on a connection that, for the default
    // display, stays open for the player started below; the launcher is
    // told its video output there.
    const char *VideoOut = nullptr;
    xcb_connection_t *Connection = nullptr;
    int ScreenNumber = 0;
    const bool Reachable = XDisplayReachable(DisplayName, VideoOut, Connection, ScreenNumber);
    PassVideoOut(VideoOut);
    const TPlatformChoice Choice =
        ChoosePlatform(std::getenv("QT_QPA_PLATFORM"), Reachable, PlatformOption);
    // On the default display, with xcb chosen, the medium of the command
    // line starts now, before Qt. Another display, a platform of the command
    // line's or no medium: the window starts everything, once it is built.
    // The run goes on offer to the window's component, which takes it over
    // once it exists. (Both go after the application: a run nobody took
    // ends with it; the run's window, with its connection, after that.)
    std::optional<TEarlyPlayer> EarlyPlayer;
    std::optional<TEarlyStart> EarlyStart;
    if (Connection != nullptr) {
        if (Choice == TPlatformChoice::pcUseXcb && Early.Action == TCommandLine::clRun) {
            EarlyPlayer.emplace(Connection, ScreenNumber);
            if (EarlyPlayer->Start(Early.Medium))
                EarlyStart.emplace(*EarlyPlayer);
            else
                EarlyPlayer.reset();
        } else
            xcb_disconnect(Connection);
    }
    switch (Choice) {
    case TPlatformChoice::pcNoDisplay: {
        const char *Env = std::getenv("DISPLAY");
        const std::string Tried = !DisplayName.empty() ? DisplayName : Env ? Env : "";
        std::fprintf(stderr, "velmora: %s\n", NoDisplayMessage(Tried).c_str());
        return 1;
    }
    case TPlatformChoice::pcUseXcb:
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        break;
    case TPlatformChoice::pcKeep:
        break;
    }
    // The player draws on the display the window is on: it gets the one Qt
    // connects to, whatever the environment said.
    if (!DisplayName.empty())
        ::setenv("DISPLAY", DisplayName.c_str(), 1);
    std::vector<char *> QtArgv(argv, argv + End);
    QtArgv.push_back(nullptr);
    int QtArgc = End;
    QApplication App(QtArgc, QtArgv.data());
    if (EarlyStart)
        EarlyStart->DropEvents();
    Q_INIT_RESOURCE(velmora);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QGuiApplication::setDesktopFileName(QStringLiteral("velmora"));
    QApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    // Qt has taken its own options out of its part; the first argument left
    // that is no option, there or after "--", is the medium, passed on as
    // raw bytes.
    std::vector<const char *> Rest(QtArgv.begin(), QtArgv.begin() + QtArgc);
    Rest.insert(Rest.end(), argv + End, argv + argc);
    const TCommandLine Line = ParseCommandLine(int(Rest.size()), Rest.data(), false);
    if (Line.Action == TCommandLine::clError) {
        std::fprintf(stderr, "%s\nTry 'velmora --help' for more information.\n",
                     Line.Error.c_str());
        return 1;
    }
    // The window starts the player on the medium while it is built, as soon
    // as its video panel has a window to draw into: the player's own start-up
    // then overlaps the showing of the window.
    TfrmMain frmMain(Line.Media);
    // The window has started its medium: a run it did not take is not its.
    TMPlayer::EndEarlyRun();
    frmMain.show();
    // Asked to end (a logout, Ctrl+C, kill): the same way as File > Close.
    platform::OnQuitSignal([&frmMain] { frmMain.close(); });
    QTimer::singleShot(0, &frmMain, [] {
        // Reading the pictures starts the image readers; the window need not
        // wait for that.
        QIcon Icon;
        for (const char *Size : {"16", "32", "128"})
            Icon.addFile(QStringLiteral(":/icons/velmora-%1.png").arg(QLatin1String(Size)));
        QApplication::setWindowIcon(Icon);
    });
    return QApplication::exec();
}
