// SPDX-License-Identifier: GPL-2.0-or-later
// The reader of one run: a thread that copies the child's output into a
// buffer; the main thread takes complete lines out of it. Plain C++. The
// class keeps the product's own name, TProcessor.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class TProcessor {
public:
    // A line longer than this is cut: its first MaxLineBytes bytes and the
    // mark are kept, the rest up to its LF is dropped.
    static constexpr std::size_t MaxLineBytes = std::size_t(1) << 20;
    static constexpr const char *LineCutMark = " [line cut: longer than 1 MB]";

    // Takes ownership of Pipe (may be -1 for a reader fed only by Append).
    explicit TProcessor(int Pipe);
    // Ends the thread (what the pipe holds is still read) and closes the pipe.
    ~TProcessor();
    TProcessor(const TProcessor &) = delete;
    TProcessor &operator=(const TProcessor &) = delete;

    // Starts the read loop on a thread of its own; does nothing without a
    // pipe or once started.
    void Resume();
    // Takes the next complete line (without its LF) out of the buffer. With
    // Arrived: the tick count (platform::GetTickCount) at which a quiet line
    // (see SetOnLines) arrived complete, 0 for any other line.
    bool ReadLine(std::string &Line, std::uint32_t *Arrived = nullptr);
    // Once no complete line is left: takes the text after the last LF, if
    // there is any.
    bool ReadTail(std::string &Line);
    // Ends the reader: what the pipe holds now is still read, then the
    // thread ends and closes the pipe, even if some other process keeps
    // the pipe's write end open.
    void Terminate();
    // Waits for the thread to end (after Terminate, or at end of data).
    void WaitFor();
    // True once the read loop has ended and closed the pipe.
    bool Finished() const;
    // Appends raw output as the read loop does (NUL bytes are dropped, long
    // lines cut).
    void Append(const char *Data, std::size_t Size);
    // Event is called, on the thread that appends, when complete lines wait
    // to be taken; then not again until ReadLine has found no complete line
    // left. Lines that begin with QuietPrefix (when it is not empty) do not
    // call it by themselves: they wait for the next take. Set before Resume.
    void SetOnLines(std::function<void()> Event, std::string QuietPrefix = std::string()) {
        FOnLines = std::move(Event);
        FQuietPrefix = std::move(QuietPrefix);
    }
    // While set, quiet lines call the event like any other (somebody waits
    // for an answer that is otherwise quiet).
    void SetWakeOnQuiet(bool Value) { FWakeOnQuiet.store(Value); }
    // Bytes in the buffer not taken yet: complete lines and the tail.
    std::size_t BufferedBytes();

private:
    void Execute();
    // Appends text without LF to the line not yet ended, up to the limit.
    void AppendToLine(const char *Data, std::size_t Size);

    std::string FBuffer;
    std::size_t FHead = 0;      // start of the first line not yet taken
    std::size_t FScanned = 0;   // bytes from FHead known to hold no LF
    std::size_t FPendingLf = 0; // complete lines not yet taken
    bool FStopping = false;
    bool FReaderWaiting = false; // the reader waits for the main thread to take lines
    bool FLinesNoticed = false;  // FOnLines was called; ReadLine has not run dry since
    std::function<void()> FOnLines;
    std::string FQuietPrefix;
    // When the latest quiet lines arrived: (number of the line, tick), at most
    // MaxStamps; the lines are numbered as they complete.
    static constexpr std::size_t MaxStamps = 16;
    std::deque<std::pair<std::uint64_t, std::uint32_t>> FStamps;
    std::uint64_t FLinesDone = 0;  // complete lines appended
    std::uint64_t FLinesTaken = 0; // complete lines taken
    std::size_t FLineStart = 0; // where the line not yet ended begins
    bool FCutting = false;      // the line not yet ended was cut; drop the rest
    mutable std::mutex FLock;
    std::condition_variable FRoom; // the main thread took lines
    int FPipe = -1;
    int FStopFd = -1;
    std::thread FThread;
    std::atomic<bool> FFinished{false};
    std::atomic<bool> FWakeOnQuiet{false};
};
