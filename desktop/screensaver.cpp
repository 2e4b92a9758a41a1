// SPDX-License-Identifier: GPL-2.0-or-later
#include "desktop/screensaver.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

namespace {

const char *const ScreenSaverService = "org.freedesktop.ScreenSaver";
const char *const ScreenSaverPaths[TScreenSaverInhibitor::PathCount] = {
    "/org/freedesktop/ScreenSaver", "/ScreenSaver"};
const char *const ScreenSaverInterface = "org.freedesktop.ScreenSaver";
// A screen saver that does not answer within this time counts as absent.
const int CallTimeoutMs = 2000;
// At exit the release may hold up the end of the program this long at most.
const int ExitTimeoutMs = 1000;

QDBusMessage ScreenSaverCall(int PathIndex, const char *Method) {
    return QDBusMessage::createMethodCall(
        QLatin1String(ScreenSaverService), QLatin1String(ScreenSaverPaths[PathIndex]),
        QLatin1String(ScreenSaverInterface), QLatin1String(Method));
}

// Errors that say there is nobody to ask, rather than that the service
// refused: these are no news.
bool ServiceAbsent(QDBusError::ErrorType Type) {
    switch (Type) {
    case QDBusError::ServiceUnknown:
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::Disconnected:
    case QDBusError::NoServer:
        return true;
    default:
        return false;
    }
}

} // namespace

const char *TScreenSaverInhibitor::Path(int Index) {
    return Index >= 0 && Index < PathCount ? ScreenSaverPaths[Index] : "";
}

TScreenSaverInhibitor::TScreenSaverInhibitor(const QDBusConnection &Bus, QObject *Parent)
    : QObject(Parent), FBus(Bus) {
    if (!FBus.isConnected())
        return;
    // A screen saver that starts (or restarts) while a video plays is asked
    // at once.
    FWatcher = new QDBusServiceWatcher(QLatin1String(ScreenSaverService), FBus,
                                       QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(FWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &NewOwner) {
                ServiceOwnerChanged(NewOwner);
            });
}

TScreenSaverInhibitor::~TScreenSaverInhibitor() {
    FWanted = false;
    if (FPending) {
        // The answer to a pending Inhibit would arrive after this object is
        // gone: wait for it here, so the cookie can be given back.
        QDBusPendingReply<std::uint32_t> Reply(FPendingCall);
        Reply.waitForFinished();
        if (Reply.isValid()) {
            FCookie = Reply.value();
            FHaveCookie = true;
        }
        FPending = false;
    }
    if (FHaveCookie && FBus.isConnected()) {
        QDBusMessage Call = ScreenSaverCall(FPath, "UnInhibit");
        Call << FCookie;
        FBus.call(Call, QDBus::Block, ExitTimeoutMs);
        FHaveCookie = false;
    }
}

QString TScreenSaverInhibitor::GrantedPath() const {
    return FHaveCookie ? QLatin1String(Path(FPath)) : QString();
}

void TScreenSaverInhibitor::SetWanted(bool Value) {
    if (Value == FWanted)
        return;
    FWanted = Value;
    if (FWanted)
        Inhibit();
    else
        Release();
}

void TScreenSaverInhibitor::Inhibit() {
    // One inhibition at a time: a call on its way or a cookie held is enough.
    if (FPending || FHaveCookie || !FBus.isConnected())
        return;
    Call(FPath, false);
}

void TScreenSaverInhibitor::Call(int PathIndex, bool SecondTry) {
    QDBusMessage Message = ScreenSaverCall(PathIndex, "Inhibit");
    Message << QStringLiteral("Velmora") << QStringLiteral("Playing a video");
    FPendingCall = FBus.asyncCall(Message, CallTimeoutMs);
    FPending = true;
    auto *Watcher = new QDBusPendingCallWatcher(FPendingCall, this);
    connect(
        Watcher, &QDBusPendingCallWatcher::finished, this,
        [this, PathIndex, SecondTry, Generation = FGeneration](QDBusPendingCallWatcher *Finished) {
            Finished->deleteLater();
            // The service has changed hands since: its successor was
            // asked anew.
            if (Generation != FGeneration)
                return;
            FPending = false;
            QDBusPendingReply<std::uint32_t> Reply(*Finished);
            if (Reply.isValid()) {
                FCookie = Reply.value();
                FHaveCookie = true;
                FPath = PathIndex;
                // Paused or stopped while the call was on its way.
                if (!FWanted)
                    Release();
                return;
            }
            const QDBusError Error = Reply.error();
            // No screen saver on this desktop: the video plays all the
            // same, and nobody needs to hear about it.
            if (ServiceAbsent(Error.type()))
                return;
            // A service that serves the other path refuses this one.
            if (!SecondTry && FWanted) {
                this->Call((PathIndex + 1) % PathCount, true);
                return;
            }
            if (!FRefusalLogged && FOnLog) {
                FRefusalLogged = true;
                FOnLog(QStringLiteral("The screen saver (%1) refused to stay away: %2")
                           .arg(QLatin1String(ScreenSaverService),
                                Error.message().isEmpty() ? Error.name() : Error.message()));
            }
        });
}

void TScreenSaverInhibitor::Release() {
    if (!FHaveCookie)
        return; // a pending Inhibit releases itself when its answer comes
    FHaveCookie = false;
    QDBusMessage Call = ScreenSaverCall(FPath, "UnInhibit");
    Call << FCookie;
    FBus.asyncCall(Call, CallTimeoutMs);
}

void TScreenSaverInhibitor::ServiceOwnerChanged(const QString &NewOwner) {
    // Whatever the former owner granted went with it; an answer still on its
    // way from it is stale.
    ++FGeneration;
    FPending = false;
    FHaveCookie = false;
    FRefusalLogged = false;
    FPath = 0;
    if (!NewOwner.isEmpty() && FWanted)
        Inhibit();
}
