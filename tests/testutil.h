// SPDX-License-Identifier: GPL-2.0-or-later
// Shared helpers of the tests: a temporary player folder holding the fake
// player as "VideoPlayer.DLL", and readers of what the fake recorded.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What a player playing a file on disk from its start is told first.
inline const QStringList PlayerStartLines{"osd 0", "seek 0 2", "osd 1"};

class TFakePlayerDir {
public:
    // Script: the fake's script.txt (empty: the fake's default behaviour).
    explicit TFakePlayerDir(const QString &Script = QString());
    std::string Path() const { return FDir.path().toStdString(); }
    QString File(const QString &Name) const { return FDir.filePath(Name); }
    void SetScript(const QString &Script) const;
    // Lines the fake read on its stdin so far, without their LF.
    QStringList StdinLines() const;
    // Waits (pumping events) until the fake has read Count lines; false on timeout.
    bool WaitStdinLines(int Count, int TimeoutMs = 5000) const;
    // Runs Action and returns exactly the lines that reach the fake by it.
    // Sent counts the lines handed to the fake in this run so far: the
    // record is first waited for to hold all of them; after Action, for
    // Expected more (Action may leave them to a timer) and for all that were
    // handed over by then.
    QStringList SentBy(const std::function<std::uint64_t()> &Sent,
                       const std::function<void()> &Action, int Expected) const;
    // The fake's arguments (argv[1..]), raw bytes.
    std::vector<QByteArray> Argv() const;
    // Waits until the fake has recorded its start (pid.txt, and so argv.bin
    // and fds.txt, complete); false on timeout.
    bool WaitArgv(int TimeoutMs = 5000) const;
    void RemovePlayer() const;
    // The player program in the folder: Program instead of the fake, or the
    // fake again.
    void UsePlayer(const QString &Program) const;
    void UseFake() const;
    // Clears what the fake recorded so far.
    void ClearRecords() const;

private:
    QTemporaryDir FDir;
};

// Counts of this process's open file descriptors and threads.
int OpenFdCount();
int ThreadCount();
// Whether a process with this id still exists (a zombie counts).
bool ProcessExists(long Pid);
// Resident set size of this process, in kB.
long RssKb();
