// SPDX-License-Identifier: GPL-2.0-or-later
// Acting on a modal dialog that a command is about to open.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// Runs Act on the next modal dialog of type T, again and again until it has
// closed (a file dialog may still be loading its folder at the first try).
// A modal dialog that is shown but not (yet) active counts too: a window
// manager may hand it the focus late.
template <typename T> void WhenModal(std::function<void(T *)> Act) {
    auto *Poll = new QTimer(qApp);
    auto Seen = std::make_shared<QPointer<T>>();
    auto Acted = std::make_shared<bool>(false);
    QObject::connect(Poll, &QTimer::timeout, Poll, [Poll, Act, Seen, Acted] {
        T *Dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        if (Dialog == nullptr)
            for (QWidget *W : QApplication::topLevelWidgets())
                if (auto *D = qobject_cast<T *>(W); D && D->isVisible() && D->isModal())
                    Dialog = D;
        if (Dialog != nullptr && (!*Acted || Dialog == Seen->data())) {
            *Seen = Dialog;
            *Acted = true;
            Act(Dialog);
        } else if (*Acted) {
            Poll->stop();
            Poll->deleteLater();
        }
    });
    Poll->start(10);
}
