// SPDX-License-Identifier: GPL-2.0-or-later
#include "mainwindow/trackbar.h"

#include "component/mplayer.h"
#include "mainwindow/ui_mainfrm.h"
#include "player/numbers.h"
#include "ui/errorreport.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <iterator>

namespace {

int ClampPosition(long double Value) {
    if (!(Value >= TrackMin)) // also NaN
        return TrackMin;
    if (Value > TrackMax)
        return TrackMax;
    return static_cast<int>(Value);
}

// ---------------------------------------------------------------------------
// The track-bar modes. The floating-point steps run in extended precision;
// only the final result is rounded (ties to even) or stored.

// 0 .. 99 percent.
constexpr TTrackScale PercentScale = {[](int P) { return static_cast<double>(P); },
                                      [](double V) { return ClampPosition(V); }, "%1 %", 0};
// -10.0 .. +9.8 seconds in steps of 0.2.
constexpr TTrackScale DelayScale = {
    [](int P) { return static_cast<double>(static_cast<long double>(P * 20) / 100.0L - 10.0L); },
    [](double V) {
        return ClampPosition(RoundHalfEven((static_cast<long double>(V) + 10.0L) * 100.0L / 20.0L));
    },
    "%1 seconds", 1};
// 0 .. 99.
constexpr TTrackScale VolumeScale = {[](int P) { return static_cast<double>(P); },
                                     [](double V) { return ClampPosition(RoundHalfEven(V)); }, "%1",
                                     0};
// 0.1 .. 10.0 in steps of 0.1.
constexpr TTrackScale SpeedScale = {
    [](int P) { return static_cast<double>(static_cast<long double>(P + 1) / 10.0L); },
    [](double V) {
        return ClampPosition(RoundHalfEven(static_cast<long double>(V) * 10.0L - 1.0L));
    },
    "%1 times", 1};
// -100 .. +98 in steps of 2.
constexpr TTrackScale ColourScale = {
    [](int P) { return static_cast<double>(P * 2 - 100); },
    [](double V) { return ClampPosition((static_cast<int>(V) + 100) / 2); }, "%1", 0};

using F = Ui::frmMain;

} // namespace

// Every mode, in the order of TTrackMode and of the popup menu. Columns: mode,
// item, caption, scale, item enabled when, the player's value, applying a
// value, whether that needs a length.
constexpr TTrackModeRow TrackModes[TrackModeCount] = {
    {tmPosition, &F::miPosition, "Position", &PercentScale, Always,
     // Where the picture is now, not where the last answer put it.
     [](const TMPlayer &P) -> double {
         const double Length = P.MediaLength();
         return Length > 0.0 ? static_cast<double>(RoundHalfEven(
                                   static_cast<long double>(P.TimePos()) * 100.0L / Length))
                             : P.PercentPos();
     },
     [](TMPlayer &P, double V) { P.SetPercentPos(static_cast<int>(V)); }, true},
    {tmAudioDelay, &F::miAudioDelay, "Audio delay", &DelayScale,
     [](const TUpdateInputs &In) { return In.HaveAudio && In.HaveVideo; },
     [](const TMPlayer &P) { return P.AudioDelay(); },
     [](TMPlayer &P, double V) { P.SetAudioDelay(V); }, false},
    {tmVolume, &F::miVolume, "Volume", &VolumeScale, WithAudio,
     [](const TMPlayer &P) { return P.Volume(); }, [](TMPlayer &P, double V) { P.SetVolume(V); },
     false},
    {tmSpeed, &F::miSpeed, "Speed", &SpeedScale, Always,
     [](const TMPlayer &P) { return P.Speed(); }, [](TMPlayer &P, double V) { P.SetSpeed(V); },
     false},
    {tmBrightness, &F::miBrightness, "Brightness", &ColourScale, WithVideo,
     [](const TMPlayer &P) -> double { return P.Brightness(); },
     [](TMPlayer &P, double V) { P.SetBrightness(static_cast<int>(V)); }, false},
    {tmContrast, &F::miContrast, "Contrast", &ColourScale, WithVideo,
     [](const TMPlayer &P) -> double { return P.Contrast(); },
     [](TMPlayer &P, double V) { P.SetContrast(static_cast<int>(V)); }, false},
    {tmSaturation, &F::miSaturation, "Saturation", &ColourScale, WithVideo,
     [](const TMPlayer &P) -> double { return P.Saturation(); },
     [](TMPlayer &P, double V) { P.SetSaturation(static_cast<int>(V)); }, false},
};

constexpr bool InModeOrder() {
    for (std::size_t I = 0; I < std::size(TrackModes); ++I)
        if (TrackModes[I].Mode != I)
            return false;
    return true;
}
static_assert(InModeOrder(), "the mode table follows TTrackMode");

const TTrackModeRow *TrackModeOf(TTrackMode Mode) {
    const std::size_t Index = Mode;
    return Index < std::size(TrackModes) ? &TrackModes[Index] : nullptr;
}

double TrackBarToValue(TTrackMode Mode, int Position) {
    const TTrackModeRow *Row = TrackModeOf(Mode);
    return Row != nullptr ? Row->Scale->ToValue(Position) : 0;
}

int TrackBarFromValue(TTrackMode Mode, double Value) {
    const TTrackModeRow *Row = TrackModeOf(Mode);
    return Row != nullptr ? Row->Scale->FromValue(Value) : TrackMin;
}

int TrackBarMouseValue(int X, int Left, int Max, int ClientWidth) {
    if (ClientWidth <= 0)
        return 0;
    const std::int64_t V = (static_cast<std::int64_t>(X) - Left + 4) * Max / ClientWidth;
    return static_cast<int>(std::clamp<std::int64_t>(V, INT32_MIN, INT32_MAX));
}

// ---------------------------------------------------------------------------
// TMZTrackBar

TMZTrackBar::TMZTrackBar(QWidget *Parent) : QSlider(Qt::Horizontal, Parent) {
    setObjectName(QStringLiteral("FTrackBar"));
}

void TMZTrackBar::mouseReleaseEvent(QMouseEvent *Event) {
    QSlider::mouseReleaseEvent(Event);
    if (FOnMouseUp) {
        const QPoint Pos = Event->position().toPoint();
        ui::Guarded(
            [&] { FOnMouseUp(this, Event->button(), Event->modifiers(), Pos.x(), Pos.y()); });
    }
}

void TMZTrackBar::keyPressEvent(QKeyEvent *Event) {
    const int Before = value();
    QSlider::keyPressEvent(Event);
    if (value() != Before)
        FMovingKey = Event->key();
}

void TMZTrackBar::keyReleaseEvent(QKeyEvent *Event) {
    QSlider::keyReleaseEvent(Event);
    // A held key repeats its press, not its release. Only the key that moved
    // the thumb hands its value on: any other (a modifier, the rest of a
    // shortcut the window took) leaves the player alone.
    if (Event->isAutoRepeat() || FMovingKey == 0 || Event->key() != FMovingKey)
        return;
    FMovingKey = 0;
    if (FOnKeyUp)
        ui::Guarded([&] { FOnKeyUp(this, Event->key(), Event->modifiers()); });
}

void TMZTrackBar::focusOutEvent(QFocusEvent *Event) {
    QSlider::focusOutEvent(Event);
    // The release goes elsewhere: what the key did is handed on now.
    if (FMovingKey == 0)
        return;
    const int Key = FMovingKey;
    FMovingKey = 0;
    if (FOnKeyUp)
        ui::Guarded([&] { FOnKeyUp(this, Key, Qt::NoModifier); });
}

void TMZTrackBar::wheelEvent(QWheelEvent *Event) {
    const int Before = value();
    QSlider::wheelEvent(Event);
    if (value() == Before && !(FWheelRest && FWheelRest->isActive()))
        return;
    // The value goes to the player once the wheel rests, as a released key
    // sends it: not at every notch.
    if (FWheelRest == nullptr) {
        FWheelRest = new QTimer(this);
        FWheelRest->setSingleShot(true);
        FWheelRest->setInterval(WheelRestMs);
        connect(FWheelRest, &QTimer::timeout, this, [this] {
            if (FOnWheelEnd)
                ui::Guarded([&] { FOnWheelEnd(this); });
        });
    }
    FWheelRest->start();
}

bool TMZTrackBar::WheelMoving() const {
    return FWheelRest != nullptr && FWheelRest->isActive();
}

void TMZTrackBar::contextMenuEvent(QContextMenuEvent *Event) {
    if (FPopupMenu == nullptr) {
        QSlider::contextMenuEvent(Event);
        return;
    }
    Event->accept();
    FPopupMenu->popup(Event->globalPos());
}
