// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/actionmanager.h"

#include "ui/errorreport.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <type_traits>

namespace {

// Marks what the manager put into a bar control, so that a rebuild removes
// exactly that. A bar item carries the action that it shows.
const char *const BarItemProperty = "velmoraBarItem";

// The property is set even for a null Source, as separators and submenus have no action to carry;
// it is the presence of the mark that counts.
void MarkBarObject(QObject *Object, QAction *Source) {
    Object->setProperty(BarItemProperty, QVariant::fromValue(static_cast<QObject *>(Source)));
}

// Tests whether the property exists, not its value: a mark that holds a null pointer is still a
// valid QVariant.
bool IsBarObject(const QObject *Object) {
    return Object->property(BarItemProperty).isValid();
}

QAction *MakeSeparatorAction(QObject *Owner, bool Visible) {
    auto *Separator = new QAction(Owner);
    Separator->setSeparator(true);
    Separator->setVisible(Visible);
    MarkBarObject(Separator, nullptr);
    return Separator;
}

// Removes from a bar control everything that a previous fill put there.
void ClearBarControl(QWidget *Bar) {
    // Taking an action off a bar does not free it, so the actions come off first and the marked
    // children are deleted after. Both loops walk copies, because removing and deleting change the
    // bar's own lists.
    const QList<QAction *> Shown = Bar->actions();
    for (QAction *Action : Shown)
        Bar->removeAction(Action);
    const QList<QObject *> Children = Bar->children();
    for (QObject *Child : Children)
        if (IsBarObject(Child))
            delete Child;
}

// Bar buttons as narrow as their image and caption allow, so that a bar of
// fixed size shows as many as it can.
int CompactButtonWidth(const QToolButton &Button) {
    // With a 16 pixel icon, text 30 wide and a space 4 wide, the width is 16 + (4 + 30 + 8) + 4 =
    // 62; an icon alone gives 16 + 4 = 20. The mnemonic flag keeps the "&" of an access key out of
    // the measurement.
    const QFontMetrics Metrics(Button.font());
    int Width = Button.iconSize().width();
    if (Button.toolButtonStyle() != Qt::ToolButtonIconOnly)
        Width += 4 + Metrics.size(Qt::TextShowMnemonic, Button.text()).width() +
                 Metrics.horizontalAdvance(QLatin1Char(' ')) * 2;
    return Width + 4;
}

// Drops each "&" that no other "&" follows: "&Add" becomes "Add", and in "A && B" the first stays
// and the second goes, giving "A & B".
QString StripAccelerator(QString Text) {
    Text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return Text;
}

QString ItemCaption(const TActionBarItem &Item) {
    switch (Item.Kind) {
    case TActionBarItem::ikSeparator:
        return QStringLiteral("-");
    case TActionBarItem::ikSubmenu:
        return Item.Caption;
    case TActionBarItem::ikAction:
        break;
    }
    // A caption stored in the layout wins over the action's text. An action item with neither
    // gives an empty string.
    if (!Item.Caption.isEmpty() || Item.Action == nullptr)
        return Item.Caption;
    return Item.Action->text();
}

// The customise dialog: lists the actions by category and lets the user add
// an action to a tool bar or remove an item from it. The change lasts until
// the program ends; nothing is saved.
class TCustomizeDlg final : public QDialog {
public:
    // BarIndex is -1 when no tool bar is bound; the dialog then still lists the actions, but both
    // edit buttons are disabled and the bar list stays empty.
    TCustomizeDlg(TActionManager &Manager, int BarIndex) : FManager(Manager), FBarIndex(BarIndex) {
        setObjectName(QStringLiteral("CustomizeDlg"));
        setWindowTitle(QStringLiteral("Customize"));
        // Closing destroys the dialog, which clears the manager's QPointer, so the next
        // Customize() builds a new one from the current layout.
        setAttribute(Qt::WA_DeleteOnClose);

        auto *Categories = new QListWidget(this);
        Categories->setObjectName(QStringLiteral("lstCategories"));
        FActionList = new QListWidget(this);
        FActionList->setObjectName(QStringLiteral("lstActions"));
        FBarList = new QListWidget(this);
        FBarList->setObjectName(QStringLiteral("lstBarItems"));
        auto *Add = new QPushButton(QStringLiteral("&Add to tool bar"), this);
        Add->setObjectName(QStringLiteral("btnAdd"));
        auto *Remove = new QPushButton(QStringLiteral("&Remove from tool bar"), this);
        Remove->setObjectName(QStringLiteral("btnRemove"));
        auto *Close = new QPushButton(QStringLiteral("Close"), this);
        Close->setObjectName(QStringLiteral("btnClose"));

        QString BarName;
        if (FBarIndex >= 0 && FManager.ActionBar(FBarIndex).ActionBar != nullptr)
            BarName = FManager.ActionBar(FBarIndex).ActionBar->windowTitle();
        auto *Lists = new QHBoxLayout;
        auto *Left = new QVBoxLayout;
        Left->addWidget(new QLabel(QStringLiteral("Categories:"), this));
        Left->addWidget(Categories);
        auto *Middle = new QVBoxLayout;
        Middle->addWidget(new QLabel(QStringLiteral("Actions:"), this));
        Middle->addWidget(FActionList);
        auto *Right = new QVBoxLayout;
        Right->addWidget(new QLabel(BarName + QStringLiteral(":"), this));
        Right->addWidget(FBarList);
        Lists->addLayout(Left);
        Lists->addLayout(Middle);
        Lists->addLayout(Right);
        auto *Buttons = new QHBoxLayout;
        Buttons->addWidget(Add);
        Buttons->addWidget(Remove);
        Buttons->addStretch();
        Buttons->addWidget(Close);
        auto *Main = new QVBoxLayout(this);
        Main->addLayout(Lists);
        Main->addLayout(Buttons);

        Categories->addItems(FManager.Categories());
        connect(Categories, &QListWidget::currentTextChanged, this,
                [this](const QString &Category) { FillActions(Category); });
        // The edits run inside Guarded so that an exception, such as one from a bounds-checked
        // at(), becomes a report instead of passing through Qt's signal delivery.
        connect(Add, &QPushButton::clicked, this,
                [this] { ui::Guarded([this] { AddSelected(); }); });
        connect(Remove, &QPushButton::clicked, this,
                [this] { ui::Guarded([this] { RemoveSelected(); }); });
        connect(Close, &QPushButton::clicked, this, &QDialog::close);
        Add->setEnabled(FBarIndex >= 0);
        Remove->setEnabled(FBarIndex >= 0);
        // Selecting the first row emits currentTextChanged, which fills the action list; this
        // works only because the signal is connected above.
        if (Categories->count() > 0)
            Categories->setCurrentRow(0);
        FillBar();
    }

private:
    void FillActions(const QString &Category) {
        FActionList->clear();
        const auto &Actions = FManager.Actions();
        for (std::size_t I = 0; I < Actions.size(); ++I) {
            if (FManager.Category(Actions[I]) != Category)
                continue;
            auto *Row = new QListWidgetItem(Actions[I]->icon(),
                                            StripAccelerator(Actions[I]->text()), FActionList);
            // The row keeps the action's index in the manager's whole list, not its place in this
            // category. If actions 0 and 2 are in the category and 1 is not, the two rows hold 0
            // and 2. Actions are only ever appended, so a stored index stays right.
            Row->setData(Qt::UserRole, static_cast<int>(I));
        }
        if (FActionList->count() > 0)
            FActionList->setCurrentRow(0);
    }

    void FillBar() {
        FBarList->clear();
        if (FBarIndex < 0)
            return;
        // Every item gets a row, including separators and hidden items, so that a row number is
        // also an index into Items; RemoveSelected depends on this.
        for (const TActionBarItem &Item : FManager.ActionBar(FBarIndex).Items) {
            QIcon Icon;
            if (Item.ImageIndex >= 0)
                Icon = FManager.Image(Item.ImageIndex);
            else if (Item.Action != nullptr)
                Icon = Item.Action->icon();
            new QListWidgetItem(Icon, StripAccelerator(ItemCaption(Item)), FBarList);
        }
    }

    void AddSelected() {
        const QListWidgetItem *Row = FActionList->currentItem();
        if (Row == nullptr || FBarIndex < 0)
            return;
        const int Index = Row->data(Qt::UserRole).toInt();
        QAction *Action = FManager.Actions().at(static_cast<std::size_t>(Index));
        // The new item has no caption or image of its own, so the bar shows the action's. Only the
        // layout changes here; the control follows with RebuildBar.
        FManager.ActionBar(FBarIndex).Items.push_back(TActionBarItem::MakeAction(Action));
        FManager.RebuildBar(FBarIndex);
        FillBar();
        FBarList->setCurrentRow(FBarList->count() - 1);
    }

    void RemoveSelected() {
        const int Row = FBarList->currentRow();
        if (Row < 0 || FBarIndex < 0)
            return;
        auto &Items = FManager.ActionBar(FBarIndex).Items;
        // The layout can also be changed through the manager while the dialog is open, so the row
        // is checked against the layout itself before the erase.
        if (Row >= static_cast<int>(Items.size()))
            return;
        Items.erase(Items.begin() + Row);
        FManager.RebuildBar(FBarIndex);
        FillBar();
        // The selection stays at the same position, or moves to the new last row: removing row 4
        // of five gives min(4, 3) = 3. Removing the only item gives -1, which selects nothing.
        FBarList->setCurrentRow(std::min(Row, FBarList->count() - 1));
    }

    // A plain reference is enough, because the manager deletes an open dialog in its destructor.
    TActionManager &FManager;
    int FBarIndex;
    QListWidget *FActionList = nullptr;
    QListWidget *FBarList = nullptr;
};

} // namespace

// ImageIndex and ShowCaption keep their defaults, so the item shows the action's own icon and its
// caption until the caller changes those fields.
TActionBarItem TActionBarItem::MakeAction(QAction *Action, const QString &Caption,
                                          const QKeySequence &ShortCut, bool Visible) {
    TActionBarItem Item;
    Item.Kind = ikAction;
    Item.Action = Action;
    Item.Caption = Caption;
    Item.ShortCut = ShortCut;
    Item.Visible = Visible;
    return Item;
}

TActionBarItem TActionBarItem::MakeSeparator(bool Visible) {
    TActionBarItem Item;
    Item.Kind = ikSeparator;
    Item.Caption = QStringLiteral("-");
    Item.Visible = Visible;
    return Item;
}

TActionBarItem TActionBarItem::MakeSubmenu(const QString &Caption,
                                           std::vector<TActionBarItem> Items) {
    TActionBarItem Item;
    Item.Kind = ikSubmenu;
    Item.Caption = Caption;
    Item.Items = std::move(Items);
    return Item;
}

// The dispatcher's signals drive the idle updates, and the application-wide event filter sees key
// presses before any widget does. Without a dispatcher at this moment nothing is refreshed on
// idle, though UpdateActions can still be called directly.
TActionManager::TActionManager(QObject *Parent) : QObject(Parent) {
    if (QAbstractEventDispatcher *Dispatcher = QAbstractEventDispatcher::instance()) {
        connect(Dispatcher, &QAbstractEventDispatcher::awake, this, &TActionManager::DoAwake);
        connect(Dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                &TActionManager::DoAboutToBlock);
    }
    if (QCoreApplication *App = QCoreApplication::instance())
        App->installEventFilter(this);
}

TActionManager::~TActionManager() {
    if (QCoreApplication *App = QCoreApplication::instance())
        App->removeEventFilter(this);
    // The dialog has no parent to free it and holds a reference to this manager, so it must go
    // first. If it is closed already the pointer is null and the delete does nothing.
    delete FCustomizeDlg.data();
}

void TActionManager::AddAction(QAction *Action, const QString &Category) {
    FActions.push_back(Action);
    FCategories.push_back(Category);
}

// Looks the action up by pointer and takes the category at the same index. An unknown action gives
// a null string; one added twice gives its first category.
QString TActionManager::Category(const QAction *Action) const {
    const auto It = std::find(FActions.begin(), FActions.end(), Action);
    if (It == FActions.end())
        return QString();
    return FCategories[static_cast<std::size_t>(It - FActions.begin())];
}

QStringList TActionManager::Categories() const {
    QStringList Result;
    for (const QString &Category : FCategories)
        if (!Result.contains(Category))
            Result.append(Category);
    return Result;
}

// Each call adds a connection and replaces none, so two calls for one action run both handlers.
// Putting the check mark back emits no triggered signal, so the handler does not start itself
// again.
void TActionManager::SetOnExecute(QAction *Action, TExecuteEvent Handler) {
    connect(Action, &QAction::triggered, this,
            [Action, Handler = std::move(Handler)](bool Checked) {
                // A checkable action has just flipped its own check mark; only the
                // update sets check marks, so put it back before the handler runs.
                if (Action->isCheckable())
                    Action->setChecked(!Checked);
                if (Handler)
                    ui::Guarded([&] { Handler(Action); });
            });
}

void TActionManager::SetCustomizeAction(QAction *Action) {
    SetOnExecute(Action, [this](QAction *) { Customize(); });
}

QIcon TActionManager::Image(int Index) const {
    if (Index < 0 || Index >= ImageCount())
        return QIcon();
    return FImages[static_cast<std::size_t>(Index)];
}

// The result is the index that binding and rebuilding take. Keep the index rather than a reference
// from ActionBar(): a later call may move the entries in memory.
int TActionManager::AddActionBar(TActionBarEntry Entry) {
    FBars.push_back(std::move(Entry));
    return ActionBarCount() - 1;
}

void TActionManager::BindMenuBar(int Index, QMenuBar *Bar) {
    ActionBar(Index).ActionBar = Bar;
    RebuildBar(Index);
}

void TActionManager::BindToolBar(int Index, QToolBar *Bar) {
    TActionBarEntry &Entry = ActionBar(Index);
    Entry.ActionBar = Bar;
    Bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    if (Bar->layout() != nullptr)
        Bar->layout()->setSpacing(0);
    // Freezes the size that the bar has at this moment, before it is filled, so a caller must size
    // such a bar before binding it.
    if (!Entry.AutoSize)
        Bar->setFixedSize(Bar->size());
    RebuildBar(Index);
}

// An entry bound to no control passes neither cast, so the call does nothing and layouts can be
// edited before they are bound.
void TActionManager::RebuildBar(int Index) {
    const TActionBarEntry &Entry = ActionBar(Index);
    if (auto *Menu = qobject_cast<QMenuBar *>(Entry.ActionBar)) {
        ClearBarControl(Menu);
        FillItems(Menu, Entry.Items);
    } else if (auto *Tools = qobject_cast<QToolBar *>(Entry.ActionBar)) {
        ClearBarControl(Tools);
        FillItems(Tools, Entry.Items);
        if (Entry.AutoSize)
            Tools->adjustSize();
    }
}

void TActionManager::FillMenu(QMenu *Menu, const std::vector<TActionBarItem> &Items) {
    ClearBarControl(Menu);
    FillItems(Menu, Items);
}

// Separators carry a null pointer and foreign actions carry no property; both come out as nullptr.
QAction *TActionManager::SourceAction(const QAction *BarAction) {
    if (BarAction == nullptr)
        return nullptr;
    return qobject_cast<QAction *>(BarAction->property(BarItemProperty).value<QObject *>());
}

QAction *TActionManager::MakeBarAction(const TActionBarItem &Item, QObject *Owner, bool InMenu) {
    QAction *Source = Item.Action;
    auto *Shown = new QAction(Owner);
    MarkBarObject(Shown, Source);
    QString Text = ItemCaption(Item);
    // A menu shows the text after a tab as the item's shortcut; the key
    // itself belongs to the action, so it is not registered twice.
    if (InMenu && !Item.ShortCut.isEmpty())
        Text += QLatin1Char('\t') + Item.ShortCut.toString(QKeySequence::NativeText);
    Shown->setText(Text);
    Shown->setIcon(Item.ImageIndex >= 0 ? Image(Item.ImageIndex) : Source->icon());
    Shown->setToolTip(Source->toolTip());
    Shown->setStatusTip(Source->statusTip());
    Shown->setVisible(Item.Visible);
    // Copies only state and, where the item has no image, the icon. Text, tips and visibility are
    // set once above, so a later change to the source's text shows only after a rebuild. Comparing
    // cache keys avoids setting the same icon again on each change signal.
    const auto Follow = [Shown, Source, OwnImage = Item.ImageIndex >= 0] {
        Shown->setEnabled(Source->isEnabled());
        Shown->setCheckable(Source->isCheckable());
        Shown->setChecked(Source->isChecked());
        // An item without an image of its own shows its action's, also
        // after the action got a new one.
        if (!OwnImage && Shown->icon().cacheKey() != Source->icon().cacheKey())
            Shown->setIcon(Source->icon());
    };
    Follow();
    // Shown is the context object, so the connection ends when a rebuild deletes it.
    connect(Source, &QAction::changed, Shown, Follow);
    // A click has already flipped Shown's own check mark, so Follow afterwards restores the
    // source's state, even if the source was disabled and did nothing. The handler may rebuild the
    // bar and delete Shown, which is why the guard is tested before Follow touches it.
    connect(Shown, &QAction::triggered, Source, [Source, Follow, Guard = QPointer<QAction>(Shown)] {
        Source->trigger();
        if (!Guard.isNull())
            Follow();
    });
    return Shown;
}

// Menus, the menu bar and tool bars take the same items; they share no base
// class. A tool bar shows an action as a button of its own size.
template <typename TBar>
void TActionManager::FillItems(TBar *Bar, const std::vector<TActionBarItem> &Items) {
    for (const TActionBarItem &Item : Items) {
        switch (Item.Kind) {
        case TActionBarItem::ikSeparator:
            Bar->addAction(MakeSeparatorAction(Bar, Item.Visible));
            break;
        case TActionBarItem::ikSubmenu: {
            auto *Sub = new QMenu(Item.Caption, Bar);
            // The mark lets the next clearing delete the submenu, and what the submenu owns goes
            // with it.
            MarkBarObject(Sub, nullptr);
            // Sub is a QMenu whatever Bar is, so items below a tool bar's submenu take the menu
            // form, with shortcut text.
            FillItems(Sub, Item.Items);
            QAction *Shown = Sub->menuAction();
            Bar->addAction(Shown);
            Shown->setVisible(Item.Visible);
            break;
        }
        case TActionBarItem::ikAction:
            if (Item.Action == nullptr)
                break;
            // The choice is made at compile time because AddToolButton accepts only a QToolBar and
            // would not compile for the other types.
            if constexpr (std::is_same_v<TBar, QToolBar>)
                AddToolButton(Bar, Item);
            else
                Bar->addAction(MakeBarAction(Item, Bar, true));
            break;
        }
    }
}

void TActionManager::AddToolButton(QToolBar *Bar, const TActionBarItem &Item) {
    QAction *Shown = MakeBarAction(Item, Bar, false);
    // A button shows the caption with its access key.
    Shown->setIconText(ItemCaption(Item));
    Bar->addAction(Shown);
    // The tool bar creates the button inside addAction, so it can be looked up only now. Font and
    // style must be set before the width, since CompactButtonWidth reads both.
    if (auto *Button = qobject_cast<QToolButton *>(Bar->widgetForAction(Shown))) {
        Button->setFont(Bar->font());
        if (!Item.ShowCaption)
            Button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        Button->setFixedWidth(CompactButtonWidth(*Button));
    }
}

void TActionManager::UpdateActions() {
    // A handler that runs an event loop could bring the dispatcher back here; the flag keeps
    // passes from nesting.
    if (FUpdating)
        return;
    FUpdating = true;
    ++FUpdatePass;
    // A handler may add actions, which could invalidate iterators into FActions, so the pass walks
    // a copy; actions added meanwhile wait for the next pass. Guarded, inside UpdateAction, keeps
    // a failing handler from ending the pass early.
    const std::vector<QAction *> Actions = FActions;
    for (QAction *Action : Actions)
        UpdateAction(Action);
    FUpdating = false;
}

// Without a handler the result is false. If the handler throws, the result is whatever it had
// stored in Handled by then.
bool TActionManager::UpdateAction(QAction *Action) {
    bool Handled = false;
    if (FOnUpdate)
        ui::Guarded([&] { FOnUpdate(Action, Handled); });
    return Handled;
}

// Only notes that the loop woke up; the work waits until the loop is about to sleep again, so a
// burst of events costs one pass.
void TActionManager::DoAwake() {
    FIdlePending = true;
}

void TActionManager::DoAboutToBlock() {
    // Leaving during a pass keeps FIdlePending set, so the request is served at a later idle
    // moment. The flag starts out true, which gives a first pass without any wake-up.
    if (!FIdlePending || FUpdating)
        return;
    // Cleared before the handlers run, so that a wake-up during the pass is not lost.
    FIdlePending = false;
    UpdateActions();
}

// Only a shortcut equal to Key as a whole matches, so a sequence of several key strokes is not
// found by its first one. These single updates do not advance the pass number.
void TActionManager::RefreshShortcutActions(const QKeySequence &Key) {
    const std::vector<QAction *> Actions = FActions;
    for (QAction *Action : Actions) {
        const QList<QKeySequence> Keys = Action->shortcuts();
        if (std::find(Keys.begin(), Keys.end(), Key) != Keys.end())
            UpdateAction(Action);
    }
}

bool TActionManager::eventFilter(QObject *Watched, QEvent *Event) {
    // The shortcut map looks at enabled actions only, right after this
    // event; refresh the actions of the key first, so that the key runs an
    // action exactly when the update enables it.
    if (Event->type() == QEvent::ShortcutOverride && !FUpdating) {
        const auto *Key = static_cast<QKeyEvent *>(Event);
        // A modifier on its own or an unidentified key names no shortcut to look up.
        switch (Key->key()) {
        case 0:
        case Qt::Key_unknown:
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_Meta:
        case Qt::Key_AltGr:
            break;
        default: {
            // Without the keypad flag, a digit on the number pad matches a shortcut given as the
            // plain digit.
            const Qt::KeyboardModifiers Shift = Key->modifiers() & ~Qt::KeypadModifier;
            RefreshShortcutActions(QKeySequence(QKeyCombination(Shift, Qt::Key(Key->key()))));
            // A sign typed with Shift ("*" on most keyboards) is the key of
            // the sign alone.
            if (Shift & Qt::ShiftModifier)
                RefreshShortcutActions(
                    QKeySequence(QKeyCombination(Shift & ~Qt::ShiftModifier, Qt::Key(Key->key()))));
            break;
        }
        }
    }
    // The event is never consumed here, so the shortcut handling goes on as usual.
    return QObject::eventFilter(Watched, Event);
}

QDialog *TActionManager::Customize() {
    if (FCustomizeDlg.isNull()) {
        // Picks the first entry bound to a tool bar; menu bars and unbound entries are passed
        // over. An open dialog is reused and keeps the bar it was made for.
        int BarIndex = -1;
        for (int I = 0; I < ActionBarCount(); ++I)
            if (qobject_cast<QToolBar *>(ActionBar(I).ActionBar) != nullptr) {
                BarIndex = I;
                break;
            }
        // No owner: the dialog is an ordinary window, not kept above the
        // main window; the manager frees it if it is still open at the end.
        FCustomizeDlg = new TCustomizeDlg(*this, BarIndex);
    }
    FCustomizeDlg->show();
    FCustomizeDlg->raise();
    FCustomizeDlg->activateWindow();
    return FCustomizeDlg;
}
