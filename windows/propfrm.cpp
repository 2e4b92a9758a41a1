// SPDX-License-Identifier: GPL-2.0-or-later
#include "windows/propfrm.h"

#include "player/mediaprops.h"
#include "windows/logfrm.h"
#include "windows/ui_propfrm.h"

#include <QAbstractTableModel>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>

// The rows of the window: a table over the property list. The names and
// values are read from the list when a row is drawn; the number of rows is
// the one last synchronised, so the view is told of every change it sees.
class TPropRows : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &Parent = QModelIndex()) const override {
        return Parent.isValid() ? 0 : FRows;
    }
    int columnCount(const QModelIndex &Parent = QModelIndex()) const override {
        return Parent.isValid() ? 0 : 2;
    }
    QVariant data(const QModelIndex &Index, int Role) const override {
        if (Role != Qt::DisplayRole || !Index.isValid() || !FList || Index.row() >= FRows ||
            Index.row() >= FList->Count())
            return QVariant();
        const std::string &Text =
            Index.column() == 0 ? FList->Names(Index.row()) : FList->Values(Index.row());
        return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size()));
    }
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override {
        if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole)
            return QAbstractTableModel::headerData(Section, Orientation, Role);
        return Section == 0 ? QStringLiteral("Name") : QStringLiteral("Value");
    }
    Qt::ItemFlags flags(const QModelIndex &Index) const override {
        return Index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
    }

    // Brings the rows to List's entries: rows appended, all of them redrawn,
    // or everything afresh when the list became another or shorter.
    void Sync(const TMediaPropList *List) {
        const int Count = List ? List->Count() : 0;
        if (List != FList || Count < FRows) {
            beginResetModel();
            FList = List;
            FRows = Count;
            endResetModel();
            return;
        }
        if (FRows > 0)
            emit dataChanged(index(0, 0), index(FRows - 1, 1), {Qt::DisplayRole});
        if (Count > FRows) {
            beginInsertRows(QModelIndex(), FRows, Count - 1);
            FRows = Count;
            endInsertRows();
        }
    }

private:
    const TMediaPropList *FList = nullptr;
    int FRows = 0;
};

TfrmProp::TfrmProp(QWidget *Owner) : QWidget(Owner) {
    Ui::TfrmProp Form;
    Form.setupUi(this);
    lstv = Form.lstv;
    pnl = Form.pnl;
    btnClose = Form.btnClose;
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_QuitOnClose, false);
    FRows = new TPropRows(this);
    lstv->setModel(FRows);
    lstv->setColumnWidth(0, 120);
    lstv->setColumnWidth(1, 140);
    lstv->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    lstv->verticalHeader()->setDefaultSectionSize(lstv->fontMetrics().height() + 4);
    connect(btnClose, &QPushButton::clicked, this, &TfrmProp::DoCloseClick);
}

TfrmProp::~TfrmProp() {
    lstv->setModel(nullptr);
}

void TfrmProp::ShowProps(const TMediaPropList *Source) {
    FSource = Source;
    FStale = true;
    // A hidden window is brought up to date when it is shown or read; a
    // shown one on the next turn of the event loop, once for the whole
    // batch of changes (the list changes with every identify line).
    if (isVisible() && !FSyncPosted) {
        FSyncPosted = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                FSyncPosted = false;
                Sync();
            },
            Qt::QueuedConnection);
    }
}

void TfrmProp::SetRunEnded(bool Value) {
    if (Value == FRunEnded)
        return;
    FRunEnded = Value;
    setWindowTitle(Value ? QStringLiteral("Media properties (ended)")
                         : QStringLiteral("Media properties"));
}

void TfrmProp::Sync() const {
    if (!FStale)
        return;
    FStale = false;
    lstv->clearSelection();
    FRows->Sync(FSource);
}

int TfrmProp::RowCount() const {
    Sync();
    return FRows->rowCount();
}

QString TfrmProp::RowName(int Row) const {
    Sync();
    return FRows->index(Row, 0).data().toString();
}

QString TfrmProp::RowValue(int Row) const {
    Sync();
    return FRows->index(Row, 1).data().toString();
}

void TfrmProp::DoCloseClick() {
    close();
}

bool TfrmProp::event(QEvent *Event) {
    // Whatever is drawn shows the list as it is now.
    if (Event->type() == QEvent::UpdateRequest)
        Sync();
    return QWidget::event(Event);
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
    Sync();
    if (!Event->spontaneous())
        CentreOverMainWindow(this);
    QWidget::showEvent(Event);
}
