// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/errorreport.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace ui {
namespace {

std::function<void(const std::string &)> &Handler() {
    static std::function<void(const std::string &)> H;
    return H;
}

// The one report on the screen, what it says, and what waits for the event
// loop to show it.
struct TReports {
    QPointer<QMessageBox> Box;
    std::vector<std::string> Shown;
    int More = 0; // reports that went to standard error only
    std::vector<std::string> Pending;
    QPointer<QWidget> PendingParent;
    bool Scheduled = false;
};

TReports &Reports() {
    static TReports R;
    return R;
}

// Reports beyond this many in one box go to standard error.
constexpr std::size_t MaxInBox = 5;

QString BoxText(const TReports &R) {
    std::string Text;
    for (const std::string &M : R.Shown) {
        if (!Text.empty())
            Text += "\n\n";
        Text += M;
    }
    if (R.More > 0)
        Text += "\n\n" + std::to_string(R.More) +
                (R.More == 1 ? " more problem was" : " more problems were") +
                " written to the standard error output.";
    return QString::fromUtf8(Text.c_str());
}

// Adds Message to what R shows; false when the box is full.
bool Note(TReports &R, const std::string &Message) {
    if (std::find(R.Shown.begin(), R.Shown.end(), Message) != R.Shown.end())
        return true; // said already
    if (R.Shown.size() < MaxInBox) {
        R.Shown.push_back(Message);
        return true;
    }
    ++R.More;
    std::fprintf(stderr, "velmora: %s\n", Message.c_str());
    return false;
}

void ShowPending() {
    TReports &R = Reports();
    R.Scheduled = false;
    if (R.Pending.empty())
        return;
    const std::vector<std::string> Pending = std::move(R.Pending);
    R.Pending.clear();
    if (R.Box) {
        for (const std::string &M : Pending)
            Note(R, M);
        R.Box->setText(BoxText(R));
        return;
    }
    R.Shown.clear();
    R.More = 0;
    for (const std::string &M : Pending)
        Note(R, M);
    // Over a modal dialog that is open, which would block any other window.
    QWidget *Parent = QApplication::activeModalWidget();
    if (Parent == nullptr)
        Parent = R.PendingParent ? R.PendingParent.data() : QApplication::activeWindow();
    R.PendingParent = nullptr;
    // The text quotes file names and the player's lines: never markup. Not
    // modal: the window stays usable, closing it ends the program, and no
    // event loop runs inside the report.
    auto *Box = new QMessageBox(QMessageBox::Critical, QApplication::applicationDisplayName(),
                                BoxText(R), QMessageBox::Ok, Parent);
    Box->setTextFormat(Qt::PlainText);
    Box->setAttribute(Qt::WA_DeleteOnClose);
    // However it is answered, it goes.
    QObject::connect(Box, &QDialog::finished, Box, &QObject::deleteLater);
    Box->setWindowModality(Qt::NonModal);
    R.Box = Box;
    Box->show();
    Box->raise();
    Box->activateWindow();
}

} // namespace

void ShowException(const std::string &Message, QWidget *Parent) {
    if (Handler()) {
        Handler()(Message);
        return;
    }
    if (QCoreApplication::instance() == nullptr) {
        std::fprintf(stderr, "velmora: %s\n", Message.c_str());
        return;
    }
    TReports &R = Reports();
    if (R.Box) {
        // One report at a time: a new one joins what is on the screen.
        Note(R, Message);
        R.Box->setText(BoxText(R));
        return;
    }
    if (R.Pending.size() >= MaxInBox) {
        ++R.More;
        std::fprintf(stderr, "velmora: %s\n", Message.c_str());
        return;
    }
    R.Pending.push_back(Message);
    if (Parent != nullptr && !R.PendingParent)
        R.PendingParent = Parent;
    // Shown once the handler that reports has returned.
    if (!R.Scheduled) {
        R.Scheduled = true;
        QTimer::singleShot(0, QCoreApplication::instance(), &ShowPending);
    }
}

void CloseReports() {
    TReports &R = Reports();
    R.Pending.clear();
    if (R.Box)
        R.Box->close();
}

void SetExceptionHandler(std::function<void(const std::string &)> H) {
    Handler() = std::move(H);
}

} // namespace ui
