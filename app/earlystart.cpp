// SPDX-License-Identifier: GPL-2.0-or-later
#include "earlystart.h"

#include "mainfrm.h"
#include "mplayer_lib.h"
#include "playerargs.h"
#include "process.h"

#include <QCoreApplication>

#include <cstdlib>

#include <fcntl.h>

TEarlyStart::TEarlyStart(xcb_connection_t *Connection, int ScreenNumber)
    : FConnection(Connection), FScreenNumber(ScreenNumber) {
    // The player must not inherit the program's connection.
    const int Fd = xcb_get_file_descriptor(FConnection);
    ::fcntl(Fd, F_SETFD, ::fcntl(Fd, F_GETFD) | FD_CLOEXEC);
}

TEarlyStart::~TEarlyStart() {
    TMPlayer::EndEarlyRun();
    delete FEvents.data();
    xcb_disconnect(FConnection);
}

void TEarlyStart::DropEvents() {
    if (FEvents || QCoreApplication::instance() == nullptr)
        return;
    FEvents = new QSocketNotifier(xcb_get_file_descriptor(FConnection), QSocketNotifier::Read,
                                  QCoreApplication::instance());
    QObject::connect(FEvents.data(), &QSocketNotifier::activated, FEvents.data(), [this] {
        while (xcb_generic_event_t *Event = xcb_poll_for_event(FConnection))
            std::free(Event);
        // A connection the server has closed reads as ready for ever.
        if (xcb_connection_has_error(FConnection) != 0)
            FEvents->setEnabled(false);
    });
}

bool TEarlyStart::Start(const std::string &Argument) {
    if (Argument.empty() || FWindow != 0)
        return false;
    TMPlayerLaunch Launch = TMPlayer::DefaultLaunch();
    std::string Problem;
    if (!TfrmMain::MediaNameOf(Argument, TNameSource::nsCommandLine, Launch.MediaAddr, Problem))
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
    const xcb_void_cookie_t Made =
        xcb_create_window_checked(FConnection, XCB_COPY_FROM_PARENT, Window, Screen->root, 0, 0, 1,
                                  1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                                  XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, Values);
    // The window exists on the server before the player asks about it.
    if (xcb_generic_error_t *Error = xcb_request_check(FConnection, Made)) {
        std::free(Error);
        return false;
    }
    Launch.Window = Window;
    const std::string CommandLine = TMPlayer::ComposeCommandLine(Launch);
    const platform::TSpawnResult Started =
        platform::SpawnChild(SplitCommandLine(CommandLine), Launch.MPlayerPath + "/");
    if (Started.Process <= 0) {
        xcb_destroy_window(FConnection, Window);
        xcb_flush(FConnection);
        return false;
    }
    FWindow = Window;
    TMPlayerEarlyRun Run;
    Run.Process = Started.Process;
    Run.InputWrite = Started.InputWrite;
    Run.OutputRead = Started.OutputRead;
    Run.GuardWrite = Started.GuardWrite;
    Run.CommandLine = CommandLine;
    Run.Window = Window;
    TMPlayer::OfferEarlyRun(Run);
    return true;
}
