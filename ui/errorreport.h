// SPDX-License-Identifier: GPL-2.0-or-later
// The application's standard error report.
#pragma once

#include <exception>
#include <functional>
#include <string>

class QWidget;

namespace ui {

// Shows the error's text, as plain text, in a message box over Parent (by
// default the active window); the program goes on. The box appears once the
// caller has returned to the event loop, and is not modal. One box at a
// time: a report that arrives while one is shown joins it (a few; the rest
// go to standard error).
void ShowException(const std::string &Message, QWidget *Parent = nullptr);
// Closes the report on the screen and forgets those waiting to be shown.
void CloseReports();
// Tests replace the message box; an empty function restores it.
void SetExceptionHandler(std::function<void(const std::string &)> Handler);

// Runs Fn and hands any error that leaves it to the standard error report.
template <typename F> void Guarded(F &&Fn) {
    try {
        Fn();
    } catch (const std::exception &E) {
        ShowException(E.what());
    } catch (...) {
        ShowException("unknown error");
    }
}

} // namespace ui
