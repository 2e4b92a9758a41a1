// SPDX-License-Identifier: GPL-2.0-or-later
#include "desktopsession.h"

#include "actionmanager.h"
#include "errorreport.h"
#include "logstore.h"
#include "mplayer_lib.h"
#include "mpris.h"
#include "outsidename.h"
#include "screensaver.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QByteArray>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QMetaClassInfo>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
#include <utility>

#include <unistd.h>

#ifndef VELMORA_MIME_TYPES
#error "VELMORA_MIME_TYPES must list the desktop entry's MIME types"
#endif

namespace {

const char *const MprisObjectPath = "/org/mpris/MediaPlayer2";
const char *const MprisBusName = "org.mpris.MediaPlayer2.velmora";

// The properties that PropertiesChanged tells, each with the adaptor of the
// interface it belongs to: the bus is told the value that adaptor gives a
// reader, on that adaptor's interface. Position is not told (it moves all
// the time; Seeked says when it jumps). The root interface's properties
// never change while the program runs.
struct TAnnouncedProperty {
    const QMetaObject *Interface;
    const char *Name;
};
const TAnnouncedProperty AnnouncedProperties[] = {
    {&TMprisPlayer::staticMetaObject, "PlaybackStatus"},
    {&TMprisPlayer::staticMetaObject, "Metadata"},
    {&TMprisPlayer::staticMetaObject, "Rate"},
    {&TMprisPlayer::staticMetaObject, "Volume"},
    {&TMprisPlayer::staticMetaObject, "CanPlay"},
    {&TMprisPlayer::staticMetaObject, "CanPause"},
    {&TMprisPlayer::staticMetaObject, "CanSeek"},
    {&TMprisPlayer::staticMetaObject, "CanGoNext"},
    {&TMprisPlayer::staticMetaObject, "CanGoPrevious"},
};

// The interface an adaptor serves, as its class declares it.
QString InterfaceName(const QMetaObject *Adaptor) {
    return QLatin1String(Adaptor->classInfo(Adaptor->indexOfClassInfo("D-Bus Interface")).value());
}

qlonglong Microseconds(double Seconds) {
    if (!(Seconds > 0.0)) // also NaN
        return 0;
    return static_cast<qlonglong>(std::llround(std::min(Seconds, 1.0e12) * 1.0e6));
}

// The medium's address without the quotes that group it for the player.
std::string Unquoted(const std::string &MediaAddr) {
    std::string S = MediaAddr;
    S.erase(std::remove(S.begin(), S.end(), '"'), S.end());
    return S;
}

// The clip-info entries the player printed (ID_CLIP_INFO_NAMEn and
// ID_CLIP_INFO_VALUEn), and where each goes in the metadata.
enum TClipKind { ckText, ckList, ckNumber };
struct TClipField {
    const char *Name; // as the player names it, any case
    const char *Key;
    TClipKind Kind;
};
const TClipField ClipFields[] = {
    {"title", "xesam:title", ckText},
    {"artist", "xesam:artist", ckList},
    {"author", "xesam:artist", ckList},
    {"album", "xesam:album", ckText},
    {"album_artist", "xesam:albumArtist", ckList},
    {"album artist", "xesam:albumArtist", ckList},
    {"composer", "xesam:composer", ckList},
    {"genre", "xesam:genre", ckList},
    {"comment", "xesam:comment", ckList},
    {"description", "xesam:comment", ckList},
    {"track", "xesam:trackNumber", ckNumber},
    {"disc", "xesam:discNumber", ckNumber},
    {"year", "xesam:contentCreated", ckText},
    {"date", "xesam:contentCreated", ckText},
    {"creation date", "xesam:contentCreated", ckText},
};
// More entries than any medium carries: the rest is ignored.
const int MaxClipInfo = 64;

void AddClipInfo(const TMediaPropList &Props, QVariantMap &M) {
    for (int I = 0; I < MaxClipInfo; ++I) {
        const int Index = Props.IndexOf(PropClipInfoName + std::to_string(I));
        if (Index < 0)
            break;
        const QString Name = QString::fromUtf8(Props.Values(Index)).trimmed();
        const QString Value =
            QString::fromUtf8(Props.ValueOf(PropClipInfoValue + std::to_string(I))).trimmed();
        if (Value.isEmpty())
            continue;
        const auto Known = std::find_if(
            std::begin(ClipFields), std::end(ClipFields), [&](const TClipField &Field) {
                return Name.compare(QLatin1String(Field.Name), Qt::CaseInsensitive) == 0;
            });
        if (Known == std::end(ClipFields)) {
            // Any other field in the program's own namespace, named in
            // letters, digits and dashes.
            QString Key;
            for (const QChar C : Name.toLower())
                Key += (C >= QLatin1Char('a') && C <= QLatin1Char('z')) ||
                               (C >= QLatin1Char('0') && C <= QLatin1Char('9'))
                           ? C
                           : QLatin1Char('-');
            if (!Key.isEmpty() && Key.size() <= 64)
                M.insert(QStringLiteral("velmora:") + Key, Value);
            continue;
        }
        const QString Key = QLatin1String(Known->Key);
        if (M.contains(Key)) // the first of two names for the same field
            continue;
        if (Known->Kind == ckList) {
            M.insert(Key, QStringList{Value});
        } else if (Known->Kind == ckNumber) {
            // "3" or "3/12"
            bool Ok = false;
            const int N = Value.section(QLatin1Char('/'), 0, 0).trimmed().toInt(&Ok);
            if (Ok && N > 0)
                M.insert(Key, N);
        } else {
            M.insert(Key, Value);
        }
    }
}

} // namespace

TDesktopSession::TDesktopSession(QWidget *Window, TActionManager *Actions,
                                 TSessionCommands Commands, TMPlayer *Player, TOpenEvent Open)
    : FWindow(Window), FActions(Actions), FCommands(std::move(Commands)), FPlayer(Player),
      FOpen(std::move(Open)), FBus(QString()) {
    FSeeksAnswered = FPlayer->SeeksAnswered();
    // The window comes up first; the bus follows from the event loop.
    QTimer::singleShot(0, this, &TDesktopSession::Register);
}

TDesktopSession::~TDesktopSession() {
    FScreenSaver.reset();
    if (FBus.isConnected()) {
        if (!FBusName.isEmpty())
            FBus.unregisterService(FBusName);
        FBus.unregisterObject(QLatin1String(MprisObjectPath));
        QDBusConnection::disconnectFromBus(FBus.name());
    }
}

void TDesktopSession::Register() {
    // A connection of its own: its names go with it, whatever else in the
    // program uses the session bus.
    static std::atomic<int> Serial{0};
    const QString Name = QStringLiteral("velmora-desktop-%1").arg(++Serial);
    FBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, Name);
    if (!FBus.isConnected()) {
        // No session bus: Velmora plays as it always did.
        QDBusConnection::disconnectFromBus(Name);
        FBus = QDBusConnection(QString());
        return;
    }
    FScreenSaver = std::make_unique<TScreenSaverInhibitor>(FBus);
    // A refusal goes to the player's log, where the user looks for what
    // went wrong around playing.
    FScreenSaver->SetOnLog(
        [this](const QString &Text) { FPlayer->LogStore().AddLine(Text.toStdString()); });

    FRootAdaptor = new TMprisRoot(this, this);
    FPlayerAdaptor = new TMprisPlayer(this, this);
    FPublished = Announced();
    if (FBus.registerObject(QLatin1String(MprisObjectPath), this,
                            QDBusConnection::ExportAdaptors)) {
        // A second Velmora takes a name of its own.
        const QString Base = QLatin1String(MprisBusName);
        for (const QString &Candidate :
             {Base, Base + QStringLiteral(".instance%1").arg(::getpid())})
            if (FBus.registerService(Candidate)) {
                FBusName = Candidate;
                break;
            }
        if (FBusName.isEmpty())
            FBus.unregisterObject(QLatin1String(MprisObjectPath));
    }

    if (QAbstractEventDispatcher *Dispatcher = QAbstractEventDispatcher::instance()) {
        connect(Dispatcher, &QAbstractEventDispatcher::awake, this, &TDesktopSession::DoAwake);
        connect(Dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                &TDesktopSession::DoAboutToBlock);
    }
    Refresh();
}

// ---------------------------------------------------------------------------
// State

QString TDesktopSession::PlaybackStatus() const {
    if (!FPlayer->Active())
        return QStringLiteral("Stopped");
    return FPlayer->Paused() ? QStringLiteral("Paused") : QStringLiteral("Playing");
}

QString TDesktopSession::TrackId() const {
    return QStringLiteral("/org/velmora/track/%1").arg(FTrack);
}

QVariantMap TDesktopSession::Metadata() const {
    QVariantMap M;
    if (!FPlayer->Active())
        return M;
    M.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(TrackId())));

    const std::string Addr = Unquoted(FPlayer->MediaAddr());
    // A ready-made piece of the player's command line names no single file.
    const bool Fragment = !Addr.empty() && Addr.front() == ' ';
    const QByteArray Bytes = QByteArray::fromStdString(Addr);
    if (!Fragment && Bytes.startsWith('/'))
        M.insert(QStringLiteral("xesam:url"),
                 QString::fromLatin1("file://" + Bytes.toPercentEncoding("/")));
    else if (!Fragment && Bytes.contains("://"))
        M.insert(QStringLiteral("xesam:url"), QString::fromUtf8(Bytes));

    AddClipInfo(*FPlayer->MediaProps(), M);
    if (!M.contains(QStringLiteral("xesam:title"))) {
        std::string Name;
        if (!NetworkMediaTitle(FPlayer->MediaAddr(), Name)) {
            const std::size_t Last = Addr.find_last_of("\\/:");
            Name = Last == std::string::npos ? Addr : Addr.substr(Last + 1);
        }
        const QString Title = QFile::decodeName(QByteArray::fromStdString(Name));
        if (!Title.isEmpty())
            M.insert(QStringLiteral("xesam:title"), Title);
    }

    const qlonglong Length = Microseconds(FPlayer->MediaLength());
    if (Length > 0)
        M.insert(QStringLiteral("mpris:length"), Length);
    return M;
}

qlonglong TDesktopSession::Position() const {
    // The position the poll keeps; reading it sends nothing to the player.
    return FPlayer->Active() ? Microseconds(FPlayer->TimePos()) : 0;
}

double TDesktopSession::Rate() const {
    const double S = FPlayer->Speed();
    return S > 0.0 ? S : 1.0;
}

double TDesktopSession::Volume() const {
    return std::max(0.0, FPlayer->Volume() / 100.0);
}

bool TDesktopSession::CanPlay() const {
    return FCommands.MediumReady && FCommands.MediumReady();
}

bool TDesktopSession::CanGoNext() const {
    return ActionEnabled(FCommands.Next);
}

bool TDesktopSession::CanGoPrevious() const {
    return ActionEnabled(FCommands.Previous);
}

bool TDesktopSession::CanPause() const {
    return FPlayer->Active();
}

bool TDesktopSession::CanSeek() const {
    // The player says ID_SEEKABLE=0 of a live stream, for one.
    return FPlayer->Active() && FPlayer->MediaProps()->ValueOf(PropSeekable) != "0";
}

QStringList TDesktopSession::SupportedUriSchemes() {
    QStringList Schemes;
    for (const std::string &Scheme : ::SupportedUriSchemes())
        Schemes << QString::fromStdString(Scheme);
    return Schemes;
}

QStringList TDesktopSession::SupportedMimeTypes() {
    return QString::fromLatin1(VELMORA_MIME_TYPES).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

std::vector<QVariant> TDesktopSession::Announced() const {
    const QObject *const Adaptors[] = {FRootAdaptor, FPlayerAdaptor};
    std::vector<QVariant> Values;
    Values.reserve(std::size(AnnouncedProperties));
    for (const TAnnouncedProperty &Property : AnnouncedProperties) {
        const auto Adaptor =
            std::find_if(std::begin(Adaptors), std::end(Adaptors),
                         [&](const QObject *A) { return A->metaObject() == Property.Interface; });
        Q_ASSERT(Adaptor != std::end(Adaptors) &&
                 Property.Interface->indexOfProperty(Property.Name) >= 0);
        Values.push_back((*Adaptor)->property(Property.Name));
    }
    return Values;
}

void TDesktopSession::DoAboutToBlock() {
    if (!FIdlePending)
        return;
    FIdlePending = false;
    Refresh();
}

void TDesktopSession::Refresh() {
    if (!FBus.isConnected())
        return;
    // A Play that came while the run was stopping: the run has ended now
    // (or another one started meanwhile, which the Play is not for).
    if (FPlayAfterStop && !FPlayer->Stopping()) {
        FPlayAfterStop = false;
        if (!FPlayer->Active())
            Later([this] { RunAction(FCommands.Play); });
    }
    // A new run of the player is a new track.
    const long Pid = FPlayer->ProcessId();
    const bool NewRun = Pid != FRunPid;
    if (NewRun) {
        // A seek past the end ends the run before the player can answer
        // it: the position went to the end.
        if (FRunPid > 0 && FPlayer->SeekPending() && FSeeksAnswered == FPlayer->SeeksAnswered())
            EmitSeeked(Microseconds(FRunLength));
        FRunPid = Pid;
        if (Pid > 0)
            ++FTrack;
        FRunLength = 0.0;
    }
    // Each seek is told once its new position is known: the player has
    // answered the query that follows it.
    if (FSeeksAnswered != FPlayer->SeeksAnswered()) {
        FSeeksAnswered = FPlayer->SeeksAnswered();
        if (!NewRun && FPlayer->Active())
            EmitSeeked(Microseconds(FPlayer->SeekPosition()));
    }
    if (FPlayer->Active())
        FRunLength = FPlayer->MediaLength();

    const bool Active = FPlayer->Active();
    const bool Playing = Active && !FPlayer->Paused();
    FScreenSaver->SetWanted(Playing && FPlayer->HaveVideo());

    if (!FBusName.isEmpty()) {
        // One signal for each interface, with the properties of its own that
        // changed.
        const std::vector<QVariant> Now = Announced();
        std::vector<std::pair<const QMetaObject *, QVariantMap>> Changed;
        for (std::size_t I = 0; I < Now.size(); ++I) {
            if (Now[I] == FPublished[I])
                continue;
            const TAnnouncedProperty &Property = AnnouncedProperties[I];
            auto On = std::find_if(Changed.begin(), Changed.end(), [&](const auto &Told) {
                return Told.first == Property.Interface;
            });
            if (On == Changed.end())
                On = Changed.insert(Changed.end(), {Property.Interface, QVariantMap()});
            On->second.insert(QLatin1String(Property.Name), Now[I]);
        }
        FPublished = Now;
        for (const auto &[Interface, Properties] : Changed) {
            QDBusMessage Signal = QDBusMessage::createSignal(
                QLatin1String(MprisObjectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
                QStringLiteral("PropertiesChanged"));
            Signal << InterfaceName(Interface) << Properties << QStringList();
            FBus.send(Signal);
        }
    }
}

void TDesktopSession::EmitSeeked(qlonglong Position) {
    if (FPlayerAdaptor && !FBusName.isEmpty())
        emit FPlayerAdaptor->Seeked(Position);
}

// ---------------------------------------------------------------------------
// Requests from the bus

void TDesktopSession::Later(std::function<void()> Step) {
    // The caller gets its answer at once; the command runs from the event
    // loop, where a command may wait or show a message.
    QTimer::singleShot(0, this, [Step = std::move(Step)] { ui::Guarded(Step); });
}

bool TDesktopSession::ActionEnabled(const QAction *Command) const {
    return FWindow && Command != nullptr && FCommands.Enabled && FCommands.Enabled(Command);
}

bool TDesktopSession::RunAction(QAction *Command) {
    if (!ActionEnabled(Command))
        return false;
    FActions->UpdateAction(Command);
    Command->trigger();
    return true;
}

void TDesktopSession::Raise() {
    Later([this] {
        if (!FWindow)
            return;
        FWindow->setWindowState(FWindow->windowState() & ~Qt::WindowMinimized);
        FWindow->show();
        FWindow->raise();
        FWindow->activateWindow();
    });
}

void TDesktopSession::Quit() {
    Later([this] { RunAction(FCommands.Close); });
}

void TDesktopSession::Play() {
    Later([this] {
        // Right after Stop the stopped run is still ending: the medium
        // plays again once it has.
        if (FPlayer->Stopping())
            FPlayAfterStop = true;
        else
            RunAction(FCommands.Play);
    });
}

void TDesktopSession::Pause() {
    // Pause only pauses: the command would resume a paused medium.
    Later([this] {
        if (FPlayer->Active() && !FPlayer->Paused())
            RunAction(FCommands.Pause);
    });
}

void TDesktopSession::PlayPause() {
    Later([this] {
        if (FPlayer->Stopping())
            FPlayAfterStop = true;
        else if (FPlayer->Active())
            RunAction(FCommands.Pause);
        else
            RunAction(FCommands.Play);
    });
}

void TDesktopSession::Stop() {
    Later([this] {
        FPlayAfterStop = false;
        RunAction(FCommands.Stop);
    });
}

void TDesktopSession::Next() {
    Later([this] { RunAction(FCommands.Next); });
}

void TDesktopSession::Previous() {
    Later([this] { RunAction(FCommands.Previous); });
}

void TDesktopSession::Seek(qlonglong Offset) {
    Later([this, Offset] {
        if (!ActionEnabled(FCommands.Seek) || !CanSeek())
            return;
        FPlayer->Seek(false, static_cast<double>(Offset) / 1.0e6);
    });
}

void TDesktopSession::SetPosition(const QDBusObjectPath &TrackId, qlonglong Position) {
    const QString Track = TrackId.path();
    Later([this, Track, Position] {
        if (Track != this->TrackId() || Position < 0 || !ActionEnabled(FCommands.Seek) ||
            !CanSeek())
            return;
        const qlonglong Length = Microseconds(FPlayer->MediaLength());
        if (Length > 0 && Position > Length)
            return;
        FPlayer->SetTimePos(static_cast<double>(Position) / 1.0e6);
    });
}

QString TDesktopSession::OpenUri(const QString &Uri) {
    // Judged now, so that the caller hears what is wrong with its request;
    // the bytes of the URI are the name's bytes.
    const std::string Text = Uri.toUtf8().toStdString();
    const TOutsideName Name = ReadOutsideName(Text, TNameSource::nsBus);
    if (!Name.Ok()) {
        // The answer shows the name shortened and written out; the log keeps it whole.
        FPlayer->LogStore().AddLine("Refused the name: " + Text);
        return QString::fromUtf8(Name.Problem.c_str());
    }
    // Of a burst of requests only the last one opens.
    const bool Scheduled = FPendingOpen.has_value();
    FPendingOpen = Name.Medium;
    if (!Scheduled)
        Later([this] {
            const std::string Medium = FPendingOpen.value_or(std::string());
            FPendingOpen.reset();
            if (FOpen && !Medium.empty() && ActionEnabled(FCommands.FileOpen))
                FOpen(Medium);
        });
    return QString();
}

void TDesktopSession::SetRate(double Value) {
    Later([this, Value] {
        // A rate of 0 pauses, as Pause does.
        if (Value == 0.0) {
            if (FPlayer->Active() && !FPlayer->Paused())
                RunAction(FCommands.Pause);
            return;
        }
        // The speed of the track bar, which works while a medium is open.
        if (Value >= 0.1 && Value <= 10.0 && FPlayer->Active())
            FPlayer->SetSpeed(Value);
    });
}

void TDesktopSession::SetVolume(double Value) {
    Later([this, Value] {
        // The volume of the track bar: while a medium with sound is open.
        if (std::isfinite(Value) && FPlayer->Active() && FPlayer->HaveAudio())
            FPlayer->SetVolume(std::clamp(Value, 0.0, 1.0) * 100.0);
    });
}
