// SPDX-License-Identifier: GPL-2.0-or-later
// The application's standard error report.
#pragma once

#include <exception>
#include <functional>
#include <string>

class QWidget;

namespace ui {

// Shows the error's text, as plain text, in a message box over Parent (by
// default the active window); the program goes on.
void ShowException(const std::string &Message, QWidget *Parent = nullptr);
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
