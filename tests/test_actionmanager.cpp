// SPDX-License-Identifier: GPL-2.0-or-later
// The action manager: idle updates, the refresh before a shortcut, the bars
// built from their layouts, and the customise dialog.
#include "ui/actionmanager.h"

#include "ui/errorreport.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <memory>
#include <stdexcept>

namespace {

// Runs the event loop (which blocks while idle) for Ms milliseconds.
void RunEventLoop(int Ms) {
    // The single-shot timer is the only thing that ends the loop, so the call returns after about
    // Ms and lets timers and idle signals run meanwhile.
    QEventLoop Loop;
    QTimer::singleShot(Ms, &Loop, &QEventLoop::quit);
    Loop.exec();
}

QIcon ColourIcon(Qt::GlobalColor Colour) {
    QPixmap Pixmap(16, 16);
    Pixmap.fill(Colour);
    return QIcon(Pixmap);
}

// A window with three actions registered in a manager that records every
// update call.
struct TFixture {
    // Members are destroyed in reverse order, so the manager goes before the window, which owns
    // the actions as their parent. Declaring Window after Manager would delete the actions while
    // the manager still exists.
    QWidget Window;
    QAction *A = new QAction(QStringLiteral("Alpha"), &Window);
    QAction *B = new QAction(QStringLiteral("Beta"), &Window);
    QAction *C = new QAction(QStringLiteral("&Gamma"), &Window);
    std::unique_ptr<TActionManager> Manager = std::make_unique<TActionManager>();
    // One entry per update call, in call order and with repeats, so a test can check both the
    // sequence and the number of rounds.
    QList<QAction *> Updated;

    // The order A, B, C is the one Rounds expects. The two categories, File and Play, are the ones
    // the customise dialog test counts.
    TFixture() {
        Manager->AddAction(A, QStringLiteral("File"));
        Manager->AddAction(B, QStringLiteral("Play"));
        Manager->AddAction(C, QStringLiteral("File"));
        Manager->SetImages({ColourIcon(Qt::red), ColourIcon(Qt::green), ColourIcon(Qt::blue)});
        // The handler captures this, so a fixture must stay where it was built and not be copied
        // or moved. It only records and leaves the bool untouched.
        Manager->SetOnUpdate([this](QAction *Action, bool &) { Updated.append(Action); });
    }
};

// Builds the expected record: a Count of 2 gives A, B, C, A, B, C, and a Count of 0 gives an empty
// list.
QList<QAction *> Rounds(const TFixture &F, int Count) {
    QList<QAction *> R;
    for (int I = 0; I < Count; ++I)
        R << F.A << F.B << F.C;
    return R;
}

} // namespace

class TestActionManager : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs init before each test function and cleanup after it, so each test starts with
    // an empty Reported and its own handler.
    void init() {
        ui::SetExceptionHandler(
            [this](const std::string &M) { Reported << QString::fromStdString(M); });
        Reported.clear();
    }
    // The handler captures this test object, so it is taken out again once the test function is
    // over.
    void cleanup() { ui::SetExceptionHandler(nullptr); }

    void IdleUpdateRunsOncePerIdlePeriod() {
        TFixture F;
        QAbstractEventDispatcher *D = QAbstractEventDispatcher::instance();

        // A quiet event loop updates by itself, in whole rounds in the
        // actions' order, and does not keep updating while it sits idle.
        RunEventLoop(300);
        // Integer division drops a partial round: 7 calls would give a Count of 2, whose six
        // expected entries then differ from the seven recorded.
        const int Count = static_cast<int>(F.Updated.size()) / 3;
        // The lower bound proves that idling updates at all. The upper one allows a few stray
        // wake-ups but fails if updates repeat for the whole 300 ms.
        QVERIFY2(Count >= 1 && Count <= 3, qPrintable(QString::number(F.Updated.size())));
        QCOMPARE(F.Updated, Rounds(F, Count));

        // Blocking again without having woken up is the same idle period.
        F.Updated.clear();
        // Emitting the dispatcher's signals by hand steps through idle periods without running the
        // loop, so the number of rounds can be checked exactly.
        emit D->awake();
        emit D->aboutToBlock();
        emit D->aboutToBlock();
        QCOMPARE(F.Updated, Rounds(F, 1));
        emit D->awake();
        emit D->aboutToBlock();
        // Updated was not cleared in between, so the second idle period brings the total to two
        // rounds.
        QCOMPARE(F.Updated, Rounds(F, 2));

        // Any event wakes the loop; the next idle moment updates again.
        F.Updated.clear();
        // The empty callback does nothing itself; its timeout at 50 ms only wakes the loop within
        // the 200 ms run.
        QTimer::singleShot(50, [] {});
        RunEventLoop(200);
        // Without this check an empty record would pass the next comparison, since it equals zero
        // rounds.
        QVERIFY(!F.Updated.isEmpty());
        QCOMPARE(F.Updated, Rounds(F, static_cast<int>(F.Updated.size()) / 3));
    }

    void UpdateErrorsAreReportedAndTheRoundGoesOn() {
        TFixture F;
        // Replaces the fixture's handler. B is recorded before the throw, so a full A, B, C shows
        // that the round went on to C after the error.
        F.Manager->SetOnUpdate([&F](QAction *Action, bool &) {
            F.Updated.append(Action);
            if (Action == F.B)
                throw std::runtime_error("update failed");
        });
        F.Manager->UpdateActions();
        QCOMPARE(F.Updated, Rounds(F, 1));
        QCOMPARE(Reported, QStringList{"update failed"});
    }

    // The stored state says one thing, the update another: the key follows
    // the update.
    void ShortcutRunsOnlyWhatTheUpdateEnables() {
        TFixture F;
        struct TKey {
            QAction *Action;
            QKeySequence Key;
            bool Stored;
            bool Updated;
        };
        QAction *D = new QAction(QStringLiteral("Delta"), &F.Window);
        F.Manager->AddAction(D, QStringLiteral("Play"));
        // In each row Stored and Updated are opposites, so a key that went by the stored state
        // would give the wrong result. F5 and Shift+F5 also check that the modifier picks the
        // action.
        const TKey Keys[] = {{F.A, QKeySequence(Qt::Key_F5), false, true},
                             {F.B, QKeySequence(Qt::Key_F6), true, false},
                             {F.C, QKeySequence(Qt::SHIFT | Qt::Key_F5), false, true},
                             {D, QKeySequence(Qt::CTRL | Qt::Key_P), false, true}};
        QMap<QAction *, int> Runs;
        for (const TKey &K : Keys) {
            K.Action->setShortcut(K.Key);
            K.Action->setEnabled(K.Stored);
            // Having the window as parent does not make a shortcut work; the action must also be
            // added to the widget.
            F.Window.addAction(K.Action);
            F.Manager->SetOnExecute(K.Action, [&Runs](QAction *A) { ++Runs[A]; });
        }
        F.Manager->SetOnUpdate([&](QAction *Action, bool &Handled) {
            for (const TKey &K : Keys)
                if (K.Action == Action) {
                    Action->setEnabled(K.Updated);
                    Handled = true;
                }
        });
        F.Window.show();
        F.Window.activateWindow();
        // Qt delivers window shortcuts only in the active window, so the key clicks have to wait
        // for activation.
        QVERIFY(QTest::qWaitForWindowActive(&F.Window));

        for (const TKey &K : Keys) {
            // Idle updates while the window was being activated, or during an earlier key, may
            // already have applied Updated, which would hide a missing refresh.
            K.Action->setEnabled(K.Stored); // as stored, right before the key
            const QKeyCombination Combo = K.Key[0];
            QTest::keyClick(&F.Window, Combo.key(), Combo.keyboardModifiers());
            // For F6 the action is stored enabled but the update disables it, so the expected
            // count is 0; value() returns 0 for an action that never ran.
            QCOMPARE(Runs.value(K.Action), K.Updated ? 1 : 0);
            QCOMPARE(K.Action->isEnabled(), K.Updated);
        }
    }

    void ExecuteLeavesCheckMarksToTheUpdate() {
        TFixture F;
        F.A->setCheckable(true);
        int Runs = 0;
        F.Manager->SetOnExecute(F.A, [&Runs](QAction *) {
            ++Runs;
            throw std::runtime_error("handler failed");
        });
        // Qt itself toggles a checkable action on trigger, so an unchecked A would end up checked
        // unless the manager put the mark back, here even though the handler throws.
        F.A->trigger();
        QCOMPARE(Runs, 1);
        QVERIFY(!F.A->isChecked());
        QCOMPARE(Reported, QStringList{"handler failed"});
        // The same from the other side: a checked action must still be checked after a trigger.
        F.A->setChecked(true);
        F.A->trigger();
        QVERIFY(F.A->isChecked());
    }

    void MenuBarFollowsItsLayout() {
        TFixture F;
        using Item = TActionBarItem;
        // Built apart from the layout because the image index is set on the item afterwards; index
        // 1 is the green icon of the fixture.
        Item Image = Item::MakeAction(F.C, QStringLiteral("&Image"));
        Image.ImageIndex = 1;
        TActionBarEntry Entry;
        Entry.Items = {Item::MakeSubmenu(
            QStringLiteral("&Top"),
            {Item::MakeAction(F.A, QStringLiteral("&First"), QKeySequence(Qt::Key_F2)),
             Item::MakeSeparator(false), Item::MakeAction(F.B, QString(), {}, false),
             Item::MakeSeparator(),
             Item::MakeSubmenu(QStringLiteral("&Inner"), {Item::MakeAction(F.B), Image})})};
        QMenuBar Bar;
        // AddActionBar returns the index by which the manager's other bar calls name this layout.
        F.Manager->BindMenuBar(F.Manager->AddActionBar(Entry), &Bar);

        QCOMPARE(Bar.actions().size(), 1);
        QMenu *Top = Bar.actions()[0]->menu();
        QVERIFY(Top);
        QCOMPARE(Bar.actions()[0]->text(), QStringLiteral("&Top"));
        const QList<QAction *> Items = Top->actions();
        // Hidden items count too: the hidden separator and the hidden Beta stay in the menu as
        // invisible actions, so positions match the layout.
        QCOMPARE(Items.size(), 5);
        // The key's text differs between platforms, so the expected string is built in the native
        // form. A tab separates it from the caption.
        const QString Shortcut = QKeySequence(Qt::Key_F2).toString(QKeySequence::NativeText);
        QCOMPARE(Items[0]->text(), QStringLiteral("&First\t") + Shortcut);
        QCOMPARE(TActionManager::SourceAction(Items[0]), F.A);
        QVERIFY(Items[1]->isSeparator() && !Items[1]->isVisible());
        QCOMPARE(Items[2]->text(), QStringLiteral("Beta")); // the action's own caption
        QVERIFY(!Items[2]->isVisible());
        QVERIFY(Items[3]->isSeparator() && Items[3]->isVisible());
        QMenu *Inner = Items[4]->menu();
        QVERIFY(Inner);
        QCOMPARE(Inner->actions().size(), 2);
        QCOMPARE(Inner->actions()[1]->text(), QStringLiteral("&Image"));
        QCOMPARE(Inner->actions()[1]->icon().cacheKey(), F.Manager->Image(1).cacheKey());

        // A bar item follows its action's state and runs it.
        F.A->setCheckable(true);
        // No update is run here: the bar item has to follow the changes of its source action
        // directly.
        F.A->setEnabled(false);
        F.A->setChecked(true);
        QVERIFY(!Items[0]->isEnabled());
        QVERIFY(Items[0]->isChecked());
        F.A->setEnabled(true);
        int Runs = 0;
        F.Manager->SetOnExecute(F.A, [&Runs](QAction *) { ++Runs; });
        Items[0]->trigger();
        QCOMPARE(Runs, 1);
        // A was checked before the trigger and stays so, on the source action and on the bar item
        // alike.
        QVERIFY(F.A->isChecked());
        QVERIFY(Items[0]->isChecked());
    }

    void ToolBarFollowsItsLayoutAndKeepsItsSize() {
        TFixture F;
        QWidget Host;
        QToolBar Bar(&Host);
        // An arbitrary size that the final check compares against, after the bar has grown from
        // two buttons to eight.
        Bar.setGeometry(2, 2, 205, 26);
        TActionBarEntry Entry;
        Entry.Items = {TActionBarItem::MakeAction(F.A, QStringLiteral("&Play")),
                       TActionBarItem::MakeAction(F.B)};
        Entry.AutoSize = false;
        const int Index = F.Manager->AddActionBar(Entry);
        F.Manager->BindToolBar(Index, &Bar);
        Host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Host));

        QCOMPARE(Bar.actions().size(), 2);
        QCOMPARE(Bar.toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        auto *First = qobject_cast<QToolButton *>(Bar.widgetForAction(Bar.actions()[0]));
        QVERIFY(First && First->isVisible());
        QCOMPARE(First->text(), QStringLiteral("&Play"));
        QCOMPARE(TActionManager::SourceAction(Bar.actions()[1]), F.B);

        // Edits the stored layout in place; RebuildBar then brings the bound toolbar in line, 2 +
        // 6 = 8 actions.
        for (int I = 0; I < 6; ++I)
            F.Manager->ActionBar(Index).Items.push_back(TActionBarItem::MakeAction(F.C));
        F.Manager->RebuildBar(Index);
        QCOMPARE(Bar.actions().size(), 8);
        QCOMPARE(Bar.geometry(), QRect(2, 2, 205, 26));
    }

    void CustomizeEditsTheToolBarForThisRun() {
        TFixture F;
        QWidget Host;
        QToolBar Bar(&Host);
        TActionBarEntry Entry;
        Entry.Items = {TActionBarItem::MakeAction(F.A)};
        const int Index = F.Manager->AddActionBar(Entry);
        F.Manager->BindToolBar(Index, &Bar);

        QDialog *Dlg = F.Manager->Customize();
        QVERIFY(Dlg && Dlg->isVisible());
        QCOMPARE(F.Manager->Customize(), Dlg); // one dialog at a time
        // The lists and buttons are found by object name, so renaming one in the dialog makes
        // findChild return null here.
        auto *Categories = Dlg->findChild<QListWidget *>(QStringLiteral("lstCategories"));
        auto *Actions = Dlg->findChild<QListWidget *>(QStringLiteral("lstActions"));
        auto *BarItems = Dlg->findChild<QListWidget *>(QStringLiteral("lstBarItems"));
        QVERIFY(Categories && Actions && BarItems);
        QCOMPARE(Categories->count(), 2); // File, Play

        // Selecting a category fills the action list, so this row must be set before an action is
        // picked.
        Categories->setCurrentRow(0);
        QCOMPARE(Actions->count(), 2); // Alpha and Gamma
        // The action's caption is "&Gamma"; the list shows it without the mnemonic mark.
        QCOMPARE(Actions->item(1)->text(), QStringLiteral("Gamma"));
        Actions->setCurrentRow(1);
        Dlg->findChild<QPushButton *>(QStringLiteral("btnAdd"))->click();
        // One click must change both the stored layout and the toolbar bound to it.
        QCOMPARE(F.Manager->ActionBar(Index).Items.size(), std::size_t(2));
        QCOMPARE(Bar.actions().size(), 2);
        QCOMPARE(TActionManager::SourceAction(Bar.actions()[1]), F.C);
        QCOMPARE(BarItems->count(), 2);

        // Row 0 is Alpha, the item from the original layout, so only the added Gamma remains.
        BarItems->setCurrentRow(0);
        Dlg->findChild<QPushButton *>(QStringLiteral("btnRemove"))->click();
        QCOMPARE(Bar.actions().size(), 1);
        QCOMPARE(TActionManager::SourceAction(Bar.actions()[0]), F.C);
        QVERIFY(F.Manager->FileName().isEmpty());
        QVERIFY(Reported.isEmpty());

        // The manager frees a dialog that is still open.
        QPointer<QDialog> Guard(Dlg);
        // Destroying the manager must delete the dialog, which clears the QPointer; Dlg itself
        // dangles from here on.
        F.Manager.reset();
        QVERIFY(Guard.isNull());
    }

private:
    // Messages that reached the exception handler during the current test function, in order.
    QStringList Reported;
};

// Supplies main with an application object. The moc include after it is needed because the
// Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestActionManager)
#include "test_actionmanager.moc"
