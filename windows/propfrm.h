// SPDX-License-Identifier: GPL-2.0-or-later
// The media properties window: the media property list as name and value
// rows, rebuilt on every change of the list.
#pragma once

#include <QString>
#include <QWidget>

class QCloseEvent;
class QKeyEvent;
class QPushButton;
class QShowEvent;
class QTableWidget;
class TMediaPropList;

class TfrmProp : public QWidget {
    Q_OBJECT

public:
    explicit TfrmProp(QWidget *Owner = nullptr);
    ~TfrmProp() override;

    // Rebuilds every row from Source, in the list's order; no list leaves
    // the window empty. Any selection is dropped.
    virtual void ShowProps(const TMediaPropList *Source);

    int RowCount() const;
    QString RowName(int Row) const;
    QString RowValue(int Row) const;

    // Form parts.
    QTableWidget *lstv = nullptr;
    QWidget *pnl = nullptr;
    QPushButton *btnClose = nullptr;

public slots:
    void DoCloseClick();

protected:
    void closeEvent(QCloseEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void showEvent(QShowEvent *Event) override;

private:
    void SetCell(int Row, int Column, const QString &Text) const;
    // Brings the rows to the list last given, when that has not been done.
    void Rebuild() const;

    // While the window is hidden a change only marks the rows stale; they
    // are rebuilt when the window is shown or read.
    const TMediaPropList *FSource = nullptr;
    mutable bool FStale = false;
};
