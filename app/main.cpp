// SPDX-License-Identifier: GPL-2.0-or-later
// Velmora: the program entry.
#include "commandline.h"
#include "errorreport.h"
#include "mainfrm.h"
#include "platformchoice.h"
#include "signals.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <xcb/xcb.h>

namespace {

// True when an X server answers on DisplayName (empty: Xlib's default, from
// DISPLAY). The variable alone does not tell: a stale one names nothing.
bool XDisplayReachable(const std::string &DisplayName) {
    if (DisplayName.empty() &&
        (std::getenv("DISPLAY") == nullptr || *std::getenv("DISPLAY") == '\0'))
        return false;
    xcb_connection_t *Connection =
        xcb_connect(DisplayName.empty() ? nullptr : DisplayName.c_str(), nullptr);
    const bool Ok = Connection != nullptr && xcb_connection_has_error(Connection) == 0;
    if (Connection != nullptr)
        xcb_disconnect(Connection);
    return Ok;
}

} // namespace

int main(int argc, char *argv[]) {
    // Help and version need no display.
    switch (ParseCommandLine(argc, argv, true).Action) {
    case TCommandLine::clHelp:
        std::fputs(CommandLineHelp().c_str(), stdout);
        return 0;
    case TCommandLine::clVersion:
        std::fputs(CommandLineVersion().c_str(), stdout);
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
    switch (ChoosePlatform(std::getenv("QT_QPA_PLATFORM"), XDisplayReachable(DisplayName),
                           PlatformOption)) {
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
    std::vector<char *> QtArgv(argv, argv + End);
    QtArgv.push_back(nullptr);
    int QtArgc = End;
    QApplication App(QtArgc, QtArgv.data());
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
    TfrmMain frmMain(Line.Medium);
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
