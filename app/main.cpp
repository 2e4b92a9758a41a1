// SPDX-License-Identifier: GPL-2.0-or-later
// Velmora: the program entry.
#include "commandline.h"
#include "errorreport.h"
#include "mainfrm.h"
#include "signals.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool HasPlatformOption(int argc, char *argv[]) {
    for (int I = 1; I < argc; ++I)
        if (std::strcmp(argv[I], "-platform") == 0 || std::strcmp(argv[I], "--platform") == 0 ||
            std::strncmp(argv[I], "-platform=", 10) == 0 ||
            std::strncmp(argv[I], "--platform=", 11) == 0)
            return true;
    return false;
}

bool IsSet(const char *Name) {
    const char *Value = std::getenv(Name);
    return Value != nullptr && *Value != '\0';
}

// The player draws only into X11 windows. On a Wayland session with
// XWayland, run through Qt's xcb platform unless the user chose a platform.
void PreferX11OnWayland(int argc, char *argv[]) {
    if (!IsSet("WAYLAND_DISPLAY") || !IsSet("DISPLAY") ||
        std::getenv("QT_QPA_PLATFORM") != nullptr || HasPlatformOption(argc, argv))
        return;
    setenv("QT_QPA_PLATFORM", "xcb", 1);
}

// Without any display, Qt's X11 platform ends the program with an abort and a
// core dump; say it in words instead. Only for the platform Qt would pick by
// itself (or xcb named outright): any other choice is left to Qt.
bool NoDisplay(int argc, char *argv[]) {
    if (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || HasPlatformOption(argc, argv))
        return false;
    const char *Session = std::getenv("XDG_SESSION_TYPE");
    if (Session != nullptr && std::strcmp(Session, "wayland") == 0)
        return false;
    const char *Platform = std::getenv("QT_QPA_PLATFORM");
    return Platform == nullptr || *Platform == '\0' || std::strcmp(Platform, "xcb") == 0;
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
    if (NoDisplay(argc, argv)) {
        std::fputs("velmora: cannot open a window: no display is set (DISPLAY is empty).\n",
                   stderr);
        return 1;
    }
    PreferX11OnWayland(argc, argv);
    QApplication App(argc, argv);
    Q_INIT_RESOURCE(velmora);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QGuiApplication::setDesktopFileName(QStringLiteral("velmora"));
    QApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    // Qt has taken its own options out of argv; the first argument left that
    // is no option is the medium, passed on as raw bytes.
    const TCommandLine Line = ParseCommandLine(argc, argv, false);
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
