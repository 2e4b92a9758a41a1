// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/testutil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <string>

#include <dirent.h>

#ifndef FAKEPLAYER_PATH
#error FAKEPLAYER_PATH must name the fake player binary
#endif

// Sets up a temporary folder with the fake player in it and reads back what that player wrote
// there. The test process and the fake share nothing but files: script.txt goes in, while
// stdin.log, argv.bin and pid.txt come out and are polled with a deadline. The waits keep Qt
// events running, since the code under test may need them to hand its lines over. Records outlive
// a run, so clear them before starting another whose start is to be waited for. The free functions
// at the end measure the test process through /proc and probe for other processes.
TFakePlayerDir::TFakePlayerDir(const QString &Script) {
    const QString Target = FDir.filePath("VideoPlayer.DLL");
    QFile::copy(QStringLiteral(FAKEPLAYER_PATH), Target);
    QFile::setPermissions(Target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!Script.isEmpty())
        SetScript(Script);
}

void TFakePlayerDir::SetScript(const QString &Script) const {
    QFile F(FDir.filePath("script.txt"));
    F.open(QIODevice::WriteOnly | QIODevice::Truncate);
    F.write(Script.toUtf8());
}

QStringList TFakePlayerDir::StdinLines() const {
    QFile F(FDir.filePath("stdin.log"));
    if (!F.open(QIODevice::ReadOnly))
        return {};
    QString Text = QString::fromUtf8(F.readAll());
    // Without this, split would add an empty last entry: "a\nb\n" must give two lines, not three.
    if (Text.endsWith('\n'))
        Text.chop(1);
    return Text.isEmpty() ? QStringList() : Text.split('\n');
}

bool TFakePlayerDir::WaitStdinLines(int Count, int TimeoutMs) const {
    QDeadlineTimer Deadline(TimeoutMs);
    while (StdinLines().size() < Count) {
        if (Deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

QStringList TFakePlayerDir::SentBy(const std::function<std::uint64_t()> &Sent,
                                   const std::function<void()> &Action, int Expected) const {
    // Every line handed over before has reached the record. After Action,
    // the Expected lines (some may be handed over later, by a timer) and
    // every line handed over by then.
    const int Before = static_cast<int>(Sent());
    WaitStdinLines(Before, 5000);
    Action();
    QDeadlineTimer Deadline(5000);
    for (;;) {
        const int Have = static_cast<int>(StdinLines().size());
        // With 3 lines before and 2 expected, this waits for at least 5 in the record, and for
        // more if Sent() has grown past 5. Sent() is asked again on each round because a timer may
        // hand lines over meanwhile. On timeout the lines that did arrive are returned.
        if ((Have >= Before + Expected && Have >= static_cast<int>(Sent())) ||
            Deadline.hasExpired())
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return StdinLines().mid(Before);
}

std::vector<QByteArray> TFakePlayerDir::Argv() const {
    QFile F(FDir.filePath("argv.bin"));
    std::vector<QByteArray> R;
    if (!F.open(QIODevice::ReadOnly))
        return R;
    const QByteArray All = F.readAll();
    qsizetype Start = 0;
    // A NUL ends each argument, so empty arguments and ones with blanks or line breaks survive;
    // bytes after the last NUL are dropped.
    for (qsizetype I = 0; I < All.size(); ++I)
        if (All[I] == '\0') {
            R.push_back(All.mid(Start, I - Start));
            Start = I + 1;
        }
    return R;
}

bool TFakePlayerDir::WaitArgv(int TimeoutMs) const {
    // pid.txt comes last: once it exists, everything of the start is there.
    QDeadlineTimer Deadline(TimeoutMs);
    while (!QFile::exists(FDir.filePath("pid.txt")) || Argv().empty()) {
        if (Deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

void TFakePlayerDir::RemovePlayer() const {
    QFile::remove(FDir.filePath("VideoPlayer.DLL"));
}

void TFakePlayerDir::UsePlayer(const QString &Program) const {
    const QString Target = FDir.filePath("VideoPlayer.DLL");
    // QFile::copy does not overwrite an existing file, so the old player has to go first.
    QFile::remove(Target);
    QFile::copy(Program, Target);
    QFile::setPermissions(Target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TFakePlayerDir::UseFake() const {
    UsePlayer(QStringLiteral(FAKEPLAYER_PATH));
}

// If the old pid.txt and argv.bin stayed, WaitArgv would succeed at once on the previous run's
// data. The script and the player are kept.
void TFakePlayerDir::ClearRecords() const {
    QFile::remove(FDir.filePath("stdin.log"));
    QFile::remove(FDir.filePath("argv.bin"));
    QFile::remove(FDir.filePath("fds.txt"));
    QFile::remove(FDir.filePath("pid.txt"));
}

namespace {
int CountEntries(const char *Dir) {
    int N = 0;
    if (DIR *D = ::opendir(Dir)) {
        while (dirent *E = ::readdir(D))
            if (E->d_name[0] != '.')
                ++N;
        ::closedir(D);
    }
    return N;
}
} // namespace

int OpenFdCount() {
    return CountEntries("/proc/self/fd") - 1;
} // minus opendir's own
int ThreadCount() {
    return CountEntries("/proc/self/task");
}

bool ProcessExists(long Pid) {
    // Signal 0 delivers nothing and only checks the target. EPERM means that the process exists
    // but belongs to someone else. Zero and negative ids would address process groups, hence the
    // test first.
    return Pid > 0 && (::kill(static_cast<pid_t>(Pid), 0) == 0 || errno == EPERM);
}

long RssKb() {
    std::ifstream F("/proc/self/status");
    std::string Key;
    while (F >> Key) {
        if (Key == "VmRSS:") {
            long Kb = 0;
            F >> Kb;
            return Kb;
        }
        // Skips the rest of the line, so that the next word read is again a key; Key serves as the
        // scratch buffer.
        std::getline(F, Key);
    }
    return -1;
}
