// SPDX-License-Identifier: GPL-2.0-or-later
// The log store: lines, text and count across chunk boundaries, clearing,
// and the coalesced change notification.
#include "logstore.h"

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
