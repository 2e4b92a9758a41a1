// SPDX-License-Identifier: GPL-2.0-or-later
#include "earlystart.h"

#include "mplayer_lib.h"
#include "process.h"

#include <QCoreApplication>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

// Makes the early player's connection non-blocking, so that the read loop in DropEvents can empty
// it and return to the event loop instead of waiting inside read.
TEarlyStart::TEarlyStart(const TEarlyHandOver &HandOver)
    : FConnection(HandOver.Connection), FWindow(HandOver.Run.Window) {
    ::fcntl(FConnection, F_SETFL, ::fcntl(FConnection, F_GETFL) | O_NONBLOCK);
    TMPlayer::OfferEarlyRun(HandOver.Run);
}

TEarlyStart::~TEarlyStart() {
    TMPlayer::EndEarlyRun();
    // The notifier goes before its descriptor is closed; if the application has already deleted
    // it, the QPointer is null and this does nothing.
    delete FEvents.data();
    platform::CloseFd(FConnection);
}

void TEarlyStart::DropEvents() {
    // Without an application nothing is set up, and a later call can still do it; a live notifier
    // is kept.
    if (FEvents || QCoreApplication::instance() == nullptr)
        return;
    FEvents = new QSocketNotifier(FConnection, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(FEvents.data(), &QSocketNotifier::activated, FEvents.data(), [this] {
        char Drop[4096];
        for (;;) {
            const ssize_t N = ::read(FConnection, Drop, sizeof Drop);
            if (N > 0)
                continue;
            if (N < 0 && errno == EINTR)
                continue;
            // A connection the server has closed reads as ready for ever.
            if (N == 0 || errno != EAGAIN)
                FEvents->setEnabled(false);
            break;
        }
    });
}
