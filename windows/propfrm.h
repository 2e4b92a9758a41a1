// SPDX-License-Identifier: GPL-2.0-or-later
// The media properties window: the media property list as name and value
// rows, a view of the list brought up to date once per event-loop turn.
#pragma once

#include <QString>
#include <QWidget>

class QCloseEvent;
class QKeyEvent;
class QPushButton;
class QShowEvent;
class QTableView;
class TMediaPropList;
class TPropRows;

class TfrmProp : public QWidget {
    Q_OBJECT

public:
    explicit TfrmProp(QWidget *Owner = nullptr);
    ~TfrmProp() override;

    // Shows Source's entries as rows, in the list's order; no list leaves
    // the window empty. Any selection is dropped. Called at every change of
    // the list: the rows follow once per event-loop turn (before anything is
    // drawn), however many changes came in between.
    virtual void ShowProps(const TMediaPropList *Source);

    // The rows are those of a run that has ended: the title says so.
    void SetRunEnded(bool Value);
    bool RunEnded() const { return FRunEnded; }

    int RowCount() const;
    QString RowName(int Row) const;
    QString RowValue(int Row) const;

    // Form parts.
    QTableView *lstv = nullptr;
    QWidget *pnl = nullptr;
    QPushButton *btnClose = nullptr;

public slots:
    void DoCloseClick();

protected:
    bool event(QEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void showEvent(QShowEvent *Event) override;

private:
    // Brings the rows to the list last given, when that has not been done.
    void Sync() const;

    TPropRows *FRows = nullptr;
    const TMediaPropList *FSource = nullptr;
    mutable bool FStale = false;
    bool FSyncPosted = false;
    bool FRunEnded = false;
};
