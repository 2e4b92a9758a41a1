// SPDX-License-Identifier: GPL-2.0-or-later
// Velmora: the program entry.
#include "commandline.h"
#include "earlystart.h"
#include "errorreport.h"
#include "mainfrm.h"
#include "platformchoice.h"
#include "signals.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <sys/uio.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include "videoout.h"

namespace {

// The number of XVideo adaptors on Root. The request is made by hand, as
// libxcb-xv would make it (QueryAdaptors, minor opcode 1), so that the
// program needs no XVideo library.
int XvAdaptorCount(xcb_connection_t *Connection, xcb_window_t Root) {
    static xcb_extension_t XvId = {"XVideo", 0};
    static const xcb_protocol_request_t Request = {2, &XvId, 1, 0};
    struct {
        std::uint8_t Major, Minor;
        std::uint16_t Length;
        xcb_window_t Window;
    } Out{0, 0, 0, Root};
    iovec Parts[4] = {};
    Parts[2].iov_base = &Out;
    Parts[2].iov_len = sizeof Out;
    const unsigned Sequence =
        xcb_send_request(Connection, XCB_REQUEST_CHECKED, Parts + 2, &Request);
    xcb_generic_error_t *Error = nullptr;
    void *Reply = xcb_wait_for_reply(Connection, Sequence, &Error);
    std::uint16_t Count = 0; // after the reply's 8-byte header
    if (Reply != nullptr)
        std::memcpy(&Count, static_cast<const char *>(Reply) + 8, sizeof Count);
    std::free(Reply);
    std::free(Error);
    return Count;
}

// The video output list the launcher would choose on this display
// (videoout.h): the three extensions in one round trip, XVideo's adaptors in
// a second when it is there.
const char *VideoOutChoice(xcb_connection_t *Connection, int ScreenNumber) {
    xcb_screen_iterator_t Screens = xcb_setup_roots_iterator(xcb_get_setup(Connection));
    for (int I = 0; I < ScreenNumber && Screens.rem > 0; ++I)
        xcb_screen_next(&Screens);
    if (Screens.rem <= 0)
        return nullptr;
    const auto Ask = [Connection](const char *Name) {
        return xcb_query_extension(Connection, static_cast<std::uint16_t>(std::strlen(Name)), Name);
    };
    const xcb_query_extension_cookie_t Asked[] = {Ask("XVideo"), Ask("DRI3"), Ask("DRI2")};
    bool Present[3] = {};
    for (int I = 0; I < 3; ++I) {
        xcb_query_extension_reply_t *Reply =
            xcb_query_extension_reply(Connection, Asked[I], nullptr);
        Present[I] = Reply != nullptr && Reply->present;
        std::free(Reply);
    }
    const bool Adaptors = Present[0] && XvAdaptorCount(Connection, Screens.data->root) > 0;
    return velmora_video_out_choice(Adaptors, Present[1] || Present[2]);
}

// True when an X server answers on DisplayName (empty: Xlib's default, from
// DISPLAY). The variable alone does not tell: a stale one names nothing.
// For the default display, VideoOut receives the launcher's video output
// list there, or null, and Kept the open connection with its screen number
// (the caller closes it); otherwise Kept is null.
bool XDisplayReachable(const std::string &DisplayName, const char *&VideoOut,
                       xcb_connection_t *&Kept, int &KeptScreen) {
    VideoOut = nullptr;
    Kept = nullptr;
    if (DisplayName.empty() &&
        (std::getenv("DISPLAY") == nullptr || *std::getenv("DISPLAY") == '\0'))
        return false;
    int ScreenNumber = 0;
    xcb_connection_t *Connection =
        xcb_connect(DisplayName.empty() ? nullptr : DisplayName.c_str(), &ScreenNumber);
    const bool Ok = Connection != nullptr && xcb_connection_has_error(Connection) == 0;
    if (Ok && DisplayName.empty()) {
        VideoOut = VideoOutChoice(Connection, ScreenNumber);
        Kept = Connection;
        KeptScreen = ScreenNumber;
        return true;
    }
    if (Connection != nullptr)
        xcb_disconnect(Connection);
    return Ok;
}

} // namespace

int main(int argc, char *argv[]) {
    // Help and version need no display.
    const TCommandLine Early = ParseCommandLine(argc, argv, true);
    switch (Early.Action) {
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
    const char *VideoOut = nullptr;
    xcb_connection_t *Connection = nullptr;
    int ScreenNumber = 0;
    const bool Reachable = XDisplayReachable(DisplayName, VideoOut, Connection, ScreenNumber);
    // The launcher takes the list for this display instead of asking the
    // display again on the way to the player (only one the program made).
    if (VideoOut != nullptr)
        setenv(VELMORA_VIDEO_OUT_ENV,
               (std::string(VideoOut) + "@" + std::getenv("DISPLAY")).c_str(), 1);
    else
        unsetenv(VELMORA_VIDEO_OUT_ENV);
    const TPlatformChoice Choice =
        ChoosePlatform(std::getenv("QT_QPA_PLATFORM"), Reachable, PlatformOption);
    // On X, the player starts now, on a window of its own that the panel
    // takes over once it exists: its start-up runs while Qt starts. (Goes
    // after the application: a run nobody took ends with it.)
    std::optional<TEarlyStart> EarlyStart;
    if (Connection != nullptr) {
        if (Choice == TPlatformChoice::pcUseXcb) {
            EarlyStart.emplace(Connection, ScreenNumber);
            EarlyStart->Start(Early.Medium);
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
    TfrmMain frmMain(Line.Medium);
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
