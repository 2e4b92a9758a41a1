// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/testutil/waits.h"

#include "component/mplayer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

// Waiting helpers that keep Qt's event loop turning while a test blocks. The predicate loops test
// the condition before the deadline, so a condition that already holds succeeds even with a
// timeout of 0.
void Pump(int Ms) {
    QEventLoop Loop;
    QTimer::singleShot(Ms, &Loop, &QEventLoop::quit);
    Loop.exec();
}

bool PumpUntil(const std::function<bool()> &Pred, int TimeoutMs, int StepMs) {
    QDeadlineTimer Deadline(TimeoutMs);
    while (!Pred()) {
        if (Deadline.hasExpired())
            return false;
        Pump(StepMs);
    }
    return true;
}

bool DispatchUntil(TMPlayer &P, const std::function<bool()> &Pred, int TimeoutMs) {
    QDeadlineTimer Deadline(TimeoutMs);
    while (!Pred()) {
        if (Deadline.hasExpired())
            return false;
        // Pumping events alone would not be enough when the player's own polling is switched off;
        // its buffered lines are handled here.
        P.DispatchLines();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

bool WaitIdle(TMPlayer &P, int TimeoutMs) {
    QDeadlineTimer Deadline(TimeoutMs);
    while (P.Active() && !Deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asks the player again instead of the deadline, so a run that ends at the last moment still
    // counts as ended.
    return !P.Active();
}

bool StopAndWait(TMPlayer &P, int TimeoutMs) {
    if (!P.Active())
        return true;
    P.SetActive(false);
    P.SetActive(false);
    return WaitIdle(P, TimeoutMs);
}
