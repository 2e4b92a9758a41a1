// SPDX-License-Identifier: GPL-2.0-or-later
#include "startup/earlyplayer.h"

#include "platform/process.h"
#include "player/outsidename.h"
#include "startup/windowsize.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Starts the player on an unmapped X window and carries the running process across exec to the
// program that takes it over. Start makes the window and the run, HandOver moves the run out of
// the object, and PassHandOverOnExec writes it to an environment variable and opens its
// descriptors to exec. On the other side TakeHandOver reads the variable back, checks each number
// against what the process holds, and closes the descriptors to later execs again. Whoever holds
// the run must end it or pass it on: the destructor and EndHandOver do so for one that nobody
// took.
void SetCloseOnExec(int Fd, bool On) {
    const int Flags = ::fcntl(Fd, F_GETFD);
    if (Flags >= 0)
        ::fcntl(Fd, F_SETFD, On ? Flags | FD_CLOEXEC : Flags & ~FD_CLOEXEC);
}

// A negative or closed descriptor gives false, so callers need no check of their own.
bool IsKind(int Fd, mode_t Kind) {
    struct stat St {};
    return Fd >= 0 && ::fstat(Fd, &St) == 0 && (St.st_mode & S_IFMT) == Kind;
}

// A number of the hand-over's text: decimal digits only, within Max.
bool ReadNumber(const std::string &Text, std::size_t &Pos, unsigned long long Max,
                unsigned long long &Value) {
    const std::size_t Start = Pos;
    Value = 0;
    while (Pos < Text.size() && Text[Pos] >= '0' && Text[Pos] <= '9') {
        const unsigned Digit = static_cast<unsigned>(Text[Pos] - '0');
        // Tests before multiplying, so Value cannot pass Max or wrap. With Max 1048576 and 104857
        // read so far, a digit 6 is accepted, as (1048576 - 6) / 10 is 104857, but a digit 7 gives
        // 104856 and is refused. Max must be at least 9, or the subtraction would wrap.
        if (Value > (Max - Digit) / 10)
            return false;
        Value = Value * 10 + Digit;
        ++Pos;
    }
    // The blank after the digits is required and stepped over, which leaves Pos at the start of
    // the next field.
    if (Pos == Start || Pos >= Text.size() || Text[Pos] != ' ')
        return false;
    ++Pos;
    return true;
}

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
    SetCloseOnExec(xcb_get_file_descriptor(FConnection), true);
}

TEarlyPlayer::~TEarlyPlayer() {
    // The run is ended while the connection that owns its window is still open.
    EndUnclaimedRun(FRun);
    xcb_disconnect(FConnection);
}

bool TEarlyPlayer::Start(const std::string &Argument) {
    // FWindow stays set after HandOver, so one object starts at most one player.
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
    // The values must stand in the order of their mask bits: the back pixel comes before
    // override-redirect.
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
    // The window id has to be in Launch before the command line is composed from it.
    Launch.Window = Window;
    const std::string CommandLine = ComposePlayerCommandLine(Launch);
    const platform::TSpawnResult Started =
        platform::SpawnChild(SplitCommandLine(CommandLine), Launch.MPlayerPath + "/");
    if (Started.Process <= 0) {
        xcb_destroy_window(FConnection, Window);
        // Requests wait in xcb's buffer, so the removal is pushed out here instead of waiting for
        // a later call.
        xcb_flush(FConnection);
        return false;
    }
    // The player's first commands wait in its new pipe, which holds them
    // whole; the window program does not send them again.
    WriteAllOf(Started.InputWrite, PlayerStartCommands(Launch));
    // The fields are set only once a process runs, so after a failed start the object still counts
    // as unused.
    FWindow = Window;
    FRun.Process = Started.Process;
    FRun.InputWrite = Started.InputWrite;
    FRun.OutputRead = Started.OutputRead;
    FRun.GuardWrite = Started.GuardWrite;
    FRun.CommandLine = CommandLine;
    FRun.Window = Window;
    return true;
}

bool TEarlyPlayer::HandOver(TEarlyHandOver &Out) {
    if (FRun.Process <= 0)
        return false;
    // The duplicate is made before anything is moved: if it fails, this object still holds the
    // run. It is closed on exec until PassHandOverOnExec changes that.
    const int Connection = ::fcntl(xcb_get_file_descriptor(FConnection), F_DUPFD_CLOEXEC, 0);
    if (Connection < 0)
        return false;
    Out.Connection = Connection;
    Out.Run = FRun;
    // Without this reset the destructor would end the run just given away.
    FRun = TMPlayerEarlyRun();
    return true;
}

// The command line goes last because it may contain blanks: six numbers, as in "5 1234 6 7 8
// 4194305 ", and then the rest of the text unchanged.
std::string EncodeHandOver(const TEarlyHandOver &HandOver) {
    const TMPlayerEarlyRun &Run = HandOver.Run;
    return std::to_string(HandOver.Connection) + ' ' + std::to_string(Run.Process) + ' ' +
           std::to_string(Run.InputWrite) + ' ' + std::to_string(Run.OutputRead) + ' ' +
           std::to_string(Run.GuardWrite) + ' ' + std::to_string(Run.Window) + ' ' +
           Run.CommandLine;
}

bool DecodeHandOver(const std::string &Text, TEarlyHandOver &Out) {
    // These limits also keep the casts to int and pid_t below from losing anything.
    constexpr unsigned long long MaxFd = 1u << 20;
    constexpr unsigned long long MaxPid = 1u << 22; // the kernel's limit
    constexpr unsigned long long MaxWindow = 0xffffffffu;
    unsigned long long V[6] = {};
    const unsigned long long Max[6] = {MaxFd, MaxPid, MaxFd, MaxFd, MaxFd, MaxWindow};
    std::size_t Pos = 0;
    for (int I = 0; I < 6; ++I)
        if (!ReadNumber(Text, Pos, Max[I], V[I]))
            return false;
    // Zero is a valid descriptor but neither a process nor a window here, and the command line
    // must not be empty.
    if (V[1] == 0 || V[5] == 0 || Pos >= Text.size())
        return false;
    TEarlyHandOver H;
    H.Connection = static_cast<int>(V[0]);
    H.Run.Process = static_cast<pid_t>(V[1]);
    H.Run.InputWrite = static_cast<int>(V[2]);
    H.Run.OutputRead = static_cast<int>(V[3]);
    H.Run.GuardWrite = static_cast<int>(V[4]);
    H.Run.Window = V[5];
    H.Run.CommandLine = Text.substr(Pos);
    Out = H;
    return true;
}

// Meant for the moment before exec, since any child started in between would inherit these
// descriptors too.
void PassHandOverOnExec(const TEarlyHandOver &HandOver) {
    const TMPlayerEarlyRun &Run = HandOver.Run;
    for (const int Fd : {HandOver.Connection, Run.InputWrite, Run.OutputRead, Run.GuardWrite})
        SetCloseOnExec(Fd, false);
    ::setenv(EarlyRunVariable, EncodeHandOver(HandOver).c_str(), 1);
}

bool TakeHandOver(TEarlyHandOver &Out) {
    const char *Value = std::getenv(EarlyRunVariable);
    // The text is copied first, because the pointer from getenv may not outlive the removal of the
    // variable.
    const std::string Text = Value != nullptr ? Value : "";
    ::unsetenv(EarlyRunVariable);
    TEarlyHandOver H;
    if (Text.empty() || !DecodeHandOver(Text, H))
        return false;
    const TMPlayerEarlyRun &Run = H.Run;
    // A child of this process (running, or ended and not yet reaped: then
    // its end is told as any run's), not reaped here.
    siginfo_t Info{};
    // For a child still running, WNOHANG makes this return 0 at once; a process that is no child
    // of this one makes it fail.
    if (::waitid(P_PID, static_cast<id_t>(Run.Process), &Info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return false;
    if (!IsKind(H.Connection, S_IFSOCK) || !IsKind(Run.InputWrite, S_IFIFO) ||
        !IsKind(Run.OutputRead, S_IFIFO) || !IsKind(Run.GuardWrite, S_IFIFO))
        return false;
    const int Fds[] = {H.Connection, Run.InputWrite, Run.OutputRead, Run.GuardWrite};
    // The four must differ, or one descriptor would be closed twice: in "5 1234 6 6 8" both sixes
    // could pass as pipes above.
    for (int I = 0; I < 4; ++I)
        for (int J = I + 1; J < 4; ++J)
            if (Fds[I] == Fds[J])
                return false;
    // Flags change only after every check has passed, so descriptors of a refused hand-over stay
    // as they were.
    for (const int Fd : Fds)
        SetCloseOnExec(Fd, true);
    Out = H;
    return true;
}

void EndHandOver(TEarlyHandOver &HandOver) {
    EndUnclaimedRun(HandOver.Run);
    platform::CloseFd(HandOver.Connection);
}
