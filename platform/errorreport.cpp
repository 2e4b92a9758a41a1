// SPDX-License-Identifier: GPL-2.0-or-later
#include "errorreport.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

namespace platform {
namespace {
// A function-local static is built on first use, so setting a handler during another file's static
// initialization also works.
std::function<void(const std::string &)> &Handler() {
    static std::function<void(const std::string &)> H;
    return H;
}
} // namespace

void ShowException(const std::string &Message) {
    if (Handler()) {
        Handler()(Message);
        return;
    }
    QWidget *Parent = QApplication::activeWindow();
    QMessageBox::critical(Parent, QApplication::applicationDisplayName(), QString::fromUtf8(Message.c_str()));
}

// An empty H brings back the message box, because ShowException tests the handler before calling
// it.
void SetExceptionHandler(std::function<void(const std::string &)> H) { Handler() = std::move(H); }

} // namespace platform
