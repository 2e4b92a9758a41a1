// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/testutil/fakewindow.h"

#include "mainwindow/mainfrm.h"
#include "platform/sysdirs.h"
#include "tests/testutil/waits.h"
#include "windows/logfrm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

// Builds a real main window on top of the fake player's folder and drives it as a user would, by
// dropping a file. The executable directory points to that folder only while the window is
// constructed. With PollStopped both automatic ways of handling output are off, so nothing is
// handled until a test calls DispatchUntil, which Play does itself.
TFakeWindow::TFakeWindow(const QString &Script, const std::string &Argument, TPoll Poll)
    : Dir(Script) {
    platform::SetExecutableDir(Dir.Path());
    F = std::make_unique<TfrmMain>(Argument);
    platform::SetExecutableDir(std::string());
    if (Poll == PollStopped) {
        F->Player()->PollTimer()->stop();
        F->Player()->SetDispatchOnArrival(false);
    }
}

TFakeWindow::~TFakeWindow() {
    // Runs before the members are destroyed, so the player's folder still exists while the player
    // is being stopped.
    if (F)
        StopAndWait(P());
}

TMPlayer &TFakeWindow::P() const {
    return *F->Player();
}

bool TFakeWindow::Show() {
    F->show();
    F->activateWindow();
    return QTest::qWaitForWindowActive(F.get());
}

bool TFakeWindow::DispatchUntil(const std::function<bool()> &Pred, int TimeoutMs) {
    return ::DispatchUntil(P(), Pred, TimeoutMs);
}

std::string TFakeWindow::Media(const QString &Name) const {
    const QString Path = MediaDir.filePath(Name);
    QDir().mkpath(QFileInfo(Path).path());
    QFile File(Path);
    if (!File.exists())
        File.open(QIODevice::WriteOnly);
    return QFile::encodeName(Path).toStdString();
}

bool TFakeWindow::Play(std::string Name) {
    if (Name.empty())
        Name = Media(QStringLiteral("dir x/clip one.avi"));
    // The log may hold a READY from an earlier run, so Play waits for the count to rise above the
    // one taken before the drop.
    const auto Ready = [this] { return P().LogForm()->Text().count(QStringLiteral("READY")); };
    const qsizetype Before = Ready();
    F->WMDropFiles({Name});
    return P().Active() && Dir.WaitArgv() && DispatchUntil([&] { return Ready() > Before; });
}

bool TFakeWindow::WaitIdle() {
    return ::WaitIdle(P());
}

bool TFakeWindow::Stop() {
    P().SetActive(false);
    return WaitIdle();
}

QStringList TFakeWindow::Sent(const std::function<void()> &Action, int Expected) const {
    return Dir.SentBy([this] { return P().CommandsSent(); }, Action, Expected);
}
