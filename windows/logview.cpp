// SPDX-License-Identifier: GPL-2.0-or-later
#include "windows/logview.h"

#include "player/logstore.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>

namespace {
// Space in pixels on each side of the text. Painting, wrapping and PosAt must all use the same
// value, or clicks land beside the characters drawn.
constexpr int Margin = 4;
} // namespace

QString LogText(const TLogStore &Store) {
    // Stateless: each piece ends a line, and each line is decoded on its own.
    QStringDecoder Utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // One buffer for the worst case, filled in place. appendToBuffer checks no bounds, so TextSize
    // must not be less than the bytes of all pieces together; the unused tail is uninitialised
    // until truncate cuts it off.
    QString Result(static_cast<qsizetype>(Utf8.requiredSpace(qsizetype(Store.TextSize()))),
                   Qt::Uninitialized);
    QChar *const Start = Result.data();
    QChar *Out = Start;
    Store.ForEachPiece([&](std::string_view Piece) {
        Out = Utf8.appendToBuffer(Out, QByteArrayView(Piece.data(), qsizetype(Piece.size())));
    });
    Result.truncate(Out - Start);
    return Result;
}

// One line as it is painted: its text (cut, with the mark, when too long)
// laid out at the view's width.
struct TLogView::TShown {
    QString Text;
    int TextLength = 0; // characters of the line itself, without the mark
    bool Cut = false;
    QTextLayout Layout;
    int Rows = 1;
};

TLogView::TLogView(QWidget *Parent) : QAbstractScrollArea(Parent) {
    setFocusPolicy(Qt::StrongFocus);
    // A bar that came and went could change the viewport's width, and with it the wrapping and the
    // row counts the bar is set from.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setSingleStep(1);
}

TLogView::~TLogView() {
    // The store is shared and may outlive the view, while the subscribed callback holds a bare
    // this.
    if (FStore)
        FStore->Unsubscribe(FSubscription);
}

void TLogView::SetStore(std::shared_ptr<TLogStore> Store) {
    // The subscription number belongs to the old store, so it is given back before FStore is
    // replaced.
    if (FStore)
        FStore->Unsubscribe(FSubscription);
    FStore = std::move(Store);
    FSubscription = FStore ? FStore->Subscribe([this] { StoreChanged(); }) : 0;
    // One more than the store's count cannot match it, so CatchUp takes its cleared branch and
    // resets position and selection. A hidden view keeps the mismatch until it is shown.
    FKnownClears = FStore ? FStore->Clears() + 1 : 0; // start afresh
    CatchUp();
}

void TLogView::StoreChanged() {
    // A clear, or old lines dropped, is shown at once: the lines the view
    // knows have gone or moved.
    if ((FStore->Clears() != FKnownClears || FStore->Shifted() != FKnownShifted) && isVisible()) {
        CatchUp();
        return;
    }
    // Told once; the rest of the batch is read when the event loop turns.
    if (FCatchUpPosted)
        return;
    // At most one catch-up is queued at a time. It is queued with this as its context, so Qt drops
    // it if the view is destroyed first.
    FCatchUpPosted = true;
    QMetaObject::invokeMethod(
        this, [this] { CatchUp(); }, Qt::QueuedConnection);
}

void TLogView::CatchUp() {
    FCatchUpPosted = false;
    if (!FStore) {
        FKnownLines = 0;
        return;
    }
    // A hidden view stays as it is, untold of changes, until it is shown.
    if (!isVisible())
        return;
    // The next notice is asked for before the counts are read, so that a later change is announced
    // again.
    FStore->Rearm(FSubscription);
    // Tested before the shift: a clear resets everything and takes over the store's shift count,
    // so the branch below is then skipped.
    if (FStore->Clears() != FKnownClears) {
        FKnownClears = FStore->Clears();
        ForgetLayouts();
        FAnchor = FCursor = TPos();
        FSelecting = false;
        FTop = 0;
        FTopRow = 0;
        FFollow = true;
        FKnownShifted = FStore->Shifted();
    }
    if (FStore->Shifted() != FKnownShifted) {
        // The oldest lines were dropped: what is shown moves up with them.
        const std::uint64_t By = FStore->Shifted() - FKnownShifted;
        FKnownShifted = FStore->Shifted();
        const auto Move = [By](std::size_t &Line) {
            const bool Gone = Line <= By;
            Line = Gone ? 0 : Line - static_cast<std::size_t>(By);
            return Gone;
        };
        if (Move(FTop))
            FTopRow = 0;
        if (Move(FAnchor.Line))
            FAnchor.Col = 0;
        if (Move(FCursor.Line))
            FCursor.Col = 0;
        // Layouts are kept by line number, and the numbers now mean other lines.
        ForgetLayouts();
    }
    // Scrolling, painting and selecting go by this count and not the store's live one, so they
    // agree with each other until the next catch-up.
    FKnownLines = FStore->LineCount();
    UpdateScrollBar();
    viewport()->update();
    emit Updated();
}

int TLogView::RowHeight() const {
    // Never 0, since other methods divide by it.
    return std::max(1, fontMetrics().lineSpacing());
}

int TLogView::ViewRows() const {
    // Whole rows only: a viewport 200 high with rows of 15 has 192 / 15 = 12. A very low viewport
    // still counts as one row, so paging and EndPosition have something to work with.
    return std::max(1, (viewport()->height() - 2 * Margin) / RowHeight());
}

int TLogView::WrapWidth() const {
    return std::max(1, viewport()->width() - 2 * Margin);
}

void TLogView::ForgetLayouts() {
    FLayouts.clear();
    // WrapWidth is at least 1, so -1 makes the next Shown take the width afresh.
    FLayoutWidth = -1;
}

// Lays a line out on first use and keeps it for the current width. The reference lasts only until
// the next call, which may empty the cache, so callers must finish with one line before asking for
// another.
const TLogView::TShown &TLogView::Shown(std::size_t Line) const {
    const int Width = WrapWidth();
    if (Width != FLayoutWidth) {
        FLayouts.clear();
        FLayoutWidth = Width;
    }
    auto It = FLayouts.find(Line);
    if (It != FLayouts.end())
        return *It->second;
    // Only the lines near the viewport are ever laid out; keep a few
    // screens' worth.
    if (FLayouts.size() >= 1024)
        FLayouts.clear();

    auto S = std::make_unique<TShown>();
    std::string_view Bytes = FStore ? FStore->Line(Line) : std::string_view();
    if (Bytes.size() > MaxShownBytes) {
        // Cut at the start of a character.
        std::size_t N = MaxShownBytes;
        // Bytes of the form 10xxxxxx continue a character. If the first byte left out is one, the
        // cut moves back to that character's lead byte, so no half character is decoded. Bytes[N]
        // exists because the line is longer than the limit.
        while (N > 0 && (static_cast<unsigned char>(Bytes[N]) & 0xC0) == 0x80)
            --N;
        Bytes = Bytes.substr(0, N);
        S->Cut = true;
    }
    S->Text = QString::fromUtf8(Bytes.data(), qsizetype(Bytes.size()));
    // Taken before the mark is added; hit testing and word selection use it to tell the line from
    // the mark.
    S->TextLength = int(S->Text.size());
    QList<QTextLayout::FormatRange> Formats;
    if (S->Cut) {
        S->Text += QStringLiteral(" \u2026");
        QTextLayout::FormatRange Mark;
        Mark.start = S->TextLength;
        Mark.length = int(S->Text.size()) - S->TextLength;
        Mark.format.setForeground(palette().color(QPalette::PlaceholderText));
        Formats << Mark;
    }
    S->Layout.setText(S->Text);
    S->Layout.setFont(font());
    QTextOption Option;
    // A word wider than the view is broken anywhere, so no horizontal scrolling is needed.
    Option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    S->Layout.setTextOption(Option);
    S->Layout.setFormats(Formats);
    S->Layout.setCacheEnabled(true);
    const int Height = RowHeight();
    int Rows = 0;
    S->Layout.beginLayout();
    for (QTextLine Row = S->Layout.createLine(); Row.isValid(); Row = S->Layout.createLine()) {
        Row.setLineWidth(Width);
        // Rows sit at exact multiples of RowHeight rather than at the layout's own heights.
        // paintEvent and PosAt count on this when they turn rows into pixels and back.
        Row.setPosition(QPointF(0, Rows * Height));
        ++Rows;
    }
    S->Layout.endLayout();
    // A line takes up at least one row, so the loops that add up rows always move on.
    S->Rows = std::max(1, Rows);
    return *FLayouts.emplace(Line, std::move(S)).first->second;
}

int TLogView::Rows(std::size_t Line) const {
    return Shown(Line).Rows;
}

// Finds the top position that puts the last row at the bottom of the view. It adds up rows from
// the last line backwards and stops once the view is full, so the cost depends on the view and not
// on the log's length. With 10 rows wanted and last lines of 5, 3 and 4 rows, the total is 12: Top
// is the line of 5 and its first 2 rows are hidden. A log that fits gives 0, 0.
void TLogView::EndPosition(std::size_t &Top, int &Row) const {
    Top = 0;
    Row = 0;
    const int Want = ViewRows();
    int Total = 0;
    for (std::size_t Line = FKnownLines; Line-- > 0;) {
        Total += Rows(Line);
        if (Total >= Want) {
            Top = Line;
            Row = Total - Want;
            return;
        }
    }
}

void TLogView::UpdateScrollBar() {
    std::size_t EndTop = 0;
    int EndRow = 0;
    EndPosition(EndTop, EndRow);
    // The one place that keeps the top within the end. Reaching the end by any route switches
    // following on, so new lines then keep the view at the bottom.
    if (FFollow || FTop > EndTop || (FTop == EndTop && FTopRow >= EndRow)) {
        FTop = EndTop;
        FTopRow = EndRow;
        FFollow = true;
    }
    QScrollBar *Bar = verticalScrollBar();
    // Changing the bar can call scrollContentsBy, which would take the value for a user's move and
    // lose FTopRow.
    FSettingBar = true;
    Bar->setRange(0, int(std::min<std::size_t>(EndTop, INT_MAX)));
    Bar->setPageStep(std::max(1, ViewRows() - 1));
    Bar->setValue(int(std::min<std::size_t>(FTop, INT_MAX)));
    FSettingBar = false;
}

void TLogView::scrollContentsBy(int, int) {
    if (FSettingBar)
        return;
    // Moved through the scroll bar: it counts lines.
    QScrollBar *Bar = verticalScrollBar();
    FTop = std::size_t(Bar->value());
    FTopRow = 0;
    // At the bar's maximum the view follows the end, and UpdateScrollBar then sets the right row
    // within the top line.
    FFollow = Bar->value() >= Bar->maximum();
    UpdateScrollBar();
    viewport()->update();
}

// Moves by wrapped rows, negative towards the start, crossing from line to line. Only the lines
// passed over and those at the end need laying out.
void TLogView::ScrollRows(int Delta) {
    std::size_t EndTop = 0;
    int EndRow = 0;
    EndPosition(EndTop, EndRow);
    if (Delta < 0) {
        // Must be off before UpdateScrollBar, which would otherwise jump back to the end.
        FFollow = false;
        int Left = -Delta;
        while (Left > 0) {
            if (FTopRow >= Left) {
                FTopRow -= Left;
                break;
            }
            Left -= FTopRow;
            FTopRow = 0;
            if (FTop == 0)
                break;
            --FTop;
            FTopRow = Rows(FTop);
        }
    } else {
        int Left = Delta;
        while (Left > 0 && (FTop < EndTop || (FTop == EndTop && FTopRow < EndRow))) {
            const int InLine = Rows(FTop) - FTopRow;
            if (FTop == EndTop) {
                FTopRow = std::min(EndRow, FTopRow + Left);
                break;
            }
            // InLine counts the rows from the top one to the line's end. With 3 rows, the top at
            // row 1 and 2 to go, InLine is 2, so the next line comes to the top.
            if (InLine > Left) {
                FTopRow += Left;
                break;
            }
            Left -= InLine;
            ++FTop;
            FTopRow = 0;
        }
        FFollow = FTop > EndTop || (FTop == EndTop && FTopRow >= EndRow);
    }
    UpdateScrollBar();
    viewport()->update();
}

void TLogView::ScrollToEnd() {
    FFollow = true;
    UpdateScrollBar();
    viewport()->update();
}

std::size_t TLogView::LastVisibleLine() const {
    if (FKnownLines == 0)
        return 0;
    // The top line's hidden rows are added because Rows counts them too.
    int Left = ViewRows() + FTopRow;
    std::size_t Line = FTop;
    for (;;) {
        Left -= Rows(Line);
        if (Left <= 0 || Line + 1 >= FKnownLines)
            return Line;
        ++Line;
    }
}

void TLogView::paintEvent(QPaintEvent *) {
    QPainter Painter(viewport());
    Painter.setPen(palette().color(QPalette::Text));
    const QRectF Clip(viewport()->rect());
    const int Height = RowHeight();
    const bool Selected = HasSelection();
    const TPos A = std::min(FAnchor, FCursor), B = std::max(FAnchor, FCursor);
    QTextCharFormat Highlight;
    Highlight.setBackground(palette().brush(QPalette::Highlight));
    Highlight.setForeground(palette().brush(QPalette::HighlightedText));
    // Starts above the viewport by the rows of the top line that are scrolled out.
    int Y = Margin - FTopRow * Height;
    for (std::size_t Line = FTop; Line < FKnownLines && Y < viewport()->height(); ++Line) {
        const TShown &S = Shown(Line);
        QList<QTextLayout::FormatRange> Selection;
        if (Selected && Line >= A.Line && Line <= B.Line) {
            const int Size = int(S.Text.size());
            // Col may be INT_MAX for a line's end, so it is cut to the text. Size includes the
            // mark, which is therefore highlighted when the selection runs on past the line.
            const int From = Line == A.Line ? std::min(A.Col, Size) : 0;
            const int To = Line == B.Line ? std::min(B.Col, Size) : Size;
            if (To > From)
                Selection.append({From, To - From, Highlight});
        }
        S.Layout.draw(&Painter, QPointF(Margin, Y), Selection, Clip);
        Y += S.Rows * Height;
    }
}

void TLogView::resizeEvent(QResizeEvent *Event) {
    QAbstractScrollArea::resizeEvent(Event);
    // A new width rewraps lines and moves the end position; a view that follows the end stays
    // there.
    UpdateScrollBar();
}

void TLogView::showEvent(QShowEvent *Event) {
    QAbstractScrollArea::showEvent(Event);
    // CatchUp does nothing while hidden, so whatever the store did meanwhile is taken in here.
    CatchUp();
}

void TLogView::changeEvent(QEvent *Event) {
    // Layouts hold the font and the mark's colour, so either change makes them stale.
    if (Event->type() == QEvent::FontChange || Event->type() == QEvent::PaletteChange) {
        ForgetLayouts();
        UpdateScrollBar();
        viewport()->update();
    }
    QAbstractScrollArea::changeEvent(Event);
}

void TLogView::keyPressEvent(QKeyEvent *Event) {
    if (Event == QKeySequence::Copy) {
        copy();
    } else if (Event == QKeySequence::SelectAll) {
        selectAll();
    } else if (Event == QKeySequence::MoveToStartOfDocument) {
        // With following left on, UpdateScrollBar would go straight back to the end.
        FFollow = false;
        FTop = 0;
        FTopRow = 0;
        UpdateScrollBar();
        viewport()->update();
    } else if (Event == QKeySequence::MoveToEndOfDocument) {
        ScrollToEnd();
    } else if (Event->modifiers() == Qt::NoModifier && Event->key() == Qt::Key_Up) {
        ScrollRows(-1);
    } else if (Event->modifiers() == Qt::NoModifier && Event->key() == Qt::Key_Down) {
        ScrollRows(1);
    } else if (Event->modifiers() == Qt::NoModifier && Event->key() == Qt::Key_PageUp) {
        // One row less than the view holds, so a row of the old page stays in sight: 12 rows move
        // by 11.
        ScrollRows(-std::max(1, ViewRows() - 1));
    } else if (Event->modifiers() == Qt::NoModifier && Event->key() == Qt::Key_PageDown) {
        ScrollRows(std::max(1, ViewRows() - 1));
    } else {
        // Read-only: everything else (Esc among it) goes to the window.
        Event->ignore();
        return;
    }
    Event->accept();
}

void TLogView::wheelEvent(QWheelEvent *Event) {
    const int Steps = Event->angleDelta().y() / 120;
    if (Steps == 0) {
        Event->ignore();
        return;
    }
    // Turning the wheel up gives a positive angle but must scroll towards the start, hence the
    // minus: one step at 3 lines is ScrollRows(-3).
    ScrollRows(-Steps * QApplication::wheelScrollLines());
    Event->accept();
}

// Walks down from the top line with the same arithmetic as paintEvent until a line's bottom lies
// below Point. The last line also takes points further down.
TLogView::TPos TLogView::PosAt(const QPoint &Point) const {
    TPos Pos;
    if (FKnownLines == 0)
        return Pos;
    const int Height = RowHeight();
    int Y = Margin - FTopRow * Height;
    std::size_t Line = FTop;
    for (;; ++Line) {
        const TShown &S = Shown(Line);
        const int Bottom = Y + S.Rows * Height;
        if (Point.y() < Bottom || Line + 1 >= FKnownLines) {
            Pos.Line = Line;
            if (Point.y() >= Bottom) {
                Pos.Col = INT_MAX; // below the last line: its end
                return Pos;
            }
            const int Row = std::clamp((Point.y() - Y) / Height, 0, S.Layout.lineCount() - 1);
            if (S.Layout.lineCount() == 0)
                return Pos;
            Pos.Col = S.Layout.lineAt(Row).xToCursor(Point.x() - Margin);
            if (S.Cut && Pos.Col > S.TextLength)
                Pos.Col = INT_MAX; // on the mark: the whole rest of the line
            return Pos;
        }
        Y = Bottom;
    }
}

void TLogView::mousePressEvent(QMouseEvent *Event) {
    if (Event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(Event);
        return;
    }
    const TPos Pos = PosAt(Event->position().toPoint());
    // With Shift the old anchor stays, so the click extends the selection.
    if (!(Event->modifiers() & Qt::ShiftModifier))
        FAnchor = Pos;
    FCursor = Pos;
    FSelecting = true;
    viewport()->update();
}

void TLogView::mouseMoveEvent(QMouseEvent *Event) {
    if (!FSelecting || !(Event->buttons() & Qt::LeftButton))
        return;
    const QPoint Point = Event->position().toPoint();
    if (Point.y() < 0)
        ScrollRows(-1);
    else if (Point.y() > viewport()->height())
        ScrollRows(1);
    // Looked up after the scrolling, so that the selection reaches the row now under the mouse.
    FCursor = PosAt(Point);
    viewport()->update();
}

void TLogView::mouseReleaseEvent(QMouseEvent *Event) {
    if (Event->button() != Qt::LeftButton || !FSelecting)
        return;
    FSelecting = false;
    QClipboard *Clipboard = QGuiApplication::clipboard();
    // Only some platforms, X11 among them, have this second clipboard that is filled by selecting.
    if (HasSelection() && Clipboard->supportsSelection())
        Clipboard->setText(SelectedText(), QClipboard::Selection);
}

void TLogView::mouseDoubleClickEvent(QMouseEvent *Event) {
    if (Event->button() != Qt::LeftButton || FKnownLines == 0)
        return;
    // Selects the word under the mouse.
    TPos Pos = PosAt(Event->position().toPoint());
    const TShown &S = Shown(Pos.Line);
    const int Size = S.TextLength;
    // Col may be INT_MAX, from a click below the text or on the mark. The walk both ways stays
    // within TextLength, so the mark is never part of a word; with no word character on either
    // side the selection is empty.
    int From = std::min(Pos.Col, Size), To = From;
    const auto Word = [&S](int I) { return S.Text[I].isLetterOrNumber() || S.Text[I] == '_'; };
    while (From > 0 && Word(From - 1))
        --From;
    while (To < Size && Word(To))
        ++To;
    FAnchor = {Pos.Line, From};
    FCursor = {Pos.Line, To};
    // Keeps a mouse move with the button still down from changing the selected word.
    FSelecting = false;
    viewport()->update();
}

void TLogView::contextMenuEvent(QContextMenuEvent *Event) {
    QMenu Menu(this);
    QAction *Copy = Menu.addAction(tr("&Copy"), this, &TLogView::copy);
    Copy->setEnabled(HasSelection());
    Menu.addSeparator();
    QAction *All = Menu.addAction(tr("Select All"), this, &TLogView::selectAll);
    All->setEnabled(FKnownLines > 0);
    Menu.exec(Event->globalPos());
}

bool TLogView::HasSelection() const {
    return FKnownLines > 0 && !(FAnchor == FCursor);
}

void TLogView::selectAll() {
    if (FKnownLines == 0)
        return;
    FAnchor = TPos();
    // INT_MAX stands for the line's end whatever its length. Lines added later are not part of the
    // selection.
    FCursor = {FKnownLines - 1, INT_MAX};
    viewport()->update();
}

void TLogView::copy() const {
    // Tested again although the menu greys the entry out: the shortcut comes here too, and the log
    // can change while the menu is open.
    if (HasSelection())
        QGuiApplication::clipboard()->setText(SelectedText());
}

// Decodes the whole line, not the cut form on screen. The shown text is a prefix of it, so columns
// agree, and INT_MAX reaches the real end of a line that was cut.
QString TLogView::LineText(std::size_t Line) const {
    const std::string_view Bytes = FStore ? FStore->Line(Line) : std::string_view();
    return QString::fromUtf8(Bytes.data(), qsizetype(Bytes.size()));
}

QString TLogView::SelectedText() const {
    if (!HasSelection())
        return QString();
    const TPos A = std::min(FAnchor, FCursor), B = std::max(FAnchor, FCursor);
    // Everything is selected, so the text can be had without picking out each line.
    if (A == TPos() && B.Line + 1 == FKnownLines && B.Col == INT_MAX)
        return toPlainText();
    QString Result;
    for (std::size_t Line = A.Line; Line <= B.Line && Line < FKnownLines; ++Line) {
        const QString Text = LineText(Line);
        const int Size = int(Text.size());
        const int From = Line == A.Line ? std::min(A.Col, Size) : 0;
        const int To = Line == B.Line ? std::min(B.Col, Size) : Size;
        Result += QStringView(Text).mid(From, std::max(0, To - From));
        // A break goes between lines but not after the last: from column 2 of "abcd" to column 1
        // of "xyz" gives "cd", a break and "x".
        if (Line < B.Line)
            Result += QLatin1Char('\n');
    }
    return Result;
}

QString TLogView::toPlainText() const {
    if (!FStore)
        return QString();
    // The store's text can be taken in one go only while the view knows all of its lines;
    // otherwise just the known ones are joined.
    if (FKnownLines == FStore->LineCount())
        return LogText(*FStore);
    QStringList Lines;
    for (std::size_t Line = 0; Line < FKnownLines; ++Line)
        Lines << LineText(Line);
    return Lines.join(QLatin1Char('\n'));
}

QString TLogView::ShownLine(std::size_t Index) const {
    // Gives the line as painted, with the mark if it was cut, and an empty string beyond the known
    // lines.
    return Index < FKnownLines ? Shown(Index).Text : QString();
}
