// SPDX-License-Identifier: GPL-2.0-or-later
#include "about/About.h"

#include "about/ui_About.h"

#include <QDesktopServices>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QUrl>

#include <memory>

#ifndef VELMORA_HOMEPAGE
#error "VELMORA_HOMEPAGE must be defined by the build"
#endif
#ifndef VELMORA_VERSION
#error "VELMORA_VERSION must be defined by the build"
#endif

// The resources live in the core library, a static archive: nothing else
// refers to them, so they are registered here before the logo is loaded.
static void InitResources() {
    Q_INIT_RESOURCE(velmora);
}

TfrmAbout::TfrmAbout(QWidget *Owner) : QDialog(Owner) {
    InitResources();
    Ui::TfrmAbout Form;
    Form.setupUi(this);
    BClose = Form.BClose;
    MTitle = Form.MTitle;
    LURL = Form.LURL;
    ILogo = Form.ILogo;
    Label1 = Form.Label1;
    LInfo = Form.LInfo;
    LInfo->setText(QStringLiteral("Version " VELMORA_VERSION "\n"
                                  "Licence: GNU General Public License, version 2 or later\n"
                                  "Playback is done by MPlayer."));

    // Fixed-size dialog with a close box only: the window manager is told
    // a dialog (the window type) that can neither be resized, minimised nor
    // maximised.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(393, 138);

    // Black title and blue link on a light palette; a dark one keeps its own
    // text and link colours, which stay readable on it.
    const QPalette Dialog = palette();
    const bool Dark =
        Dialog.color(QPalette::Window).lightness() < Dialog.color(QPalette::WindowText).lightness();

    // The title is a borderless read-only memo on the dialog's colour.
    QPalette TitlePalette = MTitle->palette();
    TitlePalette.setColor(QPalette::Base, Dialog.color(QPalette::Window));
    TitlePalette.setColor(QPalette::Text,
                          Dark ? Dialog.color(QPalette::WindowText) : QColor(Qt::black));
    MTitle->setPalette(TitlePalette);
    MTitle->document()->setDocumentMargin(0);
    MTitle->viewport()->setCursor(Qt::ArrowCursor);
    MTitle->installEventFilter(this);

    QPalette LinkPalette = LURL->palette();
    LinkPalette.setColor(QPalette::WindowText,
                         Dark ? Dialog.color(QPalette::Link) : QColor(Qt::blue));
    LURL->setPalette(LinkPalette);
    LURL->setText(QStringLiteral(VELMORA_HOMEPAGE));
    LURL->installEventFilter(this);

    connect(BClose, &QPushButton::clicked, this, &TfrmAbout::BCloseClick);
}

TfrmAbout::~TfrmAbout() = default;

void TfrmAbout::FormShow() {
    BClose->setFocus(Qt::OtherFocusReason);
}

void TfrmAbout::ReadOnlyItemEnter() {
    BClose->setFocus(Qt::OtherFocusReason);
}

void TfrmAbout::URLClick() {
    QDesktopServices::openUrl(QUrl::fromUserInput(LURL->text()));
}

void TfrmAbout::BCloseClick() {
    reject();
}

bool TfrmAbout::eventFilter(QObject *Watched, QEvent *Event) {
    if (Watched == MTitle && Event->type() == QEvent::FocusIn) {
        ReadOnlyItemEnter();
    } else if (Watched == LURL && Event->type() == QEvent::MouseButtonRelease) {
        const auto *Mouse = static_cast<QMouseEvent *>(Event);
        if (Mouse->button() == Qt::LeftButton && LURL->rect().contains(Mouse->position().toPoint()))
            URLClick();
    }
    return QDialog::eventFilter(Watched, Event);
}

void TfrmAbout::showEvent(QShowEvent *Event) {
    QDialog::showEvent(Event);
    if (!Event->spontaneous())
        FormShow();
}

void ShowAbout(QWidget *Parent) {
    const auto Box = std::make_unique<TfrmAbout>(Parent);
    Box->exec();
}
