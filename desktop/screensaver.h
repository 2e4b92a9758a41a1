// SPDX-License-Identifier: GPL-2.0-or-later
// Keeps the desktop's screen saver away while asked to, through the
// session bus service org.freedesktop.ScreenSaver.
#pragma once

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusPendingCall>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

class QDBusServiceWatcher;

class TScreenSaverInhibitor : public QObject {
    Q_OBJECT

public:
    // Told once per refusal, in words for the log.
    using TLogEvent = std::function<void(const QString &Text)>;

    explicit TScreenSaverInhibitor(const QDBusConnection &Bus, QObject *Parent = nullptr);
    // Releases an inhibition still held.
    ~TScreenSaverInhibitor() override;
    TScreenSaverInhibitor(const TScreenSaverInhibitor &) = delete;
    TScreenSaverInhibitor &operator=(const TScreenSaverInhibitor &) = delete;

    // Asks for the screen saver to be kept away (true) or allowed again
    // (false). The calls do not wait for the service. Without the service
    // nothing happens and nothing is reported; a service that comes (or
    // comes back) later is asked at once.
    void SetWanted(bool Value);
    bool Wanted() const { return FWanted; }
    // The service has granted an inhibition that is not released yet.
    bool Inhibited() const { return FHaveCookie; }
    // The object path that granted the latest inhibition; empty before.
    QString GrantedPath() const;
    void SetOnLog(TLogEvent Event) { FOnLog = std::move(Event); }

    // The two paths the services use: freedesktop's own, and the short one
    // of the smaller services.
    static constexpr int PathCount = 2;
    static const char *Path(int Index);

private:
    void Inhibit();
    void Release();
    // SecondTry: the other path has refused already.
    void Call(int PathIndex, bool SecondTry);
    void ServiceOwnerChanged(const QString &NewOwner);

    QDBusConnection FBus;
    QDBusServiceWatcher *FWatcher = nullptr;
    bool FWanted = false;
    bool FPending = false; // an Inhibit call awaits its answer
    QDBusPendingCall FPendingCall = QDBusPendingCall::fromError(QDBusError());
    // Counts the service's owners: an answer of an owner gone is stale.
    unsigned FGeneration = 0;
    bool FHaveCookie = false;
    std::uint32_t FCookie = 0;
    int FPath = 0;               // the path that answers (or is tried first)
    bool FRefusalLogged = false; // once per owner of the service
    TLogEvent FOnLog;
};
