// SPDX-License-Identifier: GPL-2.0-or-later
// The log store: lines, text and count across chunk boundaries, clearing,
// the coalesced change notification, and its bound.
#include "player/logstore.h"

#include <QTest>

#include <string>
#include <vector>

Q_DECLARE_METATYPE(std::vector<std::string>)

class TestLogStore : public QObject {
    Q_OBJECT

private slots:
    void linesAndText_data();
    void linesAndText();
    void clearStartsAfresh();
    void notifiesOncePerBatch();
    void keepsTheNewest_data();
    void keepsTheNewest();
};

void TestLogStore::linesAndText_data() {
    QTest::addColumn<std::vector<std::string>>("lines");
    const std::string Mb(std::size_t(1) << 20, 'm');
    const std::string Small(1000, 's');
    std::vector<std::string> Many;
    for (int I = 0; I < 3000; ++I) // about 3 MB: several chunks
        Many.push_back(std::to_string(I) + ' ' + Small);
    QTest::newRow("none") << std::vector<std::string>{};
    QTest::newRow("one empty line") << std::vector<std::string>{""};
    QTest::newRow("empty lines") << std::vector<std::string>{"", "", ""};
    QTest::newRow("plain") << std::vector<std::string>{"command line:", "x y", ""};
    QTest::newRow("line of a whole chunk") << std::vector<std::string>{"a", Mb, "b"};
    QTest::newRow("chunk filled exactly")
        << std::vector<std::string>{Mb.substr(0, Mb.size() - 2), "c", "", "d"};
    QTest::newRow("line longer than a chunk") << std::vector<std::string>{Mb + Mb + "e", "f"};
    QTest::newRow("many lines") << Many;
    QTest::newRow("bytes kept as given")
        << std::vector<std::string>{"\xff\xfe", std::string("nul\0in", 6), "cr\r", "<b>x</b>"};
}

void TestLogStore::linesAndText() {
    QFETCH(std::vector<std::string>, lines);
    TLogStore Store;
    std::string Expected;
    for (std::size_t I = 0; I < lines.size(); ++I) {
        Store.AddLine(lines[I]);
        Expected += (I ? "\n" : "") + lines[I];
    }
    QCOMPARE(Store.LineCount(), lines.size());
    QCOMPARE(Store.TextSize(), Expected.size());
    QVERIFY(Store.Text() == Expected);
    for (std::size_t I = 0; I < lines.size(); ++I)
        QVERIFY2(Store.Line(I) == lines[I], qPrintable(QString::number(I)));
    QVERIFY(Store.Line(lines.size()).empty());
    // The pieces make up the text; each but the last ends with its LF.
    std::string Joined;
    Store.ForEachPiece([&](std::string_view Piece) {
        Joined.append(Piece);
        QVERIFY(Joined.size() == Expected.size() || (!Joined.empty() && Joined.back() == '\n'));
    });
    QVERIFY(Joined == Expected);
}

void TestLogStore::clearStartsAfresh() {
    TLogStore Store;
    for (int I = 0; I < 2000; ++I)
        Store.AddLine(std::string(1000, 'z'));
    const auto Clears = Store.Clears();
    Store.Clear();
    QCOMPARE(Store.LineCount(), std::size_t(0));
    QCOMPARE(Store.TextSize(), std::size_t(0));
    QVERIFY(Store.Text().empty());
    QVERIFY(Store.Line(0).empty());
    QCOMPARE(Store.Clears(), Clears + 1);
    // No leading break after a clear.
    Store.AddLine("next");
    Store.AddLine("");
    QVERIFY(Store.Text() == "next\n");
    QVERIFY(Store.Line(0) == "next");
}

void TestLogStore::notifiesOncePerBatch() {
    TLogStore Store;
    int A = 0, B = 0;
    const int IdA = Store.Subscribe([&] { ++A; });
    const int IdB = Store.Subscribe([&] { ++B; });
    for (int I = 0; I < 1000; ++I)
        Store.AddLine("line");
    QCOMPARE(A, 1);
    QCOMPARE(B, 1);
    // Rearmed, a subscriber hears of the next change (a clear too), once.
    Store.Rearm(IdA);
    Store.Clear();
    Store.AddLine("again");
    QCOMPARE(A, 2);
    QCOMPARE(B, 1);
    // Gone, it hears nothing; one that unsubscribes from its own event is safe.
    Store.Unsubscribe(IdA);
    int C = 0;
    int IdC = 0;
    IdC = Store.Subscribe([&] {
        ++C;
        Store.Unsubscribe(IdC);
    });
    Store.Rearm(IdA);
    Store.Rearm(IdB);
    Store.AddLine("more");
    Store.Rearm(IdC);
    Store.AddLine("and more");
    QCOMPARE(A, 2);
    QCOMPARE(B, 2);
    QCOMPARE(C, 1);
}

QTEST_GUILESS_MAIN(TestLogStore)
#include "test_logstore.moc"

void TestLogStore::keepsTheNewest_data() {
    QTest::addColumn<int>("maxMb");
    QTest::addColumn<int>("lineBytes");
    QTest::addColumn<int>("lines");
    QTest::newRow("short lines") << 3 << 100 << 100000;    // about 10 MB
    QTest::newRow("lines of 300 kB") << 2 << 300000 << 40; // about 12 MB
    QTest::newRow("within the bound") << 3 << 100 << 1000;
}

// Past its bound the store keeps whole newest lines, in order, and its first
// line says how much went; a clear forgets that too.
void TestLogStore::keepsTheNewest() {
    QFETCH(int, maxMb);
    QFETCH(int, lineBytes);
    QFETCH(int, lines);
    TLogStore S;
    const std::size_t Max = std::size_t(maxMb) << 20;
    S.SetMaxBytes(Max);
    const auto Text = [lineBytes](int I) {
        const std::string N = std::to_string(I) + ' ';
        return N + std::string(std::size_t(lineBytes) - N.size(), 'x');
    };
    for (int I = 0; I < lines; ++I)
        S.AddLine(Text(I));
    const std::size_t Kept = std::size_t(lines) - S.DroppedLines();
    const bool Dropped = S.DroppedLines() > 0;
    QCOMPARE(Dropped, std::size_t(lines) * std::size_t(lineBytes + 1) > Max);
    QCOMPARE(S.LineCount(), Kept + (Dropped ? 1 : 0));
    // Chunks of about a megabyte go whole: what is kept is at most the
    // bound (and the note), and less than a chunk below it.
    QVERIFY(S.TextSize() <= Max + 200);
    if (Dropped)
        QVERIFY(S.TextSize() + (std::size_t(1) << 20) >= Max);
    const std::size_t First = Dropped ? 1 : 0;
    for (std::size_t I = 0; I < Kept; I += std::max<std::size_t>(1, Kept / 50))
        QCOMPARE(S.Line(First + I), std::string_view(Text(int(S.DroppedLines() + I))));
    QCOMPARE(S.Line(S.LineCount() - 1), std::string_view(Text(lines - 1)));
    const std::string All = S.Text();
    QCOMPARE(All.size(), S.TextSize());
    if (Dropped) {
        const std::string Note(S.Line(0));
        QVERIFY2(Note.find(std::to_string(S.DroppedLines()) + " older lines") != std::string::npos,
                 Note.c_str());
        QVERIFY(Note.find(std::to_string(maxMb) + " MB") != std::string::npos);
        QCOMPARE(All.substr(0, Note.size() + 1), Note + "\n");
        QCOMPARE(S.DroppedBytes() + S.TextSize() - Note.size() - 1,
                 std::size_t(lines) * std::size_t(lineBytes + 1) - 1);
        QCOMPARE(S.Shifted(), S.DroppedLines() - 1);
    }
    S.Clear();
    QCOMPARE(S.LineCount(), std::size_t(0));
    QCOMPARE(S.DroppedLines(), std::uint64_t(0));
    S.AddLine("fresh");
    QCOMPARE(S.Text(), std::string("fresh"));
}
