// SPDX-License-Identifier: GPL-2.0-or-later
// Another program on the session bus that floods a service with calls.
//
//   busflood SERVICE PATH INTERFACE METHOD COUNT ARG...
//
// Sends COUNT calls of METHOD, each with one string argument taken from the
// ARGs in turn, all at once without waiting, then waits for every answer.
// Prints "replies R errors E" and exits with 0 once every call has its answer.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[]) {
    QCoreApplication App(argc, argv);
    if (argc < 7)
        return 2;
    QDBusConnection Bus = QDBusConnection::sessionBus();
    if (!Bus.isConnected())
        return 2;
    const int Count = std::atoi(argv[5]);
    int Replies = 0, Errors = 0, Left = Count;
    for (int I = 0; I < Count; ++I) {
        QDBusMessage M = QDBusMessage::createMethodCall(
            QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
            QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
        M.setArguments({QString::fromLocal8Bit(argv[6 + I % (argc - 6)])});
        auto *Watcher = new QDBusPendingCallWatcher(Bus.asyncCall(M, 120000), &App);
        QObject::connect(Watcher, &QDBusPendingCallWatcher::finished,
                         [&](QDBusPendingCallWatcher *W) {
                             (W->isError() ? Errors : Replies)++;
                             W->deleteLater();
                             if (--Left == 0)
                                 QCoreApplication::quit();
                         });
    }
    QCoreApplication::exec();
    std::printf("replies %d errors %d\n", Replies, Errors);
    return 0;
}
