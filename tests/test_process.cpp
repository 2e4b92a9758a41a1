// SPDX-License-Identifier: GPL-2.0-or-later
// What the operating-system layer tells of a running child: whether it waits
// for the data of a medium (a FIFO nobody writes, a network peer that sends
// nothing), or does something else (reads a pipe or a local socket, sleeps,
// runs).
#include "platform/process.h"

#include <QtTest>

#include <cstring>
#include <fstream>
#include <string>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Returns the first line of a /proc entry of the process, or an empty string when it can't be
// opened, as after the process is gone.
std::string ProcText(pid_t Pid, const char *Name) {
    std::ifstream F("/proc/" + std::to_string(Pid) + "/" + Name);
    std::string Text;
    std::getline(F, Text);
    return Text;
}

// The state letter follows the command name, which stands in parentheses and may itself hold
// spaces or parentheses. Searching for the last one copes with that: "7 (a) b) S 1" gives 'S'.
// Text too short to hold a state gives '?'.
char State(pid_t Pid) {
    const std::string Stat = ProcText(Pid, "stat");
    const std::size_t Paren = Stat.rfind(')');
    return Paren != std::string::npos && Paren + 2 < Stat.size() ? Stat[Paren + 2] : '?';
}

// The child is blocked in system call Number (or, for -1, runs).
bool InCall(pid_t Pid, long Number) {
    if (Number < 0)
        return State(Pid) == 'R';
    // The line starts with the call's number. Comparing it together with the following space keeps
    // 23 from matching "230 ...". The sleeping state is required too, so a call merely passing
    // through doesn't count.
    const std::string Call = ProcText(Pid, "syscall");
    return State(Pid) == 'S' &&
           Call.compare(0, std::to_string(Number).size() + 1, std::to_string(Number) + " ") == 0;
}

} // namespace

class TestProcess : public QObject {
    Q_OBJECT

private slots:
    void waitsOnMedium_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<long>("call"); // where the child blocks (-1: it runs)
        QTest::addColumn<bool>("medium");
        // The call column names the kernel's entry, not the C function: recv shows up as recvfrom,
        // and sleep as clock_nanosleep.
        QTest::newRow("FIFO nobody writes") << "fifo" << long(SYS_read) << true;
        QTest::newRow("network peer that sends nothing") << "tcp" << long(SYS_recvfrom) << true;
        QTest::newRow("pipe") << "pipe" << long(SYS_read) << false;
        QTest::newRow("local socket") << "unix" << long(SYS_recvfrom) << false;
        QTest::newRow("sleeping") << "sleep" << long(SYS_clock_nanosleep) << false;
        QTest::newRow("running") << "spin" << -1L << false;
    }
    void waitsOnMedium() {
        QFETCH(QString, what);
        QFETCH(long, call);
        QFETCH(bool, medium);
        QTemporaryDir Dir;
        QVERIFY(Dir.isValid());
        // Everything the child may block on is made before the fork, so it inherits the
        // descriptors. Its own copies of the write ends and of the socket's peer also keep its
        // reads from seeing an end of file.
        const std::string Fifo = Dir.filePath("fifo").toStdString();
        QCOMPARE(::mkfifo(Fifo.c_str(), 0600), 0);
        int Pipe[2];
        QCOMPARE(::pipe(Pipe), 0);
        int Pair[2];
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, Pair), 0);
        // A listening socket on the loopback that accepts and sends nothing.
        const int Listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in Addr{};
        // The port stays 0, so the system picks a free one at bind; getsockname then writes it
        // into Addr, which the child uses to connect.
        Addr.sin_family = AF_INET;
        Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t Len = sizeof Addr;
        QVERIFY(::bind(Listen, reinterpret_cast<sockaddr *>(&Addr), sizeof Addr) == 0);
        // Nobody calls accept: the kernel completes the connection from the backlog, so the
        // child's connect returns and it blocks in recv.
        QVERIFY(::listen(Listen, 1) == 0);
        QVERIFY(::getsockname(Listen, reinterpret_cast<sockaddr *>(&Addr), &Len) == 0);
        // A writer keeps the FIFO open, so that the child's open returns.
        const int FifoKeep = ::open(Fifo.c_str(), O_RDWR);
        QVERIFY(FifoKeep >= 0);

        const pid_t Child = ::fork();
        QVERIFY(Child >= 0);
        if (Child == 0) {
            char Byte;
            ssize_t Ignored = 0;
            if (what == "fifo") {
                const int Fd = ::open(Fifo.c_str(), O_RDONLY);
                Ignored = ::read(Fd, &Byte, 1);
            } else if (what == "tcp") {
                const int Fd = ::socket(AF_INET, SOCK_STREAM, 0);
                if (::connect(Fd, reinterpret_cast<sockaddr *>(&Addr), sizeof Addr) == 0)
                    Ignored = ::recv(Fd, &Byte, 1, 0);
            } else if (what == "pipe") {
                const int Fd = ::dup(Pipe[0]); // not one of the standard streams
                Ignored = ::read(Fd, &Byte, 1);
            } else if (what == "unix") {
                Ignored = ::recv(Pair[1], &Byte, 1, 0);
            } else if (what == "sleep") {
                ::sleep(60);
            } else {
                // The volatile counter keeps the loop from being optimised away, so the child
                // really uses the processor.
                for (volatile unsigned long I = 0;; I = I + 1) {
                }
            }
            (void)Ignored;
            ::_exit(0);
        }
        // Polls every 5 ms and gives up after 5 seconds, since the child needs an unknown time
        // after the fork to reach its call.
        const auto Until = [](const std::function<bool()> &Pred) {
            QElapsedTimer Clock;
            Clock.start();
            while (!Pred()) {
                if (Clock.elapsed() > 5000)
                    return false;
                QThread::msleep(5);
            }
            return true;
        };
        // The three results are only stored here. A failing QVERIFY2 or QCOMPARE returns from the
        // function at once, so the child is killed and reaped and the descriptors closed before
        // anything is checked.
        const bool There = Until([&] { return InCall(Child, call); });
        const std::string Seen = ProcText(Child, "syscall");
        const bool Waits = platform::WaitsOnMedium(Child);
        ::kill(Child, SIGKILL);
        ::waitpid(Child, nullptr, 0);
        for (int Fd : {Pipe[0], Pipe[1], Pair[0], Pair[1], Listen, FifoKeep})
            ::close(Fd);
        // Checked first: if the child never got to the expected call, the answer about waiting
        // means nothing. The message shows the call line that was seen.
        QVERIFY2(There, Seen.c_str());
        QCOMPARE(Waits, medium);
    }

    // Numbers that name no single child, and a child that has exited, must all give false. The
    // waitpid reaps it first, so not even a zombie is left under that number.
    void endedOrUnknown() {
        QVERIFY(!platform::WaitsOnMedium(0));
        QVERIFY(!platform::WaitsOnMedium(-1));
        const pid_t Child = ::fork();
        QVERIFY(Child >= 0);
        if (Child == 0)
            ::_exit(0);
        ::waitpid(Child, nullptr, 0);
        QVERIFY(!platform::WaitsOnMedium(Child));
    }
};

QTEST_GUILESS_MAIN(TestProcess)
#include "test_process.moc"
