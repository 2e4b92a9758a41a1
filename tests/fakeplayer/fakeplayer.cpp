// SPDX-License-Identifier: GPL-2.0-or-later
// A stand-in for the external player, for deterministic tests.
//
// It records its arguments and every line it reads on stdin into files in its
// current folder, runs a small script from "script.txt" and then serves slave
// commands like a quiet MPlayer. See README.md for the files and the script
// commands. POSIX and the C++ standard library only, so that it starts fast.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// ---- Output ---------------------------------------------------------------

// Writes all of Data to Fd; errors (a closed or broken pipe) are ignored.
void WriteAll(int Fd, const char *Data, size_t Size) {
    while (Fd >= 0 && Size > 0) {
        const ssize_t N = ::write(Fd, Data, Size);
        if (N < 0 && errno == EINTR)
            continue;
        if (N <= 0)
            return;
        Data += N;
        Size -= static_cast<size_t>(N);
    }
}

void WriteAll(int Fd, const std::string &Text) {
    WriteAll(Fd, Text.data(), Text.size());
}

void PrintLine(int Fd, const std::string &Text) {
    WriteAll(Fd, Text + "\n");
}

// Writes Line + LF Count times, in large chunks.
void WriteRepeated(const std::string &Line, unsigned long long Count) {
    const std::string One = Line + "\n";
    const size_t PerChunk = std::max<size_t>(1, (64 * 1024) / One.size());
    std::string Chunk;
    Chunk.reserve(PerChunk * One.size());
    for (size_t I = 0; I < PerChunk; ++I)
        Chunk += One;
    while (Count > 0) {
        const unsigned long long N = std::min<unsigned long long>(Count, PerChunk);
        WriteAll(STDOUT_FILENO, Chunk.data(), static_cast<size_t>(N) * One.size());
        Count -= N;
    }
}

// Writes a file in the current folder in one piece: readers never see it half written.
void WriteFileAtomic(const std::string &Name, const std::string &Content) {
    const std::string Tmp = Name + ".tmp";
    const int Fd = ::open(Tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (Fd < 0) {
        std::perror(("fakeplayer: " + Tmp).c_str());
        ::_exit(2);
    }
    WriteAll(Fd, Content);
    ::close(Fd);
    ::rename(Tmp.c_str(), Name.c_str());
}

// ---- Text -----------------------------------------------------------------

int HexDigit(char C) {
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'a' && C <= 'f')
        return C - 'a' + 10;
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    return -1;
}

// Decodes \n \r \t \\ \0 and \xHH; any other backslash stays as it is.
std::string Unescape(const std::string &In) {
    static const std::string From = "nrt\\0";
    static const std::string To("\n\r\t\\\0", 5);
    std::string Out;
    for (size_t I = 0; I < In.size(); ++I) {
        if (In[I] != '\\' || I + 1 >= In.size()) {
            Out += In[I];
            continue;
        }
        const char C = In[I + 1];
        if (C == 'x' && I + 3 < In.size() && HexDigit(In[I + 2]) >= 0 && HexDigit(In[I + 3]) >= 0) {
            Out += static_cast<char>(HexDigit(In[I + 2]) * 16 + HexDigit(In[I + 3]));
            I += 3;
        } else if (From.find(C) != std::string::npos) {
            Out += To[From.find(C)];
            ++I;
        } else {
            Out += '\\';
        }
    }
    return Out;
}

bool ParseNumber(const std::string &Text, unsigned long long &Value) {
    if (Text.empty() || Text[0] < '0' || Text[0] > '9')
        return false;
    char *End = nullptr;
    errno = 0;
    Value = std::strtoull(Text.c_str(), &End, 10);
    return errno == 0 && *End == '\0';
}

// Splits "WORD REST" at the first blank; REST keeps everything after that blank.
void SplitFirst(const std::string &Line, std::string &Word, std::string &Rest) {
    const size_t Blank = Line.find(' ');
    Word = Line.substr(0, Blank);
    Rest = Blank == std::string::npos ? std::string() : Line.substr(Blank + 1);
}

// ---- Standard input -------------------------------------------------------

// Everything read on stdin, shared between the reader thread and the main thread.
struct TInput {
    std::mutex Lock;
    std::condition_variable Changed;
    std::vector<std::string> Lines; // complete lines, without their LF
    bool Eof = false;
    bool StopReading = false; // set by "hang": no read() starts after this
    // Set by "stallinput": no read() starts before this.
    std::chrono::steady_clock::time_point ReadFrom;
};

TInput Input;
int LogFd = -1;

// Reads stdin, records every line in stdin.log the moment it is complete and
// hands it to the main thread. Runs until EOF or until "hang".
void ReadInput() {
    std::string Partial;
    char Buf[4096];
    for (;;) {
        pollfd P{STDIN_FILENO, POLLIN, 0};
        if (::poll(&P, 1, -1) < 0 && errno == EINTR)
            continue;
        std::unique_lock<std::mutex> Guard(Input.Lock);
        if (Input.StopReading)
            return;
        if (std::chrono::steady_clock::now() < Input.ReadFrom) {
            const auto Until = Input.ReadFrom;
            Guard.unlock();
            std::this_thread::sleep_until(Until);
            continue;
        }
        const ssize_t N = ::read(STDIN_FILENO, Buf, sizeof Buf);
        if (N < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (N <= 0) {
            WriteAll(LogFd, Partial); // a last line without LF, as it came
            Input.Eof = true;
            Input.Changed.notify_all();
            return;
        }
        Partial.append(Buf, static_cast<size_t>(N));
        size_t Start = 0;
        for (size_t Lf; (Lf = Partial.find('\n', Start)) != std::string::npos; Start = Lf + 1) {
            WriteAll(LogFd, Partial.data() + Start, Lf + 1 - Start);
            Input.Lines.push_back(Partial.substr(Start, Lf - Start));
        }
        Partial.erase(0, Start);
        Input.Changed.notify_all();
    }
}

// ---- The player -----------------------------------------------------------

[[noreturn]] void SleepForever() {
    for (;;)
        ::pause();
}

struct TPlayer {
    std::map<std::string, std::string> Answers; // "answer NAME VALUE"
    std::string TimePos;                        // "time T"
    bool HaveTimePos = false;
    bool IgnoreQuit = false;
    bool ExitOnEof = false;
    int EofCode = 0;
    size_t WaitCursor = 0; // "waitfor" looks at lines from here on

    void WaitFor(const std::string &Command) {
        std::unique_lock<std::mutex> Guard(Input.Lock);
        for (;;) {
            for (; WaitCursor < Input.Lines.size(); ++WaitCursor) {
                if (Input.Lines[WaitCursor] == Command) {
                    ++WaitCursor;
                    return;
                }
            }
            Input.Changed.wait(Guard);
        }
    }

    [[noreturn]] void Hang() {
        {
            std::lock_guard<std::mutex> Guard(Input.Lock);
            Input.StopReading = true;
        }
        ::signal(SIGTERM, SIG_IGN);
        ::signal(SIGINT, SIG_IGN);
        ::signal(SIGHUP, SIG_IGN);
        SleepForever();
    }

    [[noreturn]] static void Crash() {
        const rlimit NoCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &NoCore);
        ::signal(SIGSEGV, SIG_DFL);
        ::raise(SIGSEGV);
        ::_exit(139); // not reached
    }

    // The pipe's write ends are gone; fds 1 and 2 stay taken (by /dev/null) so
    // that no file opened later can land on them.
    static void CloseOutput() {
        const int Null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (Null < 0) {
            ::close(STDOUT_FILENO);
            ::close(STDERR_FILENO);
            return;
        }
        ::dup2(Null, STDOUT_FILENO);
        ::dup2(Null, STDERR_FILENO);
        ::close(Null);
    }

    static void Grandchild(unsigned long long Seconds) {
        const pid_t Pid = ::fork();
        if (Pid == 0) {
            // Only async-signal-safe calls here: the parent has threads.
            ::close(STDIN_FILENO);
            ::close(LogFd);
            unsigned Left = static_cast<unsigned>(Seconds);
            while (Left > 0)
                Left = ::sleep(Left);
            ::_exit(0);
        }
        if (Pid > 0)
            WriteFileAtomic("grandchild.txt", std::to_string(Pid) + "\n");
    }

    void Serve(const std::string &Input) {
        // A pausing prefix changes nothing the fake does: the query is
        // answered as without it.
        std::string Line = Input;
        for (const char *Prefix :
             {"pausing_keep_force ", "pausing_keep ", "pausing_toggle ", "pausing "})
            if (Line.rfind(Prefix, 0) == 0) {
                Line.erase(0, std::strlen(Prefix));
                break;
            }
        if (Line == "quit") {
            if (IgnoreQuit)
                return;
            PrintLine(STDOUT_FILENO, "Exiting... (Quit)");
            PrintLine(STDOUT_FILENO, "ID_EXIT=QUIT");
            ::_exit(0);
        }
        if (Line == "get_time_pos") {
            if (HaveTimePos)
                PrintLine(STDOUT_FILENO, "ANS_TIME_POSITION=" + TimePos);
            return;
        }
        std::string Word, Name;
        SplitFirst(Line, Word, Name);
        if (Word == "get_property" && !Name.empty()) {
            const auto It = Answers.find(Name);
            if (It != Answers.end()) {
                PrintLine(STDOUT_FILENO, "ANS_" + Name + "=" + It->second);
            } else {
                PrintLine(STDERR_FILENO, "Failed to get value of property '" + Name + "'.");
                PrintLine(STDOUT_FILENO, "ANS_ERROR=PROPERTY_UNAVAILABLE");
            }
        }
    }

    // Handles every line read since the start, in order, then each new one.
    [[noreturn]] void ServeInput() {
        size_t Next = 0;
        std::unique_lock<std::mutex> Guard(Input.Lock);
        for (;;) {
            Input.Changed.wait(Guard, [&] { return Next < Input.Lines.size() || Input.Eof; });
            if (Next < Input.Lines.size()) {
                const std::string Line = Input.Lines[Next++];
                Guard.unlock();
                Serve(Line);
                Guard.lock();
                continue;
            }
            // EOF: the real player goes on playing; only a killed one ends.
            Guard.unlock();
            if (ExitOnEof)
                ::_exit(EofCode);
            SleepForever();
        }
    }

    [[noreturn]] static void Fail(size_t LineNo, const std::string &Line, const char *Why) {
        PrintLine(STDERR_FILENO,
                  "fakeplayer: script.txt:" + std::to_string(LineNo) + ": " + Why + ": " + Line);
        ::_exit(2);
    }

    void Run(const std::vector<std::string> &Script) {
        for (size_t I = 0; I < Script.size(); ++I) {
            const std::string &Line = Script[I];
            if (Line.empty() || Line[0] == '#')
                continue;
            std::string Cmd, Arg, Num, Text;
            SplitFirst(Line, Cmd, Arg);
            SplitFirst(Arg, Num, Text);
            unsigned long long N = 0;
            const bool NumOk = ParseNumber(Num, N); // "NUM TEXT" forms
            if (Cmd == "print") {
                PrintLine(STDOUT_FILENO, Unescape(Arg));
            } else if (Cmd == "eprint") {
                PrintLine(STDERR_FILENO, Unescape(Arg));
            } else if (Cmd == "raw") {
                WriteAll(STDOUT_FILENO, Unescape(Arg));
            } else if (Cmd == "sleep" && ParseNumber(Arg, N)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(N));
            } else if (Cmd == "waitfor") {
                WaitFor(Arg);
            } else if (Cmd == "flood" && NumOk) {
                WriteRepeated(Unescape(Text), N);
            } else if (Cmd == "floodbytes" && NumOk) {
                const std::string One = Unescape(Text);
                WriteRepeated(One, (N + One.size()) / (One.size() + 1));
            } else if (Cmd == "bigline" && ParseNumber(Arg, N)) {
                const std::string Chunk(64 * 1024, 'a');
                for (; N > 0; N -= std::min<unsigned long long>(N, Chunk.size()))
                    WriteAll(STDOUT_FILENO, Chunk.data(),
                             static_cast<size_t>(std::min<unsigned long long>(N, Chunk.size())));
            } else if (Cmd == "crash") {
                Crash();
            } else if (Cmd == "exit" && ParseNumber(Arg, N)) {
                ::_exit(static_cast<int>(N & 0xff));
            } else if (Cmd == "hang") {
                Hang();
            } else if (Cmd == "ignorequit") {
                IgnoreQuit = true;
            } else if (Cmd == "exitoneof" && (Arg.empty() || ParseNumber(Arg, N))) {
                ExitOnEof = true;
                EofCode = Arg.empty() ? 0 : static_cast<int>(N & 0xff);
            } else if (Cmd == "stallinput" && ParseNumber(Arg, N)) {
                std::lock_guard<std::mutex> Guard(Input.Lock);
                Input.ReadFrom = std::chrono::steady_clock::now() + std::chrono::milliseconds(N);
            } else if (Cmd == "pipesize" && ParseNumber(Arg, N)) {
                if (::fcntl(STDIN_FILENO, F_SETPIPE_SZ, static_cast<int>(N)) < 0)
                    std::perror("fakeplayer: pipesize");
            } else if (Cmd == "closeout") {
                CloseOutput();
            } else if (Cmd == "grandchild" && (Arg.empty() || ParseNumber(Arg, N))) {
                Grandchild(Arg.empty() ? 30 : N);
            } else if (Cmd == "answer" && !Num.empty()) {
                Answers[Num] = Text;
            } else if (Cmd == "time" && !Arg.empty()) {
                TimePos = Arg;
                HaveTimePos = true;
            } else {
                Fail(I + 1, Line, "unknown command or bad arguments");
            }
        }
    }
};

std::vector<std::string> ReadScript() {
    const int Fd = ::open("script.txt", O_RDONLY | O_CLOEXEC);
    if (Fd < 0) {
        if (errno == ENOENT)
            return {"print Starting playback..."};
        std::perror("fakeplayer: script.txt");
        ::_exit(2);
    }
    std::string Text;
    char Buf[4096];
    for (ssize_t N; (N = ::read(Fd, Buf, sizeof Buf)) != 0;) {
        if (N < 0 && errno == EINTR)
            continue;
        if (N < 0)
            break;
        Text.append(Buf, static_cast<size_t>(N));
    }
    ::close(Fd);
    std::vector<std::string> Lines;
    std::istringstream Stream(Text);
    for (std::string Line; std::getline(Stream, Line);)
        Lines.push_back(Line);
    return Lines;
}

} // namespace

// The descriptors the process was started with, one a line: the number, a
// blank and what it refers to.
std::string OpenDescriptors() {
    std::vector<std::pair<int, std::string>> Fds;
    if (DIR *D = ::opendir("/proc/self/fd")) {
        const int Own = ::dirfd(D);
        while (dirent *E = ::readdir(D)) {
            if (E->d_name[0] == '.' || std::atoi(E->d_name) == Own)
                continue;
            char Target[4096];
            const std::string Link = std::string("/proc/self/fd/") + E->d_name;
            const ssize_t N = ::readlink(Link.c_str(), Target, sizeof Target - 1);
            Fds.emplace_back(std::atoi(E->d_name), std::string(Target, N > 0 ? size_t(N) : 0));
        }
        ::closedir(D);
    }
    std::sort(Fds.begin(), Fds.end());
    std::string R;
    for (const auto &F : Fds)
        R += std::to_string(F.first) + " " + F.second + "\n";
    return R;
}

int main(int argc, char *argv[]) {
    ::signal(SIGPIPE, SIG_IGN);
    const std::string Fds = OpenDescriptors();

    std::string Args;
    for (int I = 1; I < argc; ++I) {
        Args += argv[I];
        Args += '\0';
    }
    bool Idle = false;
    for (int I = 1; I < argc; ++I)
        Idle = Idle || std::strcmp(argv[I], "-idle") == 0;
    TPlayer Player;
    if (Idle) {
        // A player started ahead of its medium: nothing is recorded until
        // "loadfile ..." hands it one (the records belong to the run that
        // plays meanwhile); then they are made as at a start, stdin.log from
        // that line on.
        std::thread(ReadInput).detach();
        std::unique_lock<std::mutex> Guard(Input.Lock);
        size_t Load = 0;
        for (;;) {
            for (; Load < Input.Lines.size(); ++Load)
                if (Input.Lines[Load].rfind("loadfile ", 0) == 0)
                    break;
            if (Load < Input.Lines.size())
                break;
            Input.Changed.wait(Guard);
        }
        LogFd = ::open("stdin.log", O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
        if (LogFd < 0) {
            std::perror("fakeplayer: stdin.log");
            return 2;
        }
        for (size_t I = Load; I < Input.Lines.size(); ++I)
            WriteAll(LogFd, Input.Lines[I] + "\n");
        Player.WaitCursor = Load + 1;
    } else {
        LogFd = ::open("stdin.log", O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
        if (LogFd < 0) {
            std::perror("fakeplayer: stdin.log");
            return 2;
        }
    }
    WriteFileAtomic("argv.bin", Args);
    WriteFileAtomic("fds.txt", Fds);
    WriteFileAtomic("pid.txt", std::to_string(::getpid()) + "\n");

    const std::vector<std::string> Script = ReadScript();
    if (!Idle)
        std::thread(ReadInput).detach();

    Player.Run(Script);
    Player.ServeInput();
}
