// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

int SignalPipe[2] = {-1, -1};

// Runs in signal context, where only async-signal-safe calls are allowed, so it just sends a byte
// to wake the event loop.
void Notify(int Signal) {
    // The interrupted code may still need the errno that write can change.
    const int Saved = errno;
    const char Byte = static_cast<char>(Signal);
    ssize_t Ignored = ::write(SignalPipe[1], &Byte, 1);
    (void)Ignored;
    errno = Saved;
}

} // namespace

void OnQuitSignal(std::function<void()> Handler) {
    // Non-blocking, so a full pipe cannot stall Notify and the drain loop ends once it is empty.
    if (SignalPipe[0] < 0 && ::pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *Notifier =
        new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(Notifier, &QSocketNotifier::activated, Notifier, [H = std::move(Handler)] {
        char Bytes[16];
        // Drained before Handler runs, so signals that piled up cause one call.
        while (::read(SignalPipe[0], Bytes, sizeof Bytes) > 0) {
        }
        if (H)
            H();
    });
    struct sigaction Action {};
    Action.sa_handler = Notify;
    sigemptyset(&Action.sa_mask);
    Action.sa_flags = SA_RESTART;
    for (int Signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(Signal, &Action, nullptr);
}

} // namespace platform
