// SPDX-License-Identifier: GPL-2.0-or-later
#include "bench/benchutil.h"

#include <QApplication>
#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>

namespace bench {

std::int64_t NowNs() {
    timespec T{};
    clock_gettime(CLOCK_MONOTONIC, &T);
    return std::int64_t(T.tv_sec) * 1000000000 + T.tv_nsec;
}

double Seconds(std::int64_t Ns) {
    return static_cast<double>(Ns) / 1e9;
}

namespace {
// Adds user and system time: whole seconds plus microseconds over 1e6, so 1 s 250000 us gives
// 1.25.
double Cpu(int Who) {
    rusage U{};
    getrusage(Who, &U);
    return static_cast<double>(U.ru_utime.tv_sec + U.ru_stime.tv_sec) +
           static_cast<double>(U.ru_utime.tv_usec + U.ru_stime.tv_usec) / 1e6;
}
} // namespace

double ThreadCpu() {
    timespec T{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
    return static_cast<double>(T.tv_sec) + static_cast<double>(T.tv_nsec) / 1e9;
}

double ProcessCpu() {
    return Cpu(RUSAGE_SELF);
}
double ChildrenCpu() {
    return Cpu(RUSAGE_CHILDREN);
}

// Sorts its own copy, so the caller's order stays. An even count averages the middle two: 4 1 3 2
// sorts to 1 2 3 4 and gives 2.5; an empty list gives 0.
double Median(std::vector<double> Values) {
    if (Values.empty())
        return 0;
    std::sort(Values.begin(), Values.end());
    const std::size_t N = Values.size();
    return N % 2 ? Values[N / 2] : (Values[N / 2 - 1] + Values[N / 2]) / 2;
}

std::string Join(const std::vector<double> &Values, int Digits) {
    std::string S;
    char Buf[64];
    for (const double V : Values) {
        std::snprintf(Buf, sizeof Buf, "%.*f", Digits, V);
        if (!S.empty())
            S += ' ';
        S += Buf;
    }
    return S;
}

// Reads the first word of each line as the key until it meets "VmRSS:". A process that is gone has
// no status file, so the loop never runs and -1 comes back.
long RssKb(long Pid) {
    const std::string File =
        Pid > 0 ? "/proc/" + std::to_string(Pid) + "/status" : std::string("/proc/self/status");
    std::ifstream F(File);
    std::string Key;
    while (F >> Key) {
        if (Key == "VmRSS:") {
            long Kb = -1;
            F >> Kb;
            return Kb;
        }
        // Drops the rest of the line, so that a value is never taken for a key.
        std::getline(F, Key);
    }
    return -1;
}

void DefaultPlatform(const char *Platform) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", Platform, 1);
}

TFakeDir::TFakeDir(const QString &FakePlayer) {
    const QString Target = FDir.filePath("VideoPlayer.DLL");
    // Each step runs only if the one before succeeded; the owner's execute right lets the copy be
    // started as a program.
    FValid = FDir.isValid() && QFile::copy(FakePlayer, Target) &&
             QFile::setPermissions(Target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TFakeDir::SetScript(const std::string &Script) const {
    QFile F(FDir.filePath("script.txt"));
    if (F.open(QIODevice::WriteOnly | QIODevice::Truncate))
        F.write(Script.data(), static_cast<qint64>(Script.size()));
}

// A record that does not exist is simply passed over; the player and script.txt stay.
void TFakeDir::ClearRecords() const {
    for (const char *Name : {"stdin.log", "argv.bin", "pid.txt"})
        QFile::remove(FDir.filePath(Name));
}

long long TFakeDir::StdinLogSize() const {
    struct stat St {};
    const std::string File = FDir.filePath("stdin.log").toStdString();
    return ::stat(File.c_str(), &St) == 0 ? static_cast<long long>(St.st_size) : -1;
}

// A missing log reads as an empty string; only StdinLogSize tells it from an empty one.
std::string TFakeDir::StdinLog() const {
    std::ifstream F(FDir.filePath("stdin.log").toStdString(), std::ios::binary);
    std::ostringstream S;
    S << F.rdbuf();
    return S.str();
}

int RunWidgetBenchmarks(int argc, char **argv) {
    // Must come before the QApplication, which picks its platform when constructed.
    DefaultPlatform("offscreen");
    // Qt sees the program name alone, leaving the options to Google Benchmark. QApplication keeps
    // a reference to this count, so it must outlive App.
    int QtArgc = 1;
    QApplication App(QtArgc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
