// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's fitting to its video, its placement on the screen and
// its placeholder.
#include "mainwindow/mainfrm.h"

#include "mainwindow/texthelpers.h"
#include "player/playerargs.h"
#include "startup/windowsize.h"
#include "ui/workarea.h"

#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------
// Video-size fitting and placeholder

int TfrmMain::GetNativeSide(const char *Name) const {
    if (!FPlayer->Active())
        return -1;
    const TMediaPropList *Props = FPlayer->MediaProps();
    const int I = Props->IndexOf(Name);
    if (I < 0)
        return -1;
    int Value = 0;
    if (!TryParseWhole(Props->Values(I), Value))
        return -1;
    return Value;
}

int TfrmMain::GetNativeWidth() const {
    return GetNativeSide(PropVideoNativeWidth);
}

int TfrmMain::GetNativeHeight() const {
    return GetNativeSide(PropVideoNativeHeight);
}

void TfrmMain::SetOuterWidth(int Width) {
    const int Frame = frameGeometry().width() - width();
    resize(Width - Frame, height());
}

void TfrmMain::SetOuterHeight(int Height) {
    const int Frame = frameGeometry().height() - height();
    resize(width(), Height - Frame);
}

void TfrmMain::FitNativeSize() {
    if (!FNativeSize)
        return;
    const int W = GetNativeWidth();
    if (W < 0)
        return;
    const int H = GetNativeHeight();
    if (H < 0)
        return;
    if (isFullScreen()) {
        // The window has the whole screen now; it fits on the way back.
        FFitPending = true;
        return;
    }
    FitPanel(W, H);
}

void TfrmMain::FitExpectedSize() {
    // The identify lines give the video's size some milliseconds before the
    // video-output line, while the player still opens its decoder: the
    // window grows then, and Qt's layout and repaint of the grown window are
    // done before the player draws into it. The video-output line's fit
    // follows as ever; it changes nothing where this one was right.
    if (!FNativeSize || isFullScreen() || !FPlayer->Active() || !FPlayer->Params().empty())
        return;
    const TMediaPropList *Props = FPlayer->MediaProps();
    if (Props->IndexOf(PropVideoNativeHeight) >= 0)
        return; // the player has said its size
    int W = 0, H = 0;
    if (Props->ExpectedNativeSize(ForcedAspectRatio(FPlayer->Aspect()), W, H))
        FitPanel(W, H);
}

void TfrmMain::FitPanel(int W, int H) {
    // Never larger than the screen's available area: a larger video gets the
    // largest panel that fits, with the video's aspect ratio.
    if (const QScreen *Screen = ui::ScreenAt(frameGeometry().center())) {
        const QRect Area = ui::AvailableArea(*Screen);
        const int MaxW = Area.width() - (frameGeometry().width() - pnl->width());
        const int MaxH = Area.height() - (frameGeometry().height() - pnl->height());
        if ((W > MaxW || H > MaxH) && MaxW > 0 && MaxH > 0 && W > 0 && H > 0) {
            const double Scale =
                std::min(static_cast<double>(MaxW) / W, static_cast<double>(MaxH) / H);
            W = std::max(1, static_cast<int>(std::floor(W * Scale)));
            H = std::max(1, static_cast<int>(std::floor(H * Scale)));
        }
    }
    // A very small video gets a panel as wide as the bottom bar's minimum
    // (the track bar's, with the buttons and the time) allows; the picture
    // keeps its own size, centred.
    W = std::max(W, pnl->width() - pnlBottom->width() + pnlBottom->minimumSizeHint().width());
    // Width and height in one resize: the player's output sets itself up
    // anew at each size its window takes, and the first picture waits.
    for (int Pass = 0; Pass < 10; ++Pass) {
        resize(width() - pnl->width() + W, height() - pnl->height() + H);
        if (pnl->width() == W && pnl->height() == H)
            break;
    }
    KeepOnScreen();
}

void TfrmMain::KeepOnScreen() {
    // The monitor the window is on; Qt's own idea of it may lag behind a
    // move made before the window was shown.
    const QScreen *Screen = ui::ScreenAt(frameGeometry().center());
    if (Screen == nullptr)
        return;
    const QRect Outer = frameGeometry();
    const QRect Kept = ui::ClampInto(Outer, ui::AvailableArea(*Screen));
    if (Kept.topLeft() != Outer.topLeft())
        move(Kept.topLeft());
}

void TfrmMain::PlaceCentred(const QScreen *Screen) {
    if (Screen != nullptr)
        move(ui::CentredIn(frameGeometry().size(), ui::AvailableArea(*Screen)).topLeft());
}

void TfrmMain::SetNativeSize(bool Value) {
    if (Value == FNativeSize)
        return;
    FNativeSize = Value;
    if (FPlayer->Active()) {
        // While a medium is open the window keeps fitting it.
        FNativeSize = true;
        FitNativeSize();
    }
}

void TfrmMain::DoPlayerChangeProp(void *, int Index) {
    // The placeholder would show beside a picture narrower than the panel.
    const bool Placeholder = !FPlayer->Active();
    if (Label1->isVisibleTo(pnl) != Placeholder) {
        Label1->setVisible(Placeholder);
        Image1->setVisible(Placeholder);
    }
    if (!FNativeSize || Index < 0)
        return;
    const std::string &Name = FPlayer->MediaProps()->Names(Index);
    if (Name == PropVideoNativeHeight)
        FitNativeSize();
    else if (Name == "VIDEO_ASPECT")
        FitExpectedSize();
}

void TfrmMain::DoPlayerStartPlay(TMPlayer *) {
    if (!FPlayer->HaveVideo()) {
        // Without video only the menu bar and the bottom panel remain.
        if (isFullScreen())
            FShrinkPending = true; // on the way back from full screen
        else
            ShrinkAwayPanel();
    } else if (pnl->height() == 0 && FShrunkPanelHeight > 0 && !isFullScreen()) {
        // A video after an audio-only medium gets its panel back, also when
        // no fit follows.
        SetOuterHeight(frameGeometry().height() + FShrunkPanelHeight);
    }
    SyncTrackBar();
}

void TfrmMain::ShrinkAwayPanel() {
    if (pnl->height() > 0) {
        FShrunkPanelHeight = pnl->height();
        SetOuterHeight(frameGeometry().height() - pnl->height());
    }
}

void TfrmMain::PlacePlaceholder() {
    const TPlaceholderPlace Place =
        PlaceholderPlace(frameGeometry().size(), Label1->size(), Image1->size());
    Label1->move(Place.Label);
    Image1->move(Place.Image);
}

void TfrmMain::FormResize(QObject *) {
    PlacePlaceholder();
}

TfrmMain::TPlaceholderPlace TfrmMain::PlaceholderPlace(QSize Window, QSize Label, QSize Image) {
    TPlaceholderPlace Place;
    Place.Label.setX((Window.width() - Label.width()) / 2 + 50);
    Place.Label.setY((Window.height() - Label.height()) / 2 - 50);
    Place.Image.setX(Place.Label.x() - Image.width());
    Place.Image.setY((Window.height() - Image.height()) / 2 - 50);
    return Place;
}

void TfrmMain::PlaceWithFrame() {
    if (!FPlacementPending || isFullScreen())
        return;
    if (size() != FPlacedSize) {
        // Someone has sized the window already (a fit, the person).
        FPlacementPending = false;
        return;
    }
    if (frameGeometry().size() == size())
        return; // no frame known (yet)
    // The frame's size may be known before the window manager has taken the
    // window; a move made then can be lost on the way.
    if (windowHandle() == nullptr || !windowHandle()->isExposed())
        return;
    FPlacementPending = false;
    SetOuterHeight(NewWindowHeight);
    SetOuterWidth(NewWindowWidth);
    PlaceCentred(ui::ScreenAt(frameGeometry().center()));
}
