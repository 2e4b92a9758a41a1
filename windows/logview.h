// SPDX-License-Identifier: GPL-2.0-or-later
// A read-only view of a log store: paints only the lines that are visible,
// wraps them at its width, lets the user select and copy text, and follows
// the newest line while it is scrolled to the end.
#pragma once

#include <QAbstractScrollArea>
#include <QString>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

class QTextLayout;
class TLogStore;

// The whole of Store as text, each line decoded as UTF-8 on its own.
QString LogText(const TLogStore &Store);

class TLogView : public QAbstractScrollArea {
    Q_OBJECT

public:
    // A line is shown up to this many bytes; the rest is marked as
    // continuing (the store keeps it whole, and a copy takes it whole).
    static constexpr std::size_t MaxShownBytes = 16384;

    explicit TLogView(QWidget *Parent = nullptr);
    ~TLogView() override;

    // The store shown; the view keeps a share of it.
    void SetStore(std::shared_ptr<TLogStore> Store);

    // Lines the view has caught up with (all of the store's once the event
    // loop has turned, or at once when the view is shown).
    std::size_t LineCount() const { return FKnownLines; }
    // The whole log as text, as a copy of everything would give it.
    QString toPlainText() const;
    // Line Index as the view paints it: cut lines end in the mark.
    QString ShownLine(std::size_t Index) const;
    // First and last line with a row inside the viewport (0, 0 when empty).
    std::size_t FirstVisibleLine() const { return FTop; }
    std::size_t LastVisibleLine() const;
    // True while the view follows the newest line.
    bool AtEnd() const { return FFollow; }

    bool HasSelection() const;
    QString SelectedText() const;

public slots:
    void selectAll();
    void copy() const;
    // Shows the newest line at the bottom and follows the lines to come.
    void ScrollToEnd();

signals:
    // The view has caught up with the store (once per event-loop turn at
    // most, however many lines arrived).
    void Updated();

protected:
    void paintEvent(QPaintEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void showEvent(QShowEvent *Event) override;
    void changeEvent(QEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void wheelEvent(QWheelEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void mouseDoubleClickEvent(QMouseEvent *Event) override;
    void contextMenuEvent(QContextMenuEvent *Event) override;
    void scrollContentsBy(int Dx, int Dy) override;

private:
    struct TShown;
    // A point in the text: a line and a character position in the shown
    // line; a position past the shown text of a cut line means its end.
    struct TPos {
        std::size_t Line = 0;
        int Col = 0;
        bool operator<(const TPos &O) const {
            return Line < O.Line || (Line == O.Line && Col < O.Col);
        }
        bool operator==(const TPos &O) const { return Line == O.Line && Col == O.Col; }
    };

    void StoreChanged();
    void CatchUp();
    const TShown &Shown(std::size_t Line) const;
    int Rows(std::size_t Line) const;
    int RowHeight() const;
    int ViewRows() const;
    int WrapWidth() const;
    void ForgetLayouts();
    // The top line and row that show the newest line at the bottom.
    void EndPosition(std::size_t &Top, int &Row) const;
    void UpdateScrollBar();
    void ScrollRows(int Delta);
    TPos PosAt(const QPoint &Point) const;
    QString LineText(std::size_t Line) const;

    std::shared_ptr<TLogStore> FStore;
    int FSubscription = 0;
    bool FCatchUpPosted = false;
    std::size_t FKnownLines = 0;
    std::uint64_t FKnownClears = 0;
    std::uint64_t FKnownShifted = 0; // the store's Shifted() the view follows

    std::size_t FTop = 0; // the first line shown
    int FTopRow = 0;      // its first row shown
    bool FFollow = true;
    bool FSettingBar = false;

    TPos FAnchor, FCursor;
    bool FSelecting = false;

    mutable std::unordered_map<std::size_t, std::unique_ptr<TShown>> FLayouts;
    mutable int FLayoutWidth = -1;
};
