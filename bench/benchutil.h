// SPDX-License-Identifier: GPL-2.0-or-later
// Helpers shared by the benchmark programs: clocks, CPU times, medians, and a
// temporary player folder holding the fake player as "VideoPlayer.DLL".
#pragma once

#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// CLOCK_MONOTONIC in nanoseconds; the same clock in every program, so times
// taken in two processes can be compared.
std::int64_t NowNs();
double Seconds(std::int64_t Ns);
// CPU time (user + system) of the calling thread, of this process, and of
// its waited-for children, in seconds.
double ThreadCpu();
double ProcessCpu();
double ChildrenCpu();
double Median(std::vector<double> Values);
// "0.123 0.125 0.130" with Digits decimals.
std::string Join(const std::vector<double> &Values, int Digits);
// Resident set size of a process (this one for 0), in kB; -1 if unknown.
long RssKb(long Pid = 0);
// Sets QT_QPA_PLATFORM unless the caller's environment chose one.
void DefaultPlatform(const char *Platform);
// The main of a Google Benchmark program whose cases need a widget
// application: offscreen unless the environment chose a platform.
int RunWidgetBenchmarks(int argc, char **argv);

// A temporary folder with the fake player as "VideoPlayer.DLL" in it.
class TFakeDir {
public:
    explicit TFakeDir(const QString &FakePlayer);
    bool Valid() const { return FValid; }
    std::string Path() const { return FDir.path().toStdString(); }
    QString File(const QString &Name) const { return FDir.filePath(Name); }
    void SetScript(const std::string &Script) const;
    // Removes what the fake recorded in an earlier run.
    void ClearRecords() const;
    // Size of the fake's stdin.log, or -1 when it does not exist.
    long long StdinLogSize() const;
    std::string StdinLog() const;

private:
    QTemporaryDir FDir;
    bool FValid = false;
};

} // namespace bench
