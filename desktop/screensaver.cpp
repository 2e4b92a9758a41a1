// SPDX-License-Identifier: GPL-2.0-or-later
#include "screensaver.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const char *const ScreenSaverService = "org.freedesktop.ScreenSaver";
const char *const ScreenSaverPath = "/org/freedesktop/ScreenSaver";
const char *const ScreenSaverInterface = "org.freedesktop.ScreenSaver";
// A screen saver that does not answer within this time counts as absent.
const int CallTimeoutMs = 2000;
// At exit the release may hold up the end of the program this long at most.
const int ExitTimeoutMs = 1000;

QDBusMessage ScreenSaverCall(const char *Method) {
    return QDBusMessage::createMethodCall(
        QLatin1String(ScreenSaverService), QLatin1String(ScreenSaverPath),
        QLatin1String(ScreenSaverInterface), QLatin1String(Method));
}

} // namespace

TScreenSaverInhibitor::TScreenSaverInhibitor(const QDBusConnection &Bus, QObject *Parent)
    : QObject(Parent), FBus(Bus) {}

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
        QDBusMessage Call = ScreenSaverCall("UnInhibit");
        Call << FCookie;
        FBus.call(Call, QDBus::Block, ExitTimeoutMs);
        FHaveCookie = false;
    }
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
    QDBusMessage Call = ScreenSaverCall("Inhibit");
    Call << QStringLiteral("Velmora") << QStringLiteral("Playing a video");
    FPendingCall = FBus.asyncCall(Call, CallTimeoutMs);
    FPending = true;
    auto *Watcher = new QDBusPendingCallWatcher(FPendingCall, this);
    connect(Watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher *Finished) {
                Finished->deleteLater();
                FPending = false;
                QDBusPendingReply<std::uint32_t> Reply(*Finished);
                // No screen saver on this desktop, or it refused: the video
                // plays all the same, and nobody needs to hear about it.
                if (!Reply.isValid())
                    return;
                FCookie = Reply.value();
                FHaveCookie = true;
                // Paused or stopped while the call was on its way.
                if (!FWanted)
                    Release();
            });
}

void TScreenSaverInhibitor::Release() {
    if (!FHaveCookie)
        return; // a pending Inhibit releases itself when its answer comes
    FHaveCookie = false;
    QDBusMessage Call = ScreenSaverCall("UnInhibit");
    Call << FCookie;
    FBus.asyncCall(Call, CallTimeoutMs);
}
