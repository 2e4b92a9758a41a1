// SPDX-License-Identifier: GPL-2.0-or-later
#include "earlyplayer.h"

#include "outsidename.h"
#include "process.h"
#include "windowsize.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace {

void WriteAllOf(int Fd, const std::string &Text) {
    std::size_t Done = 0;
    while (Done < Text.size()) {
        const ssize_t N = ::write(Fd, Text.data() + Done, Text.size() - Done);
        if (N < 0 && errno == EINTR)
            continue;
        if (N <= 0)
            return; // the player has gone: its end is told as any run's
        Done += static_cast<std::size_t>(N);
    }
}

} // namespace

TEarlyPlayer::TEarlyPlayer(xcb_connection_t *Connection, int ScreenNumber)
    : FConnection(Connection), FScreenNumber(ScreenNumber) {
    // The player must not inherit the program's connection.
    const int Fd = xcb_get_file_descriptor(FConnection);
    const int Flags = ::fcntl(Fd, F_GETFD);
    if (Flags >= 0)
        ::fcntl(Fd, F_SETFD, Flags | FD_CLOEXEC);
}

TEarlyPlayer::~TEarlyPlayer() {
    EndUnclaimedRun(FRun);
    xcb_disconnect(FConnection);
}

bool TEarlyPlayer::Start(const std::string &Argument) {
    if (Argument.empty() || FWindow != 0)
        return false;
    TMPlayerLaunch Launch = DefaultPlayerLaunch();
    std::string Problem;
    if (!MediaAddrOf(Argument, TNameSource::nsCommandLine, Launch.MediaAddr, Problem))
        return false;
    xcb_screen_iterator_t Screens = xcb_setup_roots_iterator(xcb_get_setup(FConnection));
    for (int I = 0; I < FScreenNumber && Screens.rem > 0; ++I)
        xcb_screen_next(&Screens);
    if (Screens.rem <= 0)
        return false;
    const xcb_screen_t *Screen = Screens.data;
    // Black, left alone by a window manager, and unmapped: the player draws
    // into it unseen until the panel takes it, maps it and gives it its size.
    const xcb_window_t Window = xcb_generate_id(FConnection);
    const std::uint32_t Values[] = {Screen->black_pixel, 1};
    const xcb_void_cookie_t Made = xcb_create_window_checked(
        FConnection, XCB_COPY_FROM_PARENT, Window, Screen->root, 0, 0, NewPanelWidth,
        NewPanelHeight, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
        XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, Values);
    // The window exists on the server before the player asks about it.
    if (xcb_generic_error_t *Error = xcb_request_check(FConnection, Made)) {
        std::free(Error);
        return false;
    }
    Launch.Window = Window;
    const std::string CommandLine = ComposePlayerCommandLine(Launch);
    const platform::TSpawnResult Started =
        platform::SpawnChild(SplitCommandLine(CommandLine), Launch.MPlayerPath + "/");
    if (Started.Process <= 0) {
        xcb_destroy_window(FConnection, Window);
        xcb_flush(FConnection);
        return false;
    }
    // The player's first commands wait in its new pipe, which holds them
    // whole; the component that takes the run does not send them again.
    WriteAllOf(Started.InputWrite, PlayerStartCommands(Launch));
    FWindow = Window;
    FRun.Process = Started.Process;
    FRun.InputWrite = Started.InputWrite;
    FRun.OutputRead = Started.OutputRead;
    FRun.GuardWrite = Started.GuardWrite;
    FRun.CommandLine = CommandLine;
    FRun.Window = Window;
    return true;
}

bool TEarlyPlayer::TakeRun(TMPlayerEarlyRun &Out) {
    if (FRun.Process <= 0)
        return false;
    Out = FRun;
    FRun = TMPlayerEarlyRun();
    return true;
}
