// SPDX-License-Identifier: GPL-2.0-or-later
// The reader of a run.
#include "player/readerthread.h"

#include "platform/process.h"
#include "platform/tickcount.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {
// How much a reader still takes from the pipe after it was told to end.
constexpr std::size_t DrainLimit = 16u << 20;
// Compact the buffer once this much of its front has been taken.
constexpr std::size_t CompactAt = 64u << 10;
// While this much output waits to be taken, and complete lines are among it,
// the reader stops reading: the child then waits in its write. This keeps
// the buffer, and the time spent growing it under the lock, small whatever
// the child prints.
constexpr std::size_t MaxBuffered = 4u << 20;
// A waiting reader goes on once the main thread has taken the buffer down to
// this. Waking it at every line taken below the limit would cost a thread
// switch every few lines for as long as the flood lasts.
constexpr std::size_t ResumeAt = MaxBuffered / 2;
} // namespace

// ---------------------------------------------------------------------------

TProcessor::TProcessor(int Pipe) : FPipe(Pipe) {
    FStopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (FPipe >= 0) {
        const int Flags = ::fcntl(FPipe, F_GETFL);
        ::fcntl(FPipe, F_SETFL, Flags | O_NONBLOCK);
    }
}

TProcessor::~TProcessor() {
    Terminate();
    WaitFor();
    platform::CloseFd(FPipe);
    platform::CloseFd(FStopFd);
}

void TProcessor::Resume() {
    if (FThread.joinable() || FPipe < 0)
        return;
    FThread = std::thread([this] { Execute(); });
}

void TProcessor::Terminate() {
    {
        std::lock_guard<std::mutex> Guard(FLock);
        FStopping = true;
    }
    FRoom.notify_all();
    if (FStopFd >= 0) {
        const std::uint64_t One = 1;
        ssize_t Ignored = ::write(FStopFd, &One, sizeof One);
        (void)Ignored;
    }
}

void TProcessor::WaitFor() {
    if (FThread.joinable())
        FThread.join();
}

bool TProcessor::Finished() const {
    return FFinished.load();
}

void TProcessor::AppendToLine(const char *Data, std::size_t Size) {
    if (FCutting)
        return; // the rest of a line that was cut
    const std::size_t Have = FBuffer.size() - FLineStart;
    if (Have + Size <= MaxLineBytes) {
        FBuffer.append(Data, Size);
        return;
    }
    FBuffer.append(Data, MaxLineBytes - Have);
    FBuffer.append(LineCutMark);
    FCutting = true;
}

void TProcessor::Append(const char *Data, std::size_t Size) {
    bool Notice = false;
    // A quiet line is an answer whose time of arrival counts (the player's
    // position at that moment); the clock is read once per read.
    const std::uint32_t Now =
        FQuietPrefix.empty() ? 0 : std::max<std::uint32_t>(platform::GetTickCount(), 1);
    {
        std::lock_guard<std::mutex> Guard(FLock);
        bool News = false; // a complete line that is not quiet
        const char *End = Data + Size;
        while (Data < End) {
            // NUL bytes carry no text; drop them and keep what follows.
            const void *Nul = std::memchr(Data, 0, static_cast<std::size_t>(End - Data));
            const char *Stop = Nul ? static_cast<const char *>(Nul) : End;
            while (Data < Stop) {
                const void *Found = std::memchr(Data, '\n', static_cast<std::size_t>(Stop - Data));
                const char *Lf = static_cast<const char *>(Found);
                AppendToLine(Data, static_cast<std::size_t>((Lf ? Lf : Stop) - Data));
                if (!Lf) {
                    Data = Stop;
                    break;
                }
                const bool Quiet =
                    !FQuietPrefix.empty() && FBuffer.size() - FLineStart >= FQuietPrefix.size() &&
                    FBuffer.compare(FLineStart, FQuietPrefix.size(), FQuietPrefix) == 0;
                if (Quiet) {
                    if (FStamps.size() == MaxStamps)
                        FStamps.pop_front();
                    FStamps.emplace_back(FLinesDone, Now);
                }
                if (!News && FOnLines)
                    News = !Quiet || FWakeOnQuiet.load();
                FBuffer += '\n';
                ++FPendingLf;
                ++FLinesDone;
                FLineStart = FBuffer.size();
                FCutting = false;
                Data = Lf + 1;
            }
            Data = Nul ? Stop + 1 : End;
        }
        // One notice until the taker has run dry: a burst of output costs
        // the main thread one wake-up, not one per read.
        if (News && !FLinesNoticed)
            Notice = FLinesNoticed = true;
    }
    if (Notice)
        FOnLines();
}

std::size_t TProcessor::BufferedBytes() {
    std::lock_guard<std::mutex> Guard(FLock);
    return FBuffer.size() - FHead;
}

bool TProcessor::ReadLine(std::string &Line, std::uint32_t *Arrived) {
    std::lock_guard<std::mutex> Guard(FLock);
    const std::size_t From = FHead + FScanned;
    const std::size_t Size = FBuffer.size();
    const void *Lf = From < Size ? std::memchr(FBuffer.data() + From, '\n', Size - From) : nullptr;
    if (!Lf) {
        FScanned = Size - FHead;
        FLinesNoticed = false; // the next complete line is news again
        return false;
    }
    const std::size_t Pos =
        static_cast<std::size_t>(static_cast<const char *>(Lf) - FBuffer.data());
    Line.assign(FBuffer, FHead, Pos - FHead);
    FHead = Pos + 1;
    FScanned = 0;
    --FPendingLf;
    const std::uint64_t Number = FLinesTaken++;
    while (!FStamps.empty() && FStamps.front().first < Number)
        FStamps.pop_front();
    std::uint32_t Stamp = 0;
    if (!FStamps.empty() && FStamps.front().first == Number) {
        Stamp = FStamps.front().second;
        FStamps.pop_front();
    }
    if (Arrived != nullptr)
        *Arrived = Stamp;
    if (FHead == Size) {
        FBuffer.clear();
        if (FBuffer.capacity() > 2 * MaxBuffered)
            std::string().swap(FBuffer); // after one huge line
        FHead = 0;
        FLineStart = 0;
    } else if (FHead >= CompactAt && FHead * 2 >= Size) {
        FBuffer.erase(0, FHead);
        FLineStart -= FHead;
        FHead = 0;
    }
    // The reader may wait for room, or for the last line to go.
    if (FReaderWaiting && (FPendingLf == 0 || FBuffer.size() - FHead < ResumeAt))
        FRoom.notify_one();
    return true;
}

bool TProcessor::ReadTail(std::string &Line) {
    std::lock_guard<std::mutex> Guard(FLock);
    if (FPendingLf > 0 || FHead >= FBuffer.size())
        return false;
    Line.assign(FBuffer, FHead, std::string::npos);
    FBuffer.clear();
    FHead = FScanned = FLineStart = 0;
    FCutting = false;
    if (FReaderWaiting)
        FRoom.notify_one();
    return true;
}

void TProcessor::Execute() {
    {
        std::lock_guard<std::mutex> Guard(FLock);
        FBuffer.clear();
        FBuffer.reserve(64u << 10);
        FHead = FScanned = FPendingLf = FLineStart = 0;
        FCutting = false;
        FStamps.clear();
        FLinesDone = FLinesTaken = 0;
    }
    char Buf[1025];
    bool Stopping = false;
    std::size_t Drained = 0;
    for (;;) {
        {
            // Wait for room while the main thread has lines to take.
            std::unique_lock<std::mutex> Guard(FLock);
            if (!FStopping && FPendingLf > 0 && FBuffer.size() - FHead >= MaxBuffered) {
                FReaderWaiting = true;
                FRoom.wait(Guard, [this] {
                    return FStopping || FPendingLf == 0 || FBuffer.size() - FHead < ResumeAt;
                });
                FReaderWaiting = false;
            }
        }
        if (!Stopping) {
            pollfd Fds[2] = {{FPipe, POLLIN, 0}, {FStopFd, POLLIN, 0}};
            const int R = ::poll(Fds, 2, -1);
            if (R < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (Fds[1].revents & POLLIN)
                Stopping = true;
            else if (!(Fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
        }
        const ssize_t N = ::read(FPipe, Buf, 1024);
        if (N < 0 && errno == EINTR)
            continue;
        if (N < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (Stopping)
                break; // everything the pipe held has been taken
            continue;
        }
        if (N <= 0)
            break; // end of data, or the pipe failed
        Append(Buf, static_cast<std::size_t>(N));
        if (Stopping && (Drained += static_cast<std::size_t>(N)) >= DrainLimit)
            break;
    }
    // The reader is the only user of the read end: it closes it itself.
    platform::CloseFd(FPipe);
    FFinished.store(true);
}
