// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's controls around its commands: the time readout beside
// the track bar, the mouse on the picture, the keys the track bar takes,
// and the bottom controls over the picture in full screen.
#include "mainwindow/mainfrm.h"

#include "player/numbers.h"
#include "ui/errorreport.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>

// ---------------------------------------------------------------------------
// Texts

std::string TfrmMain::TimeText(double Seconds, bool Hours) {
    // A length is outside input: the text stays within a thousand hours.
    constexpr double Most = 1000.0 * 3600.0 - 1.0;
    const double S = Seconds > 0 ? std::min(Seconds, Most) : 0.0; // also NaN
    const auto Whole = static_cast<long long>(std::floor(S));
    const long long H = Whole / 3600, M = Whole / 60 % 60, Sec = Whole % 60;
    char Text[32];
    if (Hours || H > 0)
        std::snprintf(Text, sizeof Text, "%lld:%02lld:%02lld", H, M, Sec);
    else
        std::snprintf(Text, sizeof Text, "%lld:%02lld", M, Sec);
    return Text;
}

std::string TfrmMain::TimeReadout(double Position, double Length) {
    if (!(Length > 0))
        return TimeText(Position, false);
    const bool Hours = Length >= 3600.0;
    // The estimate may run past the end before the player says it ended.
    return TimeText(std::min(Position, Length), Hours) + " / " + TimeText(Length, Hours);
}

std::string TfrmMain::MediumTitle(const TMediaPropList &Props, const std::string &MediaAddr) {
    // More entries than any medium carries: the rest is not looked at.
    for (int I = 0; I < 64; ++I) {
        const int Index = Props.IndexOf(PropClipInfoName + std::to_string(I));
        if (Index < 0)
            break;
        if (QString::fromStdString(TrimText(Props.Values(Index)))
                .compare(QLatin1String("title"), Qt::CaseInsensitive) != 0)
            continue;
        const std::string Title = TrimText(Props.ValueOf(PropClipInfoValue + std::to_string(I)));
        if (!Title.empty())
            return Title;
    }
    std::string Title;
    if (!NetworkMediaTitle(MediaAddr, Title))
        Title = MediaFileName(MediaAddr);
    return Title;
}

// ---------------------------------------------------------------------------
// The readout

namespace {
// Whether Ahead seconds of the medium at Speed are within the readout's
// lead (the position is whole milliseconds: no rounding error leaves one out).
bool WithinLead(double Ahead, double Speed) {
    return Ahead / Speed * 1000.0 <= TfrmMain::ReadoutLeadMs + 1e-6;
}
} // namespace

void TfrmMain::ShowTime() {
    const bool Playing = FPlayer->Active();
    const double Position = FPlayer->TimePos();
    const double Speed = FPlayer->Speed() > 0.01 ? FPlayer->Speed() : 1.0;
    // A second the tick showed early stays while the position is still
    // within the lead before it (not after a seek back, nor while paused).
    double Shown = Position;
    if (Playing && !FPlayer->Paused() && FLeadSecond > Position &&
        WithinLead(FLeadSecond - Position, Speed))
        Shown = FLeadSecond;
    QString Text;
    if (Playing && FVolumeShown->isActive())
        Text = QStringLiteral("Volume %1").arg(RoundHalfEven(FPlayer->Volume()));
    else if (Playing) {
        Text = QString::fromStdString(TimeReadout(Shown, FPlayer->MediaLength()));
        // Where the bottom bar has no room for both beside the narrowest
        // track bar, the elapsed time.
        int Others = pnlButtons->width() + FTrackBar->minimumWidth();
        for (const QLabel *Label : {lblTitle, lblTrackMode})
            if (Label->isVisibleTo(pnlBottom))
                Others += Label->width();
        const int Room = pnlBottom->width() - Others - 2 * lblTime->margin();
        if (lblTime->fontMetrics().horizontalAdvance(Text) > Room)
            Text = Text.section(QLatin1String(" / "), 0, 0);
    }
    if (lblTime->text() != Text)
        lblTime->setText(Text);
    // The next change comes when the shown second ends; a paused medium
    // shows anew as the player answers.
    if (!Playing || FPlayer->Paused()) {
        FTimeTimer->stop();
        return;
    }
    const double Left = (std::floor(Shown) + 1.0 - Position) / Speed * 1000.0;
    const int Due = std::clamp(static_cast<int>(std::ceil(Left)) + 1, 10, 2 * TMPlayer::PollMs);
    // The player's poll is timed to come just after the position's whole
    // seconds: when its tick comes at the change, the tick shows it
    // (ShowTimeAtTick), and the readout needs no wake-up of its own.
    const int Tick = FPlayer->NextTickMs();
    if (Tick >= Due - 1 && Tick <= Due + TMPlayer::TickAfterSecondMs) {
        FTimeTimer->stop();
        return;
    }
    FTimeTimer->start(Due);
}

void TfrmMain::ShowTimeAtTick() {
    // The tick was timed to the second the estimate gave before the answer
    // it has just taken; when that answer moved the second a little later,
    // it is shown now rather than at a wake-up of its own.
    if (FPlayer->Active() && !FPlayer->Paused()) {
        const double Position = FPlayer->TimePos();
        const double Next = std::floor(Position) + 1.0;
        const double Speed = FPlayer->Speed() > 0.01 ? FPlayer->Speed() : 1.0;
        if (WithinLead(Next - Position, Speed))
            FLeadSecond = Next;
    }
    ShowTime();
}

void TfrmMain::ShowVolume() {
    FVolumeShown->start(VolumeShownMs);
    ShowTime();
    // In full screen the controls come up to show it.
    ShowControls();
}

void TfrmMain::DoVolumeDown(QObject *) {
    if (!FPlayer->Active())
        return;
    FPlayer->StepVolume(false);
    ShowVolume();
}

void TfrmMain::DoVolumeUp(QObject *) {
    if (!FPlayer->Active())
        return;
    FPlayer->StepVolume(true);
    ShowVolume();
}

// ---------------------------------------------------------------------------
// The mouse on the picture

bool TfrmMain::PictureMouse(QObject *Watched, QEvent *Event) {
    // The panel sees what the picture and the placeholder leave to it.
    const auto OnPlaceholder = [this](QPoint At) {
        return !FPlayer->Active() && ((Label1->isVisible() && Label1->geometry().contains(At)) ||
                                      (Image1->isVisible() && Image1->geometry().contains(At)));
    };
    switch (Event->type()) {
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent *>(Event)->button() != Qt::LeftButton)
            return false;
        ui::Guarded([&] { RunWhilePlaying(ctnFullScreen); });
        return true;
    case QEvent::MouseButtonPress:
        if (Watched == pnl) {
            const auto *Mouse = static_cast<QMouseEvent *>(Event);
            FPnlPressed =
                Mouse->button() == Qt::LeftButton && OnPlaceholder(Mouse->position().toPoint());
        }
        return false;
    case QEvent::MouseButtonRelease:
        if (Watched == pnl) {
            const auto *Mouse = static_cast<QMouseEvent *>(Event);
            const bool Click = FPnlPressed && Mouse->button() == Qt::LeftButton &&
                               OnPlaceholder(Mouse->position().toPoint());
            FPnlPressed = false;
            if (Click)
                ui::Guarded([&] { pnlClick(pnl); });
        }
        return false;
    case QEvent::ContextMenu:
        Event->accept();
        ActionManager->UpdateActions();
        pppPicture->popup(static_cast<QContextMenuEvent *>(Event)->globalPos());
        return true;
    case QEvent::Wheel: {
        const auto *Wheel = static_cast<QWheelEvent *>(Event);
        if (Wheel->angleDelta().y() == 0)
            return false;
        // One step of the volume for each notch (120), however fine the
        // wheel reports its turns.
        FWheelAngle += Wheel->angleDelta().y();
        for (; FWheelAngle >= 120; FWheelAngle -= 120)
            ui::Guarded([&] { RunWhilePlaying(ctnVolumeUp); });
        for (; FWheelAngle <= -120; FWheelAngle += 120)
            ui::Guarded([&] { RunWhilePlaying(ctnVolumeDown); });
        Event->accept();
        return true;
    }
    case QEvent::MouseMove:
        // Only a move of the pointer itself: a window that goes away under
        // a still pointer moves nothing.
        if (FOverlay != nullptr && pnlBottom->parentWidget() == FOverlay &&
            QCursor::pos() != FPointerAt) {
            FPointerAt = QCursor::pos();
            ShowControls();
        }
        return false;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// The track bar's keys

bool TfrmMain::TrackBarFocus(QObject *Watched, QEvent *Event) {
    // Only for the key events below.
    const auto Key = [Event] { return static_cast<const QKeyEvent *>(Event); };
    const auto Plain = [&Key] {
        return (Key()->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    };
    if (Watched == FTrackBar) {
        switch (Event->type()) {
        case QEvent::ShortcutOverride:
            // Given the focus with Tab, the track bar moves by its own keys;
            // otherwise they are the window's.
            if (FTrackBar->hasFocus() && Plain()) {
                switch (Key()->key()) {
                case Qt::Key_Left:
                case Qt::Key_Right:
                case Qt::Key_Up:
                case Qt::Key_Down:
                case Qt::Key_PageUp:
                case Qt::Key_PageDown:
                case Qt::Key_Home:
                case Qt::Key_End:
                    Event->accept();
                    return true;
                default:
                    break;
                }
            }
            return false;
        case QEvent::KeyPress:
            // Esc gives the keys back to the window.
            if (Key()->key() == Qt::Key_Escape && Plain()) {
                setFocus(Qt::OtherFocusReason);
                return true;
            }
            return false;
        case QEvent::MouseButtonPress:
            // A click moves the thumb; the keys stay the window's.
            if (FTrackBar->hasFocus())
                setFocus(Qt::MouseFocusReason);
            return false;
        case QEvent::MouseMove: {
            // While the thumb is dragged in Position mode, the time under the
            // pointer: where a release there would go.
            const auto *Mouse = static_cast<const QMouseEvent *>(Event);
            const double Length = FPlayer->MediaLength();
            if (!(Mouse->buttons() & Qt::LeftButton) || FTrackMode != tmPosition || Length <= 0)
                return false;
            const int X = FTrackBar->mapFromGlobal(QCursor::pos()).x();
            const int P =
                std::clamp(TrackBarMouseValue(X, 0, FTrackBar->maximum(), FTrackBar->width()),
                           TrackMin, TrackMax);
            QToolTip::showText(Mouse->globalPosition().toPoint(),
                               QString::fromStdString(TimeText(Length * P / 100, Length >= 3600)),
                               FTrackBar);
            return false;
        }
        case QEvent::MouseButtonRelease:
            QToolTip::hideText();
            return false;
        default:
            return false;
        }
    }
    // Tab, on the window or the picture, hands the keys to the track bar.
    if (Event->type() == QEvent::KeyPress &&
        (Key()->key() == Qt::Key_Tab || Key()->key() == Qt::Key_Backtab) &&
        !(Key()->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        if (!FTrackBar->isVisible() || !FTrackBar->isEnabled())
            return false;
        FTrackBar->setFocus(Qt::TabFocusReason);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Full screen

void TfrmMain::PlaceControls() {
    const bool Over = isFullScreen() && FPlayer->FullScreenApplied();
    const bool Now = FOverlay != nullptr && pnlBottom->parentWidget() == FOverlay;
    if (Over && !Now) {
        if (FOverlay == nullptr) {
            // A window of its own, above the player's: the panel's own
            // widgets are drawn below it.
            FOverlay = new QWidget(ClientArea);
            FOverlay->setObjectName(QStringLiteral("pnlOverlay"));
            FOverlay->setAttribute(Qt::WA_NativeWindow);
            FOverlay->setAttribute(Qt::WA_DontCreateNativeAncestors);
            FOverlay->setAutoFillBackground(true);
            auto *Layout = new QVBoxLayout(FOverlay);
            Layout->setContentsMargins(0, 0, 0, 0);
            FOverlay->hide();
        }
        ClientLayout->removeWidget(pnlBottom);
        pnlBottom->setParent(FOverlay);
        FOverlay->layout()->addWidget(pnlBottom);
        pnlBottom->show();
        FPointerAt = QCursor::pos();
        FPlayer->setMouseTracking(true);
        pnl->setMouseTracking(true);
    } else if (!Over && Now) {
        FControlsShown->stop();
        FOverlay->hide();
        FOverlay->layout()->removeWidget(pnlBottom);
        pnlBottom->setParent(ClientArea);
        ClientLayout->addWidget(pnlBottom);
        // Whoever hid it for full screen shows it again.
        pnlBottom->setVisible(!FPlayer->FullScreenApplied());
        FPlayer->setMouseTracking(false);
        pnl->setMouseTracking(false);
        FPlayer->unsetCursor();
        pnl->unsetCursor();
    }
    if (Over && FOverlay->isVisible()) {
        const int H = pnlBottom->maximumHeight();
        FOverlay->setGeometry(0, ClientArea->height() - H, ClientArea->width(), H);
    }
}

void TfrmMain::ShowControls() {
    if (FOverlay == nullptr || pnlBottom->parentWidget() != FOverlay)
        return;
    const int H = pnlBottom->maximumHeight();
    FOverlay->setGeometry(0, ClientArea->height() - H, ClientArea->width(), H);
    FOverlay->show();
    FOverlay->raise();
    FPlayer->unsetCursor();
    pnl->unsetCursor();
    FControlsShown->start(ControlsShownMs);
}

void TfrmMain::HideControls() {
    if (FOverlay == nullptr || pnlBottom->parentWidget() != FOverlay)
        return;
    // Not while the pointer is on them, the thumb is held or a menu of
    // theirs is open.
    const bool InUse = FOverlay->geometry().contains(ClientArea->mapFromGlobal(QCursor::pos())) ||
                       FTrackBar->isSliderDown() || QApplication::activePopupWidget() != nullptr;
    if (InUse) {
        FControlsShown->start(ControlsShownMs);
        return;
    }
    FOverlay->hide();
    FPlayer->setCursor(Qt::BlankCursor);
    pnl->setCursor(Qt::BlankCursor);
}
