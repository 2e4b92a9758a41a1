// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's adjustment track bar: the widget, what each of its modes
// adjusts (the mode table) and the arithmetic between its positions and the
// player's values.
#pragma once

#include "mainwindow/updateinputs.h"

#include <QSlider>

#include <cstddef>
#include <cstdint>
#include <functional>

class QAction;
class QMenu;
class QTimer;
class TMPlayer;
namespace Ui {
class frmMain;
}

// What the track bar adjusts. Each mode has its row in the mode table of
// trackbar.cpp, in this order.
enum TTrackMode : std::uint8_t {
    tmPosition,
    tmAudioDelay,
    tmVolume,
    tmSpeed,
    tmBrightness,
    tmContrast,
    tmSaturation
};

// A horizontal track bar whose button releases reach its owner, and the
// release of a key that moved its thumb (an arrow, Page Up or Down, Home,
// End; a modifier or a shortcut never moves it).
class TMZTrackBar : public QSlider {
    Q_OBJECT

public:
    using TMouseEvent = std::function<void(TMZTrackBar *Sender, Qt::MouseButton Button,
                                           Qt::KeyboardModifiers Shift, int X, int Y)>;
    using TKeyEvent =
        std::function<void(TMZTrackBar *Sender, int Key, Qt::KeyboardModifiers Shift)>;

    explicit TMZTrackBar(QWidget *Parent = nullptr);

    void SetOnMouseUp(TMouseEvent Event) { FOnMouseUp = std::move(Event); }
    void SetOnKeyUp(TKeyEvent Event) { FOnKeyUp = std::move(Event); }
    // Fired once when the wheel has moved the thumb and then rests for
    // WheelRestMs.
    void SetOnWheelEnd(std::function<void(TMZTrackBar *Sender)> Event) {
        FOnWheelEnd = std::move(Event);
    }
    static constexpr int WheelRestMs = 300;
    // The wheel has moved the thumb and its value is not applied yet.
    bool WheelMoving() const;
    // A key held down has moved the thumb; its value is applied when the
    // key is released (OnKeyUp).
    bool KeyMoving() const { return FMovingKey != 0; }
    // Opens on a right click while the track bar is enabled.
    void SetPopupMenu(QMenu *Menu) { FPopupMenu = Menu; }
    QMenu *PopupMenu() const { return FPopupMenu; }

protected:
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void keyReleaseEvent(QKeyEvent *Event) override;
    void focusOutEvent(QFocusEvent *Event) override;
    void contextMenuEvent(QContextMenuEvent *Event) override;
    void wheelEvent(QWheelEvent *Event) override;

private:
    TMouseEvent FOnMouseUp;
    TKeyEvent FOnKeyUp;
    std::function<void(TMZTrackBar *Sender)> FOnWheelEnd;
    QTimer *FWheelRest = nullptr;
    int FMovingKey = 0; // the key whose press moved the thumb, until its release
    QMenu *FPopupMenu = nullptr;
};

// The track bar's positions.
inline constexpr int TrackMin = 0;
inline constexpr int TrackMax = 99;
// The narrowest the track bar gets, in pixels.
inline constexpr int MinTrackBarWidth = 150;

// How positions become the player's values and back, and how assistive
// technology reads a value.
struct TTrackScale {
    double (*ToValue)(int Position);
    int (*FromValue)(double Value); // within TrackMin .. TrackMax
    const char *ValueText;          // "%1": the value
    int Decimals;                   // of the value in ValueText
};

// One mode of the track bar.
struct TTrackModeRow {
    TTrackMode Mode;
    QAction *Ui::frmMain::*Item; // its item of the popup menu
    const char *Caption;         // the item's caption; the track bar's accessible name
    const TTrackScale *Scale;
    TRule Enabled; // the item's enabled state while a medium is open
    double (*Read)(const TMPlayer &Player);
    void (*Apply)(TMPlayer &Player, double Value);
    // Without a length the player has nowhere to put the value: the thumb
    // goes back to where the player is.
    bool NeedsLength;
};

inline constexpr std::size_t TrackModeCount = tmSaturation + 1;
// Every mode, in the order of TTrackMode and of the popup menu.
extern const TTrackModeRow TrackModes[TrackModeCount];

// The row of Mode; nullptr for a value outside TTrackMode.
const TTrackModeRow *TrackModeOf(TTrackMode Mode);

// The player's value for track-bar position Position in Mode (0 for a
// value outside TTrackMode).
double TrackBarToValue(TTrackMode Mode, int Position);
// The track-bar position (0 .. 99) that shows the player's Value in Mode.
int TrackBarFromValue(TTrackMode Mode, double Value);
// The position for a button release at client X (not clamped).
int TrackBarMouseValue(int X, int Left, int Max, int ClientWidth);
