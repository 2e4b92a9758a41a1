// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's place in the desktop session: the media keys and the
// desktop's media panel reach the player through MPRIS on the session bus,
// and the screen saver stays away while a video plays.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QDBusObjectPath;
class QTimer;
class QWidget;
class TActionManager;
class TMPlayer;
class TMprisRoot;
class TMprisPlayer;
class TScreenSaverInhibitor;

// The main window's commands that the bus may run, as its command table
// gives them, and the rules that enable them.
struct TSessionCommands {
    QAction *Play = nullptr, *Pause = nullptr, *Stop = nullptr, *Close = nullptr;
    QAction *FileOpen = nullptr;
    // The play queue's next and previous medium.
    QAction *Next = nullptr, *Previous = nullptr;
    // A command that seeks: the bus may seek while its rule enables it.
    QAction *Seek = nullptr;
    // Whether the command's rule enables it now, on the window's current
    // state (whatever the action shows at the moment).
    std::function<bool(const QAction *Command)> Enabled;
    // A medium is there to play: the part of the Play command's rule that
    // does not depend on whether it plays.
    std::function<bool()> MediumReady;
};

class TDesktopSession : public QObject {
    Q_OBJECT

public:
    // Opens a medium (a file name or a URL) the way a dropped file opens.
    using TOpenEvent = std::function<void(const std::string &Name)>;

    // Window: the main window, raised on request. Commands: its commands
    // that the bus may run. Nothing is registered on the bus until the event
    // loop runs. Without a session bus nothing happens at all.
    TDesktopSession(QWidget *Window, TActionManager *Actions, TSessionCommands Commands,
                    TMPlayer *Player, TOpenEvent Open);
    ~TDesktopSession() override;
    TDesktopSession(const TDesktopSession &) = delete;
    TDesktopSession &operator=(const TDesktopSession &) = delete;

    // The name taken on the session bus; empty while none is.
    const QString &BusName() const { return FBusName; }
    const QDBusConnection &Bus() const { return FBus; }
    TScreenSaverInhibitor *ScreenSaver() const { return FScreenSaver.get(); }

    // Compares the player's state with what the bus was last told, and tells
    // it what changed. Runs whenever the event loop goes idle.
    void Refresh();

    // What the bus reads (MPRIS properties).
    QString PlaybackStatus() const;
    QVariantMap Metadata() const;
    qlonglong Position() const;
    double Rate() const;
    double Volume() const;
    bool CanPlay() const;
    bool CanPause() const;
    bool CanSeek() const;
    bool CanGoNext() const;
    bool CanGoPrevious() const;
    static QStringList SupportedUriSchemes();
    static QStringList SupportedMimeTypes();

    // What the bus asks for (MPRIS methods). Each one runs later, from the
    // event loop, under the rules that enable the window's commands: a
    // request that the rules forbid does nothing.
    void Raise();
    void Quit();
    void Play();
    void Pause();
    void PlayPause();
    void Stop();
    void Next();
    void Previous();
    void Seek(qlonglong Offset);
    void SetPosition(const QDBusObjectPath &TrackId, qlonglong Position);
    // Reads Uri at once: an empty result when it will open, else why not.
    QString OpenUri(const QString &Uri);
    void SetRate(double Value);
    void SetVolume(double Value);

private:
    void Register();
    void Later(std::function<void()> Step);
    // Runs Command when its rule enables it (its action shows the fresh
    // state first); false when the rule does not.
    bool RunAction(QAction *Command);
    bool ActionEnabled(const QAction *Command) const;
    QString TrackId() const;
    void EmitSeeked(qlonglong Position);
    void DoAwake() { FIdlePending = true; }
    void DoAboutToBlock();
    bool FPlayAfterStop = false; // Play came while the run was stopping

    // The values of the properties that PropertiesChanged tells, one for
    // each line of the table in desktopsession.cpp, as the bus reads them.
    std::vector<QVariant> Announced() const;

    QPointer<QWidget> FWindow;
    TActionManager *FActions;
    TSessionCommands FCommands;
    TMPlayer *FPlayer;
    TOpenEvent FOpen;
    std::optional<std::string> FPendingOpen; // the medium a scheduled open takes
    QDBusConnection FBus;
    QString FBusName;
    TMprisRoot *FRootAdaptor = nullptr;
    TMprisPlayer *FPlayerAdaptor = nullptr;
    std::unique_ptr<TScreenSaverInhibitor> FScreenSaver;

    std::vector<QVariant> FPublished; // what the bus was last told
    bool FIdlePending = true;
    long FRunPid = 0;    // the player's process the track id stands for
    unsigned FTrack = 0; // counts the runs
    // Seeks: the player's count of answered seeks that was told last.
    std::uint32_t FSeeksAnswered = 0;
    double FRunLength = 0.0; // the length of the medium playing, seconds
};
