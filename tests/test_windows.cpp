// SPDX-License-Identifier: GPL-2.0-or-later
// The player's tool windows and the about box.
#include "about/About.h"
#include "component/mplayer.h"
#include "player/logstore.h"
#include "windows/logfrm.h"
#include "windows/propfrm.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <functional>
#include <string>
#include <vector>

namespace {

// Stands in for the desktop's URL handler, so that no browser opens.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // One entry per opening, in order, so a link opened twice by one click would show in the size.
    std::vector<QUrl> Urls;
public slots:
    // Has to be a slot taking one QUrl, because QDesktopServices calls the handler by its name.
    void Open(const QUrl &Url) { Urls.push_back(Url); }
};

// How a window can be asked to close.
using CloseRequest = std::function<void(QWidget *Window, QPushButton *CloseButton)>;

// Shared by the log and the properties window, so both are tested with the same three ways of
// closing. Each callable gets the window and its button and uses the one it needs.
void AddCloseRequests() {
    QTest::addColumn<CloseRequest>("request");
    QTest::newRow("Esc") << CloseRequest([](QWidget *W, QPushButton *) {
        // Sent to the focused child, as a user's key press would be.
        QWidget *Target = W->focusWidget() ? W->focusWidget() : W;
        QTest::keyClick(Target, Qt::Key_Escape);
    });
    QTest::newRow("Close button") << CloseRequest(
        [](QWidget *, QPushButton *B) { QTest::mouseClick(B, Qt::LeftButton); });
    // The close box reaches the window through its native window.
    QTest::newRow("close box") << CloseRequest([](QWidget *W, QPushButton *) {
        // The native window exists only after the widget was shown, so tests show it before they
        // make the request. A failure here leaves only the lambda, not the calling test.
        QVERIFY(W->windowHandle());
        W->windowHandle()->close();
    });
}

// Counts hidden boxes too, since allWidgets() lists every living widget; a box that was closed but
// not deleted is found.
int LiveAboutBoxes() {
    int N = 0;
    for (QWidget *W : QApplication::allWidgets())
        N += qobject_cast<TfrmAbout *>(W) != nullptr;
    return N;
}

// Runs Step with the modal widget once the modal loop of ShowAbout has
// started; a guard closes the box if Step leaves it open, so a failing test
// cannot hang.
void ShowAboutAnd(const std::function<void(QWidget *Modal)> &Step, bool *ClosedByGuard) {
    *ClosedByGuard = false;
    // Local to this call, so it is destroyed on return and cannot fire into a later test.
    QTimer Guard;
    Guard.setSingleShot(true);
    Guard.setInterval(3000);
    // With no modal widget left the box was closed in time and the flag stays false.
    QObject::connect(&Guard, &QTimer::timeout, [ClosedByGuard] {
        if (QWidget *Still = QApplication::activeModalWidget()) {
            *ClosedByGuard = true;
            Still->close();
        }
    });
    // ShowAbout blocks until the box is closed, so the step has to be queued before the call; the
    // zero timer fires inside the modal loop. The captured references hold, as this frame stays
    // alive until ShowAbout returns.
    QTimer::singleShot(0, &Guard, [&Guard, &Step] {
        // Started before the wait for activation, so that wait is covered as well. If the box
        // never becomes active, Step is not run and the guard closes the box.
        Guard.start();
        if (QWidget *Modal = QApplication::activeModalWidget()) {
            Modal->activateWindow();
            if (QTest::qWaitForWindowActive(Modal))
                Step(Modal);
        }
    });
    ShowAbout(nullptr);
}

} // namespace

// Placed outside the unnamed namespace because the macro specialises a Qt template, which must be
// done at global scope.
Q_DECLARE_METATYPE(CloseRequest)

class TestWindows : public QObject {
    Q_OBJECT

private slots:
    // Log window.
    void logStartsEmpty();
    void logAddClearCycle();
    void logDecodesUtf8();
    void logHiddenLinesShowWhenShown();
    void logBurstReachesMemoInOneEdit();
    void logShowsMarkupLiterally();
    void logHugeLineStaysUsable();
    void logFollowsOnlyAtEnd();
    void logDropsOldLines();
    // The test slot of the same name then runs once for each way of closing.
    void logCloseOnlyHides_data() { AddCloseRequests(); }
    void logCloseOnlyHides();
    void logMemoIsReadOnlyButSelectable();
    void logResizeKeepsButtonsBottomRight();
    void logCentresOverActiveWindow();

    // Media properties window.
    void propsSetup();
    void propsMirrorList();
    void propsFollowBatchOnce();
    void propsNoListEmpties();
    void propsNotEditable();
    void propsCloseOnlyHides_data() { AddCloseRequests(); }
    void propsCloseOnlyHides();

    // About box.
    void aboutTexts();
    void aboutKeysClose_data();
    void aboutKeysClose();
    void aboutTitleNeverKeepsFocus();
    void aboutLinkOpensAndBoxStays();
    void aboutEachShowingIsFreed();
};

// ---------------------------------------------------------------------------
// Log window

void TestWindows::logStartsEmpty() {
    TfrmLog Log;
    QVERIFY(Log.isHidden());
    QCOMPARE(Log.windowTitle(), QStringLiteral("Log player"));
    QVERIFY(Log.windowFlags().testFlag(Qt::Tool));
    QVERIFY(!Log.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!Log.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(Log.mm->toPlainText(), QString());
    QCOMPARE(Log.Text(), QString());
    // Text alone cannot tell an empty log from one that holds a single empty line; the line count
    // can.
    QCOMPARE(Log.LineCount(), 0);
    // Clear is enabled only while there is a line to remove; logAddClearCycle follows it through
    // both changes.
    QVERIFY(!Log.btnClear->isEnabled());
    QCOMPARE(Log.btnClear->text(), QStringLiteral("C&lear"));
    QCOMPARE(Log.btnClose->text(), QStringLiteral("&Close"));
}

void TestWindows::logAddClearCycle() {
    TfrmLog Log;
    // An empty text is a line of its own, also as the very first line.
    Log.AddLine("");
    QCOMPARE(Log.LineCount(), 1);
    QVERIFY(Log.btnClear->isEnabled());
    Log.AddLine("command line:");
    Log.AddLine("");
    QCOMPARE(Log.LineCount(), 3);
    // Breaks stand between lines, not after them: three lines, the first and last empty, give two
    // breaks.
    QCOMPARE(Log.Text(), QStringLiteral("\ncommand line:\n"));

    Log.show();
    // Compared right after show(), with no turn of the event loop, so showing must bring the memo
    // up to date by itself.
    QCOMPARE(Log.mm->LineCount(), std::size_t(3));
    QCOMPARE(Log.mm->toPlainText(), QStringLiteral("\ncommand line:\n"));

    QTest::mouseClick(Log.btnClear, Qt::LeftButton);
    // The log and the memo are both empty as soon as the click returns.
    QCOMPARE(Log.LineCount(), 0);
    QCOMPARE(Log.Text(), QString());
    QCOMPARE(Log.mm->toPlainText(), QString());
    QVERIFY(!Log.btnClear->isEnabled());

    // After a clear the next line starts the log afresh, with no leading break.
    Log.AddLine("ID_VIDEO_ID=0");
    QVERIFY(Log.btnClear->isEnabled());
    QCOMPARE(Log.Text(), QStringLiteral("ID_VIDEO_ID=0"));
    // The window is visible now, so the memo may lag behind the log until the event loop has
    // turned.
    QTest::qWait(0);
    QCOMPARE(Log.mm->toPlainText(), QStringLiteral("ID_VIDEO_ID=0"));
}

// The literals are split before "e" because a hex escape takes in every hex digit that follows,
// and "e" would become part of it.
void TestWindows::logDecodesUtf8() {
    TfrmLog Log;
    // Each line is decoded on its own, so a broken sequence at the end of one
    // line cannot swallow the line break or the next line.
    const std::vector<std::string> Lines = {"Titel: Gr\xc3\xbc\xc3\x9f"
                                            "e",
                                            "bad \xff byte", "cut \xe2\x82", "next"};
    QStringList Expected;
    for (const std::string &Line : Lines) {
        Log.AddLine(Line);
        // Malformed bytes decode to replacement characters. The third line ends after two bytes of
        // a three-byte character, so joining the lines before decoding could give another result.
        Expected << QString::fromUtf8(Line.data(), qsizetype(Line.size()));
    }
    // One result is written out by hand, so the test does not merely compare one decoding with
    // another.
    QCOMPARE(Expected[0], QStringLiteral("Titel: Gr\u00fc\u00dfe"));
    QCOMPARE(Log.Text(), Expected.join('\n'));
    Log.show();
    QCOMPARE(Log.mm->toPlainText(), Expected.join('\n'));
    QCOMPARE(Log.mm->LineCount(), std::size_t(4));
    for (std::size_t I = 0; I < 4; ++I)
        QCOMPARE(Log.mm->ShownLine(I), Expected[int(I)]);
}

void TestWindows::logHiddenLinesShowWhenShown() {
    TfrmLog Log;
    QStringList Expected;
    // All 50 lines come before the first show, so the memo has to be filled from what the log has
    // stored.
    for (int I = 0; I < 50; ++I) {
        const std::string Line = "line " + std::to_string(I);
        Log.AddLine(Line);
        Expected << QString::fromStdString(Line);
    }
    Log.show();
    QCOMPARE(Log.mm->toPlainText(), Expected.join('\n'));

    // Hidden again: lines keep arriving and are all there the next time.
    Log.hide();
    Log.AddLine("while hidden");
    Expected << QStringLiteral("while hidden");
    // The log's own text is complete while the window is hidden; it does not wait for the memo.
    QCOMPARE(Log.Text(), Expected.join('\n'));
    Log.show();
    QCOMPARE(Log.mm->toPlainText(), Expected.join('\n'));
    QCOMPARE(Log.LineCount(), 51);
}

void TestWindows::logBurstReachesMemoInOneEdit() {
    TfrmLog Log;
    Log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Log));
    Log.AddLine("first");
    QTRY_COMPARE(Log.mm->toPlainText(), QStringLiteral("first"));
    // Created after "first" has arrived, so that only updates caused by the burst are counted.
    QSignalSpy Edits(Log.mm, &TLogView::Updated);

    // More than a megabyte in all, with one line longer than that, so the
    // log's storage grows in several pieces.
    QStringList Expected{QStringLiteral("first")};
    // Together with "first" the log then holds 40002 lines, and the newest has index 40001, which
    // is Lines.
    const int Lines = 40001;
    for (int I = 0; I < Lines; ++I) {
        const std::string Line = I == 20000 ? std::string(std::size_t(1.5e6), 'x')
                                            : "A:   1.0 V:   1.0 A-V:  0.000 #" + std::to_string(I);
        // The loop never returns to the event loop, so the memo gets no chance to follow line by
        // line.
        Log.AddLine(Line);
        Expected << QString::fromStdString(Line);
    }
    // The text is complete at once, before the memo has caught up.
    QCOMPARE(Log.LineCount(), Lines + 1);
    QCOMPARE(Log.Text(), Expected.join('\n'));

    QTRY_COMPARE(Log.mm->LineCount(), std::size_t(Lines + 1));
    // One update for 40001 added lines: the cost of a burst must not grow into one view update per
    // line.
    QCOMPARE(Edits.count(), 1);
    QCOMPARE(Log.mm->toPlainText(), Expected.join('\n'));
    // It follows the newest line: the tail is what is shown.
    QVERIFY(Log.mm->AtEnd());
    QCOMPARE(Log.mm->LastVisibleLine(), std::size_t(Lines));
    QCOMPARE(Log.mm->ShownLine(Lines), Expected.last());
    // The long line is shown cut, with a mark, and stays whole in the text.
    const QString Long = Log.mm->ShownLine(20001);
    QVERIFY(Long.size() < 20000);
    QVERIFY(Long.startsWith(QStringLiteral("xxxx")));
    QVERIFY(Long.endsWith(QChar(0x2026)));
}

// Columns of Image holding pixels other than the background's.
int InkWidth(const QImage &Image, QRgb Background) {
    // Measures from the leftmost to the rightmost such column, gaps included: ink in columns 3 and
    // 10 gives 8. The start values are crossed, so an image without ink keeps Right below Left and
    // gives 0.
    int Left = Image.width(), Right = -1;
    for (int Y = 0; Y < Image.height(); ++Y)
        for (int X = 0; X < Image.width(); ++X)
            if (Image.pixel(X, Y) != Background) {
                Left = std::min(Left, X);
                Right = std::max(Right, X);
            }
    return Right < Left ? 0 : Right - Left + 1;
}

void TestWindows::logShowsMarkupLiterally() {
    TfrmLog Log;
    Log.AddLine("<b>x</b>");
    Log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Log));
    QCOMPARE(Log.mm->ShownLine(0), QStringLiteral("<b>x</b>"));
    // What is painted is as wide as the text with its tags, not a bold x.
    QWidget *Paper = Log.mm->viewport();
    const QImage Image = Paper->grab().toImage();
    // Ink is whatever differs from this exact colour, so it has to be the colour the viewport is
    // filled with.
    const QRgb Background = Paper->palette().color(QPalette::Base).rgb();
    const QFontMetrics Metrics(Log.mm->font());
    const int Ink = InkWidth(Image, Background);
    // Three quarters leaves room for the blank edges of glyphs and for differences in rendering. A
    // single bold x would be far narrower than the eight characters of the literal text.
    QVERIFY2(Ink >= Metrics.horizontalAdvance(QStringLiteral("<b>x</b>")) * 3 / 4,
             qPrintable(QStringLiteral("ink %1 px").arg(Ink)));
}

void TestWindows::logHugeLineStaysUsable() {
    TfrmLog Log;
    Log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Log));
    // Ten megabytes without a break opportunity, between two short lines;
    // multi-byte characters make the cut fall inside one.
    std::string Huge(std::size_t(10) << 20, 'x');
    // Every seventh position, starting at 1, has two x replaced by one two-byte character, so the
    // size stays 10485760 bytes. The last replacement starts at 10485756 and still fits.
    for (std::size_t I = 1; I < Huge.size(); I += 7)
        Huge.replace(I, 2, "\xc3\xbc");
    Log.AddLine("before");
    Log.AddLine(Huge);
    Log.AddLine("after");
    QTRY_COMPARE(Log.mm->LineCount(), std::size_t(3));
    QCOMPARE(Log.mm->LastVisibleLine(), std::size_t(2));
    QCOMPARE(Log.mm->ShownLine(2), QStringLiteral("after"));
    const QString Shown = Log.mm->ShownLine(1);
    // The complete line decoded in one go, as the reference for both the cut display and the uncut
    // copy.
    const QString Whole = QString::fromUtf8(Huge.data(), qsizetype(Huge.size()));
    QVERIFY(Shown.endsWith(QChar(0x2026)));
    QVERIFY(Shown.size() < 20000);
    // The last two characters shown are left out of the comparison, as the ellipsis is not part of
    // the line; everything before them must be an exact beginning of it.
    QVERIFY(Whole.startsWith(Shown.left(Shown.size() - 2)));
    // A cut between the two bytes of a character would decode to a replacement character. The
    // input itself is well-formed, so none can come from there.
    QVERIFY(!Shown.contains(QChar::ReplacementCharacter));
    // Painting it, scrolling through it and copying it all work on the
    // whole line.
    Log.mm->repaint();
    // Far more pages than three lines need; the surplus presses must simply stop at the top.
    for (int I = 0; I < 50; ++I)
        QTest::keyClick(Log.mm, Qt::Key_PageUp);
    QCOMPARE(Log.mm->FirstVisibleLine(), std::size_t(0));
    QVERIFY(!Log.mm->AtEnd());
    Log.mm->repaint();
    QTest::keyClick(Log.mm, Qt::Key_A, Qt::ControlModifier);
    // The selection yields the stored line in full, although only its beginning is shown.
    QCOMPARE(Log.mm->SelectedText(),
             QStringLiteral("before\n") + Whole + QStringLiteral("\nafter"));
    // The 13 extra characters are "before" and "after", 6 and 5, and the two line breaks.
    QCOMPARE(Log.Text().size(), Whole.size() + 13);
}

void TestWindows::logFollowsOnlyAtEnd() {
    TfrmLog Log;
    Log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Log));
    for (int I = 0; I < 1000; ++I)
        Log.AddLine("line " + std::to_string(I));
    QTRY_COMPARE(Log.mm->LineCount(), std::size_t(1000));
    QVERIFY(Log.mm->AtEnd());
    QCOMPARE(Log.mm->LastVisibleLine(), std::size_t(999));
    // Fewer than a hundred lines fit into the window, so the view must really have scrolled and
    // not just claim to show everything.
    QVERIFY(Log.mm->FirstVisibleLine() > 900);

    // Scrolled away, the view stays where the user left it.
    QTest::keyClick(Log.mm, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(Log.mm->FirstVisibleLine(), std::size_t(0));
    for (int I = 0; I < 1000; ++I)
        Log.AddLine("more " + std::to_string(I));
    // Waits until the view has taken in the new lines; only then does an unchanged top line prove
    // that it did not scroll.
    QTRY_COMPARE(Log.mm->LineCount(), std::size_t(2000));
    QCOMPARE(Log.mm->FirstVisibleLine(), std::size_t(0));
    QVERIFY(!Log.mm->AtEnd());

    // Back at the end, through the scroll bar, it follows again.
    QScrollBar *Bar = Log.mm->verticalScrollBar();
    // Moves the bar without a key or mouse event, so following must depend on the position, not on
    // how it was reached.
    Bar->setValue(Bar->maximum());
    QVERIFY(Log.mm->AtEnd());
    Log.AddLine("last");
    QTRY_COMPARE(Log.mm->LineCount(), std::size_t(2001));
    QCOMPARE(Log.mm->LastVisibleLine(), std::size_t(2000));
    QCOMPARE(Log.mm->ShownLine(2000), QStringLiteral("last"));
}

// Past its bound the log drops its oldest lines: the view moves with the
// lines it shows, and what it shows is what the store holds.
void TestWindows::logDropsOldLines() {
    TfrmLog Log;
    // A small bound, two mebibytes, so that a few thousand lines are enough to pass it. It is set
    // before any line is added.
    Log.Store().SetMaxBytes(std::size_t(2) << 20);
    Log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Log));
    const std::string Pad(1000, '.');
    // Runs on over all calls of Add, so each line has its own number and the newest is Next - 1.
    int Next = 0;
    const auto Add = [&](int Count) {
        for (int I = 0; I < Count; ++I, ++Next)
            Log.AddLine("line " + std::to_string(Next) + " " + Pad);
    };
    // About 1009 bytes a line, roughly one million in all: still under the bound, so nothing is
    // dropped yet.
    Add(1000);
    QTRY_COMPARE(Log.mm->LineCount(), std::size_t(1000));
    // Leaves the end on purpose. A view at the end would follow the new lines, and the case of
    // visible lines being dropped would not arise.
    QTest::keyClick(Log.mm, Qt::Key_Home, Qt::ControlModifier);
    for (std::size_t I = 0; I < 5; ++I)
        QVERIFY(Log.mm->ShownLine(I).startsWith(QStringLiteral("line %1 ").arg(I)));
    for (int Round = 0; Round < 3; ++Round) {
        // About 1.5 million bytes more. Already in the first round, 2500 lines come to over 2.5
        // million and pass the bound of 2097152.
        Add(1500);
        const TLogStore &Store = Log.Store();
        // The store's count is read anew on each try, through a reference to the live store.
        QTRY_COMPARE(Log.mm->LineCount(), Store.LineCount());
        QVERIFY(Store.DroppedLines() > 0);
        // The lines shown at the top went: the view shows the note there.
        QCOMPARE(Log.mm->FirstVisibleLine(), std::size_t(0));
        QVERIFY(!Log.mm->AtEnd());
        // Only a phrase of the note is checked; the rows after it are compared in full with the
        // store's lines of the same index.
        QVERIFY(Log.mm->ShownLine(0).contains(QStringLiteral("older lines")));
        for (std::size_t I = 1; I < 5; ++I)
            QCOMPARE(Log.mm->ShownLine(I), QString::fromStdString(std::string(Store.Line(I))));
        // Dropping takes lines from the front only, so the newest line must still be the last row.
        QCOMPARE(Log.mm->ShownLine(Store.LineCount() - 1),
                 QString::fromStdString("line " + std::to_string(Next - 1) + " " + Pad));
    }
    // Ties view and store together over the whole text, the note in the first row included.
    QCOMPARE(Log.mm->toPlainText(), QString::fromStdString(Log.Store().Text()));
}

void TestWindows::logCloseOnlyHides() {
    QFETCH(CloseRequest, request);
    TfrmLog Log;
    Log.AddLine("first");
    Log.AddLine("second");
    Log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Log));
    // With the focus in the memo, the Esc row sends its key there, and the window must still
    // close.
    Log.mm->setFocus();

    request(&Log, Log.btnClose);

    QVERIFY(!Log.isVisible());
    // Closing must neither clear the log nor delete the window, which lives on the stack here and
    // is shown again below.
    QCOMPARE(Log.Text(), QStringLiteral("first\nsecond"));
    Log.show();
    QCOMPARE(Log.mm->toPlainText(), QStringLiteral("first\nsecond"));
    QVERIFY(Log.btnClear->isEnabled());
}

void TestWindows::logMemoIsReadOnlyButSelectable() {
    TfrmLog Log;
    Log.AddLine("keep me");
    Log.show();
    Log.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&Log));
    Log.mm->setFocus();
    // Typing, line break, both deletions and paste are tried in turn; the single comparison below
    // covers them all.
    QTest::keyClicks(Log.mm, "typed");
    QTest::keyClick(Log.mm, Qt::Key_Return);
    QTest::keyClick(Log.mm, Qt::Key_Backspace);
    QTest::keyClick(Log.mm, Qt::Key_Delete);
    QTest::keyClick(Log.mm, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(Log.mm->toPlainText(), QStringLiteral("keep me"));
    // Return must not have triggered the Close button either.
    QVERIFY(Log.isVisible());

    QTest::keyClick(Log.mm, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(Log.mm->SelectedText(), QStringLiteral("keep me"));
    // Emptied first, so that the text found afterwards can only come from the copy below.
    QApplication::clipboard()->clear();
    QTest::keyClick(Log.mm, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("keep me"));
}

void TestWindows::logResizeKeepsButtonsBottomRight() {
    TfrmLog Log;
    Log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Log));
    QCOMPARE(Log.size(), QSize(481, 274));

    Log.resize(120, 80);
    // 120 by 80 lies below the window's minimum size, so the request is raised to 300 by 200.
    QCOMPARE(Log.size(), QSize(300, 200));

    for (const QSize &Size : {QSize(300, 200), QSize(481, 274), QSize(700, 500)}) {
        Log.resize(Size);
        // Layouts are redone on posted events; delivering them here makes the positions below
        // final.
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QPoint Clear = Log.btnClear->mapTo(&Log, QPoint(0, 0));
        const QPoint Close = Log.btnClose->mapTo(&Log, QPoint(0, 0));
        // In a window of 481 by 274, Close starts at 396, 244. With its size of 75 by 25 it leaves
        // 10 pixels to the right and 5 below.
        QCOMPARE(Close, QPoint(Size.width() - 85, Size.height() - 30));
        QCOMPARE(Clear, QPoint(Size.width() - 165, Size.height() - 30));
        QCOMPARE(Log.btnClose->size(), QSize(75, 25));
        // The memo ends 4 pixels above the buttons and takes the full width.
        QCOMPARE(Log.mm->geometry(), QRect(0, 0, Size.width(), Size.height() - 34));
    }
}

void TestWindows::logCentresOverActiveWindow() {
    QWidget Main;
    Main.setGeometry(100, 80, 920, 600);
    Main.show();
    Main.activateWindow();
    // The log takes its position from the active window, so this one has to be active before the
    // log is shown.
    QVERIFY(QTest::qWaitForWindowActive(&Main));

    TfrmLog Log;
    Log.show();
    const QPoint Centre = Main.frameGeometry().center();
    const QPoint LogCentre = Log.frameGeometry().center();
    // Centres are whole pixels and round for even sizes, hence the allowance of 2. Frames are
    // compared, so window decorations count on both sides.
    QVERIFY2((Centre - LogCentre).manhattanLength() <= 2,
             qPrintable(QStringLiteral("main centre %1,%2; log centre %3,%4")
                            .arg(Centre.x())
                            .arg(Centre.y())
                            .arg(LogCentre.x())
                            .arg(LogCentre.y())));
}

// ---------------------------------------------------------------------------
// Media properties window

void TestWindows::propsSetup() {
    TfrmProp Prop;
    QVERIFY(Prop.isHidden());
    QCOMPARE(Prop.windowTitle(), QStringLiteral("Media properties"));
    QVERIFY(Prop.windowFlags().testFlag(Qt::Tool));
    QCOMPARE(Prop.RowCount(), 0);
    QCOMPARE(Prop.lstv->model()->columnCount(), 2);
    QCOMPARE(Prop.lstv->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));
    QCOMPARE(Prop.lstv->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Value"));
    QCOMPARE(Prop.lstv->columnWidth(0), 120);
    QCOMPARE(Prop.lstv->columnWidth(1), 140);
    // Sorting would move rows away from the list's order, on which the row indexes in these tests
    // rely.
    QVERIFY(!Prop.lstv->isSortingEnabled());
    QCOMPARE(Prop.lstv->selectionBehavior(), QAbstractItemView::SelectRows);
    QVERIFY(Prop.lstv->showGrid());
    QCOMPARE(Prop.btnClose->text(), QStringLiteral("&Close"));
}

// The window wired to a list the way the player component wires it; like
// the component, it frees the list (which notifies) before the window.
struct PropFixture {
    // Has to stay declared before List. Members are destroyed in reverse order, so the
    // notification sent while List goes still finds a living window.
    TfrmProp Prop;
    TMediaPropList List;
    PropFixture() {
        // Every change hands over the whole list, not a single entry. The handler captures this,
        // so a fixture must not be copied or moved.
        List.SetOnChange([this](void *, int) { Prop.ShowProps(&List); });
    }
    // Reads what the window reports, in the form "name=value"; tests that care about the table ask
    // its model instead.
    QStringList Rows() const {
        QStringList R;
        for (int I = 0; I < Prop.RowCount(); ++I)
            R << Prop.RowName(I) + '=' + Prop.RowValue(I);
        return R;
    }
};

void TestWindows::propsMirrorList() {
    PropFixture F;
    F.List.SetValue("VIDEO_ID", "0");
    F.List.SetValue("LENGTH", "5.00");
    F.List.SetValue("AUDIO_ID", "1");
    // Rows stand in the order in which names were first set, not sorted.
    QCOMPARE(F.Rows(), QStringList({"VIDEO_ID=0", "LENGTH=5.00", "AUDIO_ID=1"}));

    // A changed value keeps its row; a selection does not survive.
    F.Prop.lstv->selectRow(1);
    F.List.SetValue("LENGTH", "7.25");
    QCOMPARE(F.Rows(), QStringList({"VIDEO_ID=0", "LENGTH=7.25", "AUDIO_ID=1"}));
    QVERIFY(!F.Prop.lstv->selectionModel()->hasSelection());

    // Rows follow the list while the window is hidden, and after a clear.
    F.List.SetValue("CLIP_INFO_VALUE0", "Gr\xc3\xbc\xc3\x9f"
                                        "e");
    // Reported at once although the window has not been shown yet. The literal is split so that
    // "e" does not join the hex escape.
    QCOMPARE(F.Prop.RowValue(3), QStringLiteral("Gr\u00fc\u00dfe"));
    F.List.Clear();
    QCOMPARE(F.Prop.RowCount(), 0);
    F.List.SetValue("VIDEONATIVE_WIDTH", "640");
    F.List.SetValue("VIDEONATIVE_HEIGHT", "360");
    F.Prop.show();
    // The table itself, not only what the window reports, is up to date.
    QCOMPARE(F.Prop.lstv->model()->rowCount(), 2);
    QCOMPARE(F.Prop.lstv->model()->index(1, 1).data().toString(), QStringLiteral("360"));
    QCOMPARE(F.Rows(), QStringList({"VIDEONATIVE_WIDTH=640", "VIDEONATIVE_HEIGHT=360"}));
    // Shown, it follows each change by the next turn of the event loop.
    F.List.SetValue("VIDEONATIVE_WIDTH", "320");
    // The window is visible now, so the table is updated from the event loop, not inside SetValue.
    QCoreApplication::processEvents();
    QCOMPARE(F.Prop.lstv->model()->index(0, 1).data().toString(), QStringLiteral("320"));
}

void TestWindows::propsFollowBatchOnce() {
    // A chapter-rich medium: thousands of entries arrive in one dispatch,
    // with the window shown; the rows follow in one step, and then mirror
    // the list exactly.
    PropFixture F;
    F.List.SetValue("VIDEO_ID", "0");
    F.Prop.show();
    QVERIFY(QTest::qWaitForWindowExposed(&F.Prop));
    QCOMPARE(F.Prop.lstv->model()->rowCount(), 1);
    // Both spies are set up after the first row is in place, so they see only what the batch does.
    QSignalSpy Inserted(F.Prop.lstv->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy Reset(F.Prop.lstv->model(), &QAbstractItemModel::modelReset);
    for (int C = 0; C < 3000; ++C) {
        const std::string N = std::to_string(C);
        // This name is the same in each round, so it keeps one row whose value changes; the other
        // three lines carry the number and add a row each.
        F.List.ParseLine("ID_CHAPTER_ID=" + N);
        F.List.ParseLine("ID_CHAPTER_" + N + "_START=" + std::to_string(C * 1000));
        F.List.ParseLine("ID_CHAPTER_" + N + "_END=" + std::to_string(C * 1000 + 999));
        F.List.ParseLine("ID_CHAPTER_" + N + "_NAME=Chapter <b>" + N + "</b>");
    }
    // Changes the very first row at the end of the batch, so changed and new rows meet in one
    // update.
    F.List.SetValue("VIDEO_ID", "1");
    // VIDEO_ID and the shared chapter name make 2 rows, and three for each of 3000 chapters make
    // 9000: 9002 in all.
    QCOMPARE(F.List.Count(), 2 + 3 * 3000);
    QTest::qWait(0);
    // All new rows come as one insertion. No reset happens, so the rows already there are kept and
    // not built anew.
    QCOMPARE(Inserted.count(), 1);
    QCOMPARE(Reset.count(), 0);
    const QAbstractItemModel *Model = F.Prop.lstv->model();
    QCOMPARE(Model->rowCount(), F.List.Count());
    for (int I = 0; I < F.List.Count(); ++I) {
        QCOMPARE(Model->index(I, 0).data().toString(), QString::fromStdString(F.List.Names(I)));
        QCOMPARE(Model->index(I, 1).data().toString(), QString::fromStdString(F.List.Values(I)));
    }
    QCOMPARE(F.Prop.RowValue(0), QStringLiteral("1"));
    // Tags in a chapter name are data and come through unchanged.
    QCOMPARE(F.Prop.RowValue(F.List.Count() - 1), QStringLiteral("Chapter <b>2999</b>"));

    // Cleared and filled again within one turn: the rows are the new ones.
    F.List.Clear();
    F.List.SetValue("AUDIO_ID", "0");
    QTest::qWait(0);
    // From 9002 rows down to one: the update must handle a shorter list whose only row has a new
    // name, not just appended rows.
    QCOMPARE(Model->rowCount(), 1);
    QCOMPARE(Model->index(0, 0).data().toString(), QStringLiteral("AUDIO_ID"));
}

void TestWindows::propsNoListEmpties() {
    PropFixture F;
    F.List.SetValue("VIDEO_ID", "0");
    QCOMPARE(F.Prop.RowCount(), 1);
    // Without a list the window shows no rows; the earlier ones must not stay.
    F.Prop.ShowProps(nullptr);
    QCOMPARE(F.Prop.RowCount(), 0);

    TMediaPropList Empty;
    // Fills the window again through the handler, with two rows, so that the emptiness checked
    // below comes from the empty list and not from the null call above.
    F.List.SetValue("AUDIO_ID", "1");
    F.Prop.ShowProps(&Empty);
    QCOMPARE(F.Prop.RowCount(), 0);
}

void TestWindows::propsNotEditable() {
    PropFixture F;
    F.List.SetValue("VIDEO_FORMAT", "H264");
    F.Prop.show();
    F.Prop.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&F.Prop));
    for (int Column = 0; Column < 2; ++Column) {
        const QModelIndex Cell = F.Prop.lstv->model()->index(0, Column);
        F.Prop.lstv->setCurrentIndex(Cell);
        // The view prints this warning when edit() is refused. Announcing it keeps the output
        // quiet, and the test fails if it does not come.
        QTest::ignoreMessage(QtWarningMsg, "edit: editing failed");
        F.Prop.lstv->edit(Cell);
        // After the direct call come the ways a user might start editing: F2, a double click in
        // the cell, and typing.
        QTest::keyClick(F.Prop.lstv, Qt::Key_F2);
        const QRect R = F.Prop.lstv->visualRect(Cell);
        QTest::mouseDClick(F.Prop.lstv->viewport(), Qt::LeftButton, {}, R.center());
        QTest::keyClicks(F.Prop.lstv, "x");
        QTest::keyClick(F.Prop.lstv, Qt::Key_Return);
        // An open editor would be a line edit inside the view, holding the focus.
        const QLineEdit *Editor = F.Prop.lstv->findChild<QLineEdit *>();
        QVERIFY(Editor == nullptr || !Editor->isVisible());
        // The table still has the focus, so none of the attempts moved it into an editor.
        QCOMPARE(QApplication::focusWidget(), F.Prop.lstv);
    }
    QCOMPARE(F.Rows(), QStringList({"VIDEO_FORMAT=H264"}));
}

void TestWindows::propsCloseOnlyHides() {
    QFETCH(CloseRequest, request);
    PropFixture F;
    F.List.SetValue("VIDEO_ID", "0");
    F.Prop.show();
    QVERIFY(QTest::qWaitForWindowExposed(&F.Prop));
    // As in the log window, the Esc row then reaches the table first and must still close the
    // window.
    F.Prop.lstv->setFocus();

    request(&F.Prop, F.Prop.btnClose);

    QVERIFY(!F.Prop.isVisible());
    // The rows are still there after closing, so the window was only hidden.
    QCOMPARE(F.Rows(), QStringList({"VIDEO_ID=0"}));
}

// ---------------------------------------------------------------------------
// About box

void TestWindows::aboutTexts() {
    TfrmAbout Box;
    QCOMPARE(Box.windowTitle(), QStringLiteral("About Velmora"));
    QCOMPARE(Box.minimumSize(), QSize(393, 138));
    // Minimum and maximum are equal, so the box cannot be resized.
    QCOMPARE(Box.maximumSize(), QSize(393, 138));
    // A dialog to the window manager, with a close box and no minimise or
    // maximise button.
    QCOMPARE(Box.windowType(), Qt::Dialog);
    QVERIFY(Box.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!Box.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!Box.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(Box.BClose->text(), QStringLiteral("Close"));
    QVERIFY(Box.BClose->isDefault());
    QCOMPARE(Box.MTitle->toPlainText(), QStringLiteral("Velmora"));
    QVERIFY(Box.MTitle->isReadOnly());
    QCOMPARE(Box.Label1->text(),
             QStringLiteral("Velmora is a free media player that supports playback of over\n"
                            "a hundred different multimedia formats. "));
    // The version, the licence and the player.
    const QStringList Info = Box.LInfo->text().split(QLatin1Char('\n'));
    QCOMPARE(Info.size(), 3);
    // The version is a string literal from the build, joined to the text by the preprocessor's
    // neighbouring-literal rule.
    QCOMPARE(Info[0], QStringLiteral("Version " VELMORA_VERSION));
    QVERIFY2(Info[1].contains(QLatin1String("GNU General Public License, version 2 or later")),
             qPrintable(Info[1]));
    QVERIFY2(Info[2].contains(QLatin1String("MPlayer")), qPrintable(Info[2]));
    // Every line fits the box.
    for (const QString &Line : Info)
        QVERIFY2(Box.LInfo->fontMetrics().horizontalAdvance(Line) <= Box.LInfo->width(),
                 qPrintable(Line));
    // Reads the label as a user might type it, so a scheme is supplied if the text has none.
    const QUrl Link = QUrl::fromUserInput(Box.LURL->text());
    QVERIFY2(Link.isValid() && !Link.scheme().isEmpty(), qPrintable(Box.LURL->text()));
    QVERIFY(!Box.ILogo->pixmap().isNull());
    QCOMPARE(Box.ILogo->pixmap().size(), QSize(32, 32));
}

void TestWindows::aboutKeysClose_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
    QTest::newRow("Escape") << int(Qt::Key_Escape);
}

void TestWindows::aboutKeysClose() {
    QFETCH(int, key);
    QString FocusName;
    bool ClosedByGuard = false;
    ShowAboutAnd(
        [&](QWidget *Modal) {
            // The key goes where a real one would go: to the focused widget, or to the box if
            // nothing has the focus.
            QWidget *Focus = QApplication::focusWidget();
            // Noted while the box is open and compared after ShowAbout has returned, when the
            // widget no longer exists.
            FocusName = Focus ? Focus->objectName() : QString();
            QTest::keyClick(Focus ? Focus : Modal, Qt::Key(key));
        },
        &ClosedByGuard);
    QCOMPARE(FocusName, QStringLiteral("BClose"));
    // Without this check a box ended by the timer would pass for one closed by the key.
    QVERIFY(!ClosedByGuard);
    QCOMPARE(LiveAboutBoxes(), 0);
}

void TestWindows::aboutTitleNeverKeepsFocus() {
    TfrmAbout Box;
    Box.show();
    Box.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&Box));
    QCOMPARE(QApplication::focusWidget(), Box.BClose);

    // The click goes to the viewport, the child that receives the mouse in a text edit, and the
    // focus must be back on the button right after it.
    QTest::mouseClick(Box.MTitle->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(QApplication::focusWidget(), Box.BClose);

    // Tab and Backtab both lead back to the button, so no other widget of the box can be reached
    // with the keyboard.
    for (int I = 0; I < 3; ++I) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), Box.BClose);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), Box.BClose);
    }

    // Sent straight to the title, past the focus, so this checks that it is read-only, not merely
    // that it is hard to reach.
    QTest::keyClicks(Box.MTitle, "x");
    QTest::keyClick(Box.MTitle, Qt::Key_Return);
    QCOMPARE(Box.MTitle->toPlainText(), QStringLiteral("Velmora"));
}

void TestWindows::aboutLinkOpensAndBoxStays() {
    // Never shown; it only supplies the link's text, so the address is not repeated in the test.
    TfrmAbout Probe;
    const QUrl Expected = QUrl::fromUserInput(Probe.LURL->text());
    UrlCatcher Catcher;
    QDesktopServices::setUrlHandler(Expected.scheme(), &Catcher, "Open");

    bool StillOpen = false;
    bool ClosedByGuard = false;
    ShowAboutAnd(
        [&](QWidget *Modal) {
            auto *Box = qobject_cast<TfrmAbout *>(Modal);
            // A failure leaves only the lambda, with the box still open; the guard then closes it.
            QVERIFY(Box);
            QTest::mouseClick(Box->LURL, Qt::LeftButton);
            QTest::mouseClick(Box->LURL, Qt::LeftButton);
            // Must be read before the close below. It shows that neither click ended the box or
            // its modal state.
            StillOpen = Box->isVisible() && QApplication::activeModalWidget() == Box;
            Box->close();
        },
        &ClosedByGuard);
    // Done before the checks, since a failed one returns at once and Catcher would be destroyed
    // while still registered.
    QDesktopServices::unsetUrlHandler(Expected.scheme());

    QVERIFY(StillOpen);
    QVERIFY(!ClosedByGuard);
    QCOMPARE(Catcher.Urls.size(), std::size_t(2));
    QCOMPARE(Catcher.Urls[0], Expected);
    QCOMPARE(Catcher.Urls[1], Expected);
}

void TestWindows::aboutEachShowingIsFreed() {
    // Starts from zero, so a box left over from an earlier test is not blamed on this one.
    QCOMPARE(LiveAboutBoxes(), 0);
    // A second round shows that the box can be opened again after the first one was freed.
    for (int Round = 0; Round < 2; ++Round) {
        // Turns null by itself when the widget is destroyed, so it can be asked after the box is
        // gone.
        QPointer<QWidget> Shown;
        bool Ran = false;
        bool ClosedByGuard = false;
        ShowAboutAnd(
            [&](QWidget *Modal) {
                Ran = true;
                Shown = Modal;
                QCOMPARE(LiveAboutBoxes(), 1);
                Modal->close();
            },
            &ClosedByGuard);
        // Shown is null from the start, so the null check below means something only if the step
        // has run.
        QVERIFY(Ran);
        QVERIFY(!ClosedByGuard);
        QVERIFY(Shown.isNull());
        QCOMPARE(LiveAboutBoxes(), 0);
    }
}

// Creates a full QApplication, which widgets, clipboard and focus need; a platform plugin has to
// be available.
QTEST_MAIN(TestWindows)
#include "test_windows.moc"
