// SPDX-License-Identifier: GPL-2.0-or-later
#include "earlystart.h"

#include "mplayer_lib.h"

#include <QCoreApplication>

#include <cstdlib>

TEarlyStart::TEarlyStart(TEarlyPlayer &Player)
    : FConnection(Player.Connection()), FWindow(Player.Window()) {
    TMPlayerEarlyRun Run;
    if (Player.TakeRun(Run))
        TMPlayer::OfferEarlyRun(Run);
}

TEarlyStart::~TEarlyStart() {
    TMPlayer::EndEarlyRun();
    delete FEvents.data();
}

void TEarlyStart::DropEvents() {
    if (FEvents || QCoreApplication::instance() == nullptr)
        return;
    FEvents = new QSocketNotifier(xcb_get_file_descriptor(FConnection), QSocketNotifier::Read,
                                  QCoreApplication::instance());
    QObject::connect(FEvents.data(), &QSocketNotifier::activated, FEvents.data(), [this] {
        while (xcb_generic_event_t *Event = xcb_poll_for_event(FConnection))
            std::free(Event);
        // A connection the server has closed reads as ready for ever.
        if (xcb_connection_has_error(FConnection) != 0)
            FEvents->setEnabled(false);
    });
}
