// SPDX-License-Identifier: GPL-2.0-or-later
// The two MPRIS interfaces of the object /org/mpris/MediaPlayer2. They only
// carry calls and reads over to the desktop session object that owns them.
#pragma once

#include "desktop/desktopsession.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

// Bridges D-Bus to TDesktopSession through two adaptors that hold no playback state of their own.
// Property reads are answered at once from the session, while commands and property writes are
// queued by it and run later from the event loop, so a normal reply doesn't prove that a command
// took effect. The session creates both adaptors before it registers itself with ExportAdaptors,
// and its Refresh reads the player adaptor's properties back by name to find what changed.
class TMprisRoot : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)

public:
    // The session passes itself for both arguments: as Object it is the QObject parent that
    // exports and deletes the adaptor.
    TMprisRoot(TDesktopSession *Session, QObject *Object)
        : QDBusAbstractAdaptor(Object), FSession(Session) {}

    bool CanQuit() const { return true; }
    bool CanRaise() const { return true; }
    bool HasTrackList() const { return false; }
    QString Identity() const { return QStringLiteral("Velmora"); }
    QString DesktopEntry() const { return QStringLiteral("velmora"); }
    QStringList SupportedUriSchemes() const { return TDesktopSession::SupportedUriSchemes(); }
    QStringList SupportedMimeTypes() const { return TDesktopSession::SupportedMimeTypes(); }

public slots:
    void Raise() { FSession->Raise(); }
    void Quit() { FSession->Quit(); }

private:
    TDesktopSession *FSession;
};

// Announced() finds this class by its meta-object and reads its properties by their string names,
// so renaming a Q_PROPERTY here needs the same change in AnnouncedProperties.
class TMprisPlayer : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(double Rate READ Rate WRITE SetRate)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(double MinimumRate READ MinimumRate)
    Q_PROPERTY(double MaximumRate READ MaximumRate)
    Q_PROPERTY(bool CanGoNext READ CanGoNext)
    Q_PROPERTY(bool CanGoPrevious READ CanGoPrevious)
    Q_PROPERTY(bool CanPlay READ CanPlay)
    Q_PROPERTY(bool CanPause READ CanPause)
    Q_PROPERTY(bool CanSeek READ CanSeek)
    Q_PROPERTY(bool CanControl READ CanControl)

public:
    TMprisPlayer(TDesktopSession *Session, QObject *Object)
        : QDBusAbstractAdaptor(Object), FSession(Session) {}

    QString PlaybackStatus() const { return FSession->PlaybackStatus(); }
    double Rate() const { return FSession->Rate(); }
    // Zero pauses; other values outside 0.1 to 10 are dropped, not clamped, so 12.0 leaves the
    // speed as it is.
    void SetRate(double Value) { FSession->SetRate(Value); }
    QVariantMap Metadata() const { return FSession->Metadata(); }
    double Volume() const { return FSession->Volume(); }
    // Finite values are clamped, then scaled to percent: 1.5 sets 100.
    void SetVolume(double Value) { FSession->SetVolume(Value); }
    qlonglong Position() const { return FSession->Position(); }
    // The speed range of the track bar.
    double MinimumRate() const { return 0.1; }
    // Keep both limits equal to the bounds tested in TDesktopSession::SetRate.
    double MaximumRate() const { return 10.0; }
    bool CanGoNext() const { return FSession->CanGoNext(); }
    bool CanGoPrevious() const { return FSession->CanGoPrevious(); }
    bool CanPlay() const { return FSession->CanPlay(); }
    bool CanPause() const { return FSession->CanPause(); }
    bool CanSeek() const { return FSession->CanSeek(); }
    bool CanControl() const { return true; }

public slots:
    // The play queue's next and previous medium.
    void Next() { FSession->Next(); }
    void Previous() { FSession->Previous(); }
    void Pause() { FSession->Pause(); }
    void PlayPause() { FSession->PlayPause(); }
    void Stop() { FSession->Stop(); }
    void Play() { FSession->Play(); }
    // Offset is in microseconds: -5000000 reaches the player as -5.0 seconds.
    void Seek(qlonglong Offset) { FSession->Seek(Offset); }
    // A TrackId from an earlier run, or a Position past a known length, is ignored without an
    // error.
    void SetPosition(const QDBusObjectPath &TrackId, qlonglong Position) {
        FSession->SetPosition(TrackId, Position);
    }
    // A name that cannot be opened gets an error reply that says why.
    void OpenUri(const QString &Uri, const QDBusMessage &Message) {
        const QString Problem = FSession->OpenUri(Uri);
        if (Problem.isEmpty())
            return;
        // Keeps QtDBus from also sending its automatic empty reply after the error.
        Message.setDelayedReply(true);
        FSession->Bus().send(Message.createErrorReply(QDBusError::InvalidArgs, Problem));
    }

signals:
    // Raised by the session's EmitSeeked, in microseconds; QtDBus relays it to the bus.
    void Seeked(qlonglong Position);

private:
    TDesktopSession *FSession;
};
