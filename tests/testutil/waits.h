// SPDX-License-Identifier: GPL-2.0-or-later
// Waiting in the tests: the event loop for a while or until something
// holds, and a player's output handled until something holds or its run has
// ended.
#pragma once

#include <functional>

class TMPlayer;

// Runs the event loop (the way the program idles) for Ms milliseconds.
void Pump(int Ms);
// Runs the event loop in slices of StepMs until Pred holds; false on timeout.
bool PumpUntil(const std::function<bool()> &Pred, int TimeoutMs = 5000, int StepMs = 10);
// Handles P's buffered output and the events until Pred holds; false on
// timeout.
bool DispatchUntil(TMPlayer &P, const std::function<bool()> &Pred, int TimeoutMs = 5000);
// Handles the events until P's run has ended; false on timeout.
bool WaitIdle(TMPlayer &P, int TimeoutMs = 5000);
// Ends P's run, if any, at once (the second stop request ends a child that
// does not quit) and waits until it is idle.
bool StopAndWait(TMPlayer &P, int TimeoutMs = 5000);
