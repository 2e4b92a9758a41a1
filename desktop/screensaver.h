// SPDX-License-Identifier: GPL-2.0-or-later
// Keeps the desktop's screen saver away while asked to, through the
// session bus service org.freedesktop.ScreenSaver.
#pragma once

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusPendingCall>
#include <QObject>

#include <cstdint>

class TScreenSaverInhibitor : public QObject {
    Q_OBJECT

public:
    explicit TScreenSaverInhibitor(const QDBusConnection &Bus, QObject *Parent = nullptr);
    // Releases an inhibition still held.
    ~TScreenSaverInhibitor() override;
    TScreenSaverInhibitor(const TScreenSaverInhibitor &) = delete;
    TScreenSaverInhibitor &operator=(const TScreenSaverInhibitor &) = delete;

    // Asks for the screen saver to be kept away (true) or allowed again
    // (false). The calls do not wait for the service; without the service
    // nothing happens and nothing is reported.
    void SetWanted(bool Value);
    bool Wanted() const { return FWanted; }
    // The service has granted an inhibition that is not released yet.
    bool Inhibited() const { return FHaveCookie; }

private:
    void Inhibit();
    void Release();

    QDBusConnection FBus;
    bool FWanted = false;
    bool FPending = false; // an Inhibit call awaits its answer
    QDBusPendingCall FPendingCall = QDBusPendingCall::fromError(QDBusError());
    bool FHaveCookie = false;
    std::uint32_t FCookie = 0;
};
