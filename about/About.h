// SPDX-License-Identifier: GPL-2.0-or-later
// The about box: product name, logo, a one-sentence description, the
// version, the licence, the player that plays the media, and a link to the
// product's web page.
#pragma once

#include <QDialog>

class QEvent;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QShowEvent;

class TfrmAbout : public QDialog {
    Q_OBJECT

public:
    explicit TfrmAbout(QWidget *Owner = nullptr);
    ~TfrmAbout() override;

    // Form parts.
    QPushButton *BClose = nullptr;
    QPlainTextEdit *MTitle = nullptr;
    QLabel *LURL = nullptr;
    QLabel *ILogo = nullptr;
    QLabel *Label1 = nullptr;
    // The version, the licence and who plays the media.
    QLabel *LInfo = nullptr;

public slots:
    // Puts the focus on the Close button whenever the box is shown.
    void FormShow();
    // The title never keeps the focus, so Enter and Esc always close the box.
    void ReadOnlyItemEnter();
    // Opens the link's text with the desktop's handler; the box stays open
    // and a failure is not reported.
    void URLClick();
    void BCloseClick();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void showEvent(QShowEvent *Event) override;
};

// Shows a new about box modally over Parent and frees it when it closes,
// also when an exception leaves the modal loop.
void ShowAbout(QWidget *Parent);
