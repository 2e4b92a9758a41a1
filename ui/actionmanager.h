// SPDX-License-Identifier: GPL-2.0-or-later
// The action manager: keeps a window's commands with their categories, the
// layouts of its action bars, and refreshes the commands' states whenever the
// application goes idle.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;

// One item of an action-bar layout: an action, a separator or a submenu.
struct TActionBarItem {
    enum TKind { ikAction, ikSeparator, ikSubmenu };

    TKind Kind = ikAction;
    QAction *Action = nullptr;         // ikAction only
    QString Caption;                   // stored caption; empty: the action's own
    int ImageIndex = -1;               // image of the manager's list; -1: the action's own
    QKeySequence ShortCut;             // shortcut shown beside the caption in menus
    bool Visible = true;               // a hidden item stays in the layout but is not shown
    bool ShowCaption = true;           // false: image only
    std::vector<TActionBarItem> Items; // children of a submenu

    static TActionBarItem MakeAction(QAction *Action, const QString &Caption = QString(),
                                     const QKeySequence &ShortCut = QKeySequence(),
                                     bool Visible = true);
    static TActionBarItem MakeSeparator(bool Visible = true);
    static TActionBarItem MakeSubmenu(const QString &Caption, std::vector<TActionBarItem> Items);
};

// An entry of the bar list: a layout, shown by the bar control bound to it
// (a QMenuBar or a QToolBar) or by none.
struct TActionBarEntry {
    std::vector<TActionBarItem> Items;
    QWidget *ActionBar = nullptr;
    bool AutoSize = true; // false: a tool bar keeps its size whatever its items
};

class TActionManager : public QObject {
    Q_OBJECT

public:
    // Handled: set to true when the handler has set the action's state.
    using TUpdateEvent = std::function<void(QAction *Action, bool &Handled)>;
    using TExecuteEvent = std::function<void(QAction *Action)>;

    explicit TActionManager(QObject *Parent = nullptr);
    ~TActionManager() override;
    TActionManager(const TActionManager &) = delete;
    TActionManager &operator=(const TActionManager &) = delete;

    // Actions, in order.
    void AddAction(QAction *Action, const QString &Category);
    const std::vector<QAction *> &Actions() const { return FActions; }
    QString Category(const QAction *Action) const;
    // Category names in the order of their first action.
    QStringList Categories() const;
    // Runs Handler when Action executes; any error goes to the standard
    // error report. Actions never check themselves: a checkable action keeps
    // the check mark that the update gives it.
    void SetOnExecute(QAction *Action, TExecuteEvent Handler);
    // The action that opens the customise dialog.
    void SetCustomizeAction(QAction *Action);

    // The image list.
    void SetImages(std::vector<QIcon> Images) { FImages = std::move(Images); }
    int ImageCount() const { return static_cast<int>(FImages.size()); }
    QIcon Image(int Index) const;

    // The bar list.
    int AddActionBar(TActionBarEntry Entry);
    int ActionBarCount() const { return static_cast<int>(FBars.size()); }
    TActionBarEntry &ActionBar(int Index) { return FBars.at(static_cast<std::size_t>(Index)); }
    const TActionBarEntry &ActionBar(int Index) const {
        return FBars.at(static_cast<std::size_t>(Index));
    }
    // Binds entry Index to a bar control and fills the control from it.
    void BindMenuBar(int Index, QMenuBar *Bar);
    void BindToolBar(int Index, QToolBar *Bar);
    // Fills the bound control of entry Index anew from the entry.
    void RebuildBar(int Index);
    // Fills Menu anew with Items, as a menu of the menu bar is filled (a
    // popup menu that is no entry of the bar list).
    void FillMenu(QMenu *Menu, const std::vector<TActionBarItem> &Items);
    // The action that a bar item shows (the item's own entry in a bar
    // control), or nullptr for anything else.
    static QAction *SourceAction(const QAction *BarAction);

    // Where the layouts would be stored; nothing is ever saved.
    const QString &FileName() const { return FFileName; }
    void SetFileName(const QString &Value) { FFileName = Value; }

    void SetOnUpdate(TUpdateEvent Handler) { FOnUpdate = std::move(Handler); }
    // Runs the update handler once for every action, in order.
    void UpdateActions();
    // Runs the update handler for one action; returns Handled.
    bool UpdateAction(QAction *Action);
    // While UpdateActions runs: which of its runs this is. Nothing but the
    // handlers runs during one, so what they share need not be redone.
    bool InUpdatePass() const { return FUpdating; }
    unsigned UpdatePass() const { return FUpdatePass; }

    // Opens the customise dialog (or brings it to the front); it changes
    // the tool-bar layouts for this run only.
    QDialog *Customize();
    QDialog *CustomizeDialog() const { return FCustomizeDlg; }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void DoAwake();
    void DoAboutToBlock();
    // Puts Items on a menu, the menu bar or a tool bar.
    template <typename TBar> void FillItems(TBar *Bar, const std::vector<TActionBarItem> &Items);
    void AddToolButton(QToolBar *Bar, const TActionBarItem &Item);
    QAction *MakeBarAction(const TActionBarItem &Item, QObject *Owner, bool InMenu);
    void RefreshShortcutActions(const QKeySequence &Key);

    std::vector<QAction *> FActions;
    std::vector<QString> FCategories; // parallel to FActions
    std::vector<QIcon> FImages;
    std::vector<TActionBarEntry> FBars;
    QString FFileName;
    TUpdateEvent FOnUpdate;
    bool FIdlePending = true;
    bool FUpdating = false;
    unsigned FUpdatePass = 0;
    QPointer<QDialog> FCustomizeDlg;
};
