// SPDX-License-Identifier: GPL-2.0-or-later
#include "startup/displaycheck.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <sys/uio.h>
#include <xcb/xcbext.h>

#include "launcher/videoout.h"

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

} // namespace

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

void PassVideoOut(const char *VideoOut) {
    const char *Display = std::getenv("DISPLAY");
    if (VideoOut != nullptr && Display != nullptr)
        ::setenv(VELMORA_VIDEO_OUT_ENV, (std::string(VideoOut) + "@" + Display).c_str(), 1);
    else
        ::unsetenv(VELMORA_VIDEO_OUT_ENV);
}
