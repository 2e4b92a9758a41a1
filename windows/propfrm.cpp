// SPDX-License-Identifier: GPL-2.0-or-later
#include "propfrm.h"

#include "logfrm.h"
#include "mplayer_lib.h"
#include "ui_propfrm.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>

#include <memory>

TfrmProp::TfrmProp(QWidget *Owner) : QWidget(Owner) {
    Ui::TfrmProp Form;
    Form.setupUi(this);
    lstv = Form.lstv;
    pnl = Form.pnl;
    btnClose = Form.btnClose;
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_QuitOnClose, false);
    lstv->setColumnWidth(0, 120);
    lstv->setColumnWidth(1, 140);
    lstv->verticalHeader()->setDefaultSectionSize(lstv->fontMetrics().height() + 4);
    connect(btnClose, &QPushButton::clicked, this, &TfrmProp::DoCloseClick);
}

TfrmProp::~TfrmProp() = default;

void TfrmProp::SetCell(int Row, int Column, const QString &Text) const {
    if (QTableWidgetItem *Item = lstv->item(Row, Column)) {
        Item->setText(Text); // no repaint when the text is the same
        return;
    }
    auto Item = std::make_unique<QTableWidgetItem>(Text);
    Item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    lstv->setItem(Row, Column, Item.release()); // the table owns it now
}

void TfrmProp::ShowProps(const TMediaPropList *Source) {
    FSource = Source;
    FStale = true;
    // A hidden window is brought up to date when it is shown: the list
    // changes with every identify line at the start of a run.
    if (isVisible())
        Rebuild();
}

void TfrmProp::Rebuild() const {
    if (!FStale)
        return;
    FStale = false;
    const TMediaPropList *Source = FSource;
    // The list changes only by appending, updating in place or clearing, so
    // the rows are brought to the list's contents in place rather than
    // deleted and created again; the result is the same set of rows.
    lstv->clearSelection();
    const int Count = Source ? Source->Count() : 0;
    lstv->setRowCount(Count);
    for (int I = 0; I < Count; ++I) {
        const std::string &Name = Source->Names(I);
        const std::string &Value = Source->Values(I);
        SetCell(I, 0, QString::fromUtf8(Name.data(), static_cast<qsizetype>(Name.size())));
        SetCell(I, 1, QString::fromUtf8(Value.data(), static_cast<qsizetype>(Value.size())));
    }
}

int TfrmProp::RowCount() const {
    Rebuild();
    return lstv->rowCount();
}

QString TfrmProp::RowName(int Row) const {
    Rebuild();
    const QTableWidgetItem *Item = lstv->item(Row, 0);
    return Item ? Item->text() : QString();
}

QString TfrmProp::RowValue(int Row) const {
    Rebuild();
    const QTableWidgetItem *Item = lstv->item(Row, 1);
    return Item ? Item->text() : QString();
}

void TfrmProp::DoCloseClick() {
    close();
}

void TfrmProp::closeEvent(QCloseEvent *Event) {
    // Every close request only hides the window; the rows stay.
    Event->accept();
}

void TfrmProp::keyPressEvent(QKeyEvent *Event) {
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
        btnClose->click();
        return;
    }
    QWidget::keyPressEvent(Event);
}

void TfrmProp::showEvent(QShowEvent *Event) {
    Rebuild();
    if (!Event->spontaneous())
        CentreOverMainWindow(this);
    QWidget::showEvent(Event);
}
