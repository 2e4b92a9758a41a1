// SPDX-License-Identifier: GPL-2.0-or-later
#include "errorreport.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

namespace ui {
namespace {
std::function<void(const std::string &)> &Handler() {
    static std::function<void(const std::string &)> H;
    return H;
}
} // namespace

void ShowException(const std::string &Message, QWidget *Parent) {
    if (Handler()) {
        Handler()(Message);
        return;
    }
    if (Parent == nullptr)
        Parent = QApplication::activeWindow();
    // The text quotes file names and the player's lines: never markup.
    QMessageBox Box(QMessageBox::Critical, QApplication::applicationDisplayName(),
                    QString::fromUtf8(Message.c_str()), QMessageBox::Ok, Parent);
    Box.setTextFormat(Qt::PlainText);
    Box.exec();
}

void SetExceptionHandler(std::function<void(const std::string &)> H) {
    Handler() = std::move(H);
}

} // namespace ui
