// SPDX-License-Identifier: GPL-2.0-or-later
// Velmora's window program: run by the program's entry (starter.cpp) in its
// place, with the player it may have started already.
#include "mainwindow/earlystart.h"
#include "mainwindow/mainfrm.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "startup/commandline.h"
#include "startup/displaycheck.h"
#include "startup/platformchoice.h"
#include "ui/errorreport.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <sys/prctl.h>

int main(int argc, char *argv[]) {
    // Before anything opens a descriptor: a closed standard stream would
    // give its number to the X connection (and Qt's warnings into it) or to
    // a player's pipe.
    platform::OpenStandardStreams();
    // Known by the command's name, as the entry was.
    ::prctl(PR_SET_NAME, "velmora", 0, 0, 0);
    // A player the entry started, checked against what this process holds.
    TEarlyHandOver HandOver;
    const bool HandedOver = TakeHandOver(HandOver);
    // Help and version need no display.
    const TCommandLine Early = ParseCommandLine(argc, argv, true);
    switch (Early.Action) {
    case TCommandLine::clHelp:
    case TCommandLine::clVersion:
        if (HandedOver)
            EndHandOver(HandOver);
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
    // The entry checked the display of a run it started, and told the
    // launcher its video output there.
    bool Reachable = HandedOver;
    if (!HandedOver) {
        const char *VideoOut = nullptr;
        xcb_connection_t *Connection = nullptr;
        int ScreenNumber = 0;
        Reachable = XDisplayReachable(DisplayName, VideoOut, Connection, ScreenNumber);
        if (Connection != nullptr)
            xcb_disconnect(Connection);
        PassVideoOut(VideoOut);
    }
    const TPlatformChoice Choice =
        ChoosePlatform(std::getenv("QT_QPA_PLATFORM"), Reachable, PlatformOption);
    // The run goes on offer to the window's component, which takes it over
    // once it exists. (Goes after the application: a run nobody took ends
    // with it.)
    std::optional<TEarlyStart> EarlyStart;
    if (HandedOver) {
        if (Choice == TPlatformChoice::pcUseXcb && DisplayName.empty())
            EarlyStart.emplace(HandOver);
        else
            EndHandOver(HandOver);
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
    // The next medium goes to a player that has started already.
    frmMain.Player()->SetSparePlayer(true);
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
