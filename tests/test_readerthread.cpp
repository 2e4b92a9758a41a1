// SPDX-License-Identifier: GPL-2.0-or-later
// The reader's line framing, and its life on a real pipe.
#include "platform/tickcount.h"
#include "player/readerthread.h"

#include <QtTest>

#include <cstring>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {
QList<QByteArray> TakeAll(TProcessor &P) {
    QList<QByteArray> R;
    std::string Line;
    while (P.ReadLine(Line))
        R << QByteArray::fromStdString(Line);
    return R;
}
} // namespace

class TestProcessor : public QObject {
    Q_OBJECT

private slots:
    void framing_data() {
        QTest::addColumn<QList<QByteArray>>("reads");
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<QByteArray>("held");
        using L = QList<QByteArray>;
        QTest::newRow("split across reads") << L{"ANS_TIME_PO", "SITION=1.4\nID_"}
                                            << L{"ANS_TIME_POSITION=1.4"} << QByteArray("ID_");
        QTest::newRow("several in one read") << L{"a\nb\nc\n"} << L{"a", "b", "c"} << QByteArray();
        QTest::newRow("CR LF keeps CR") << L{"a\r\n"} << L{"a\r"} << QByteArray();
        QTest::newRow("empty line") << L{"\n\n"} << L{"", ""} << QByteArray();
        QTest::newRow("tail without LF") << L{"a\nrest"} << L{"a"} << QByteArray("rest");
        QTest::newRow("NUL dropped, rest kept")
            << L{QByteArray("ab\0cd\nef", 8)} << L{"abcd"} << QByteArray("ef");
        QTest::newRow("binary bytes kept")
            << L{"\xff\x01\x7f\n"} << L{"\xff\x01\x7f"} << QByteArray();
        const qsizetype Max = qsizetype(TProcessor::MaxLineBytes);
        const QByteArray Mark(TProcessor::LineCutMark);
        const QByteArray Full(Max, 'a');
        QTest::newRow("line at the limit kept whole")
            << L{Full.left(Max - 1), "a\nnext\n"} << L{Full, "next"} << QByteArray();
        QTest::newRow("line over the limit cut with a mark")
            << L{Full, "bbb", "ccc\nnext\n"} << L{Full + Mark, "next"} << QByteArray();
        QTest::newRow("unfinished line cut")
            << L{"x\n" + Full + "b", "more"} << L{"x"} << Full + Mark;
        QTest::newRow("cut ends at the line feed")
            << L{Full + QByteArray("b\0c\n", 4) + QByteArray(Max + 5, 'd') + "\ne\n"}
            << L{Full + Mark, QByteArray(Max, 'd') + Mark, "e"} << QByteArray();
    }

    void framing() {
        QFETCH(QList<QByteArray>, reads);
        QFETCH(QList<QByteArray>, lines);
        QFETCH(QByteArray, held);
        TProcessor P(-1);
        QList<QByteArray> Got;
        for (const auto &R : reads) {
            P.Append(R.constData(), std::size_t(R.size()));
            Got << TakeAll(P);
        }
        QCOMPARE(Got, lines);
        QCOMPARE(P.BufferedBytes(), std::size_t(held.size()));
        std::string Untouched = "keep";
        QVERIFY(!P.ReadLine(Untouched));
        QCOMPARE(Untouched, std::string("keep")); // no line: the out value stays
    }

    // The main thread is told once when complete lines wait, and again only
    // after it has taken everything; answers to the position query alone do
    // not wake it.
    void noticeOfLines_data() {
        QTest::addColumn<QList<QByteArray>>("reads");
        QTest::addColumn<QList<int>>("notices"); // counted after each read
        using L = QList<QByteArray>;
        using N = QList<int>;
        QTest::newRow("one line") << L{"VO: [x11] 1x1 => 1x1\n"} << N{1};
        QTest::newRow("a burst, one notice") << L{"a\n", "b\nc\n", "d\n"} << N{1, 1, 1};
        QTest::newRow("split line: at its LF") << L{"VO: [x", "v] 1x1", "\n"} << N{0, 0, 1};
        QTest::newRow("position answers wait")
            << L{"ANS_TIME_POSITION=1.0\n", "ANS_TIME_POSITION=2.0\n"} << N{0, 0};
        QTest::newRow("answer split inside its prefix")
            << L{"ANS_TIME", "_POSITION=1.0\n"} << N{0, 0};
        QTest::newRow("other line after answers")
            << L{"ANS_TIME_POSITION=1.0\n", "ANS_volume=5.0\n"} << N{0, 1};
        QTest::newRow("answer and other line in one read")
            << L{"ANS_TIME_POSITION=1.0\nID_LENGTH=3\n"} << N{1};
        QTest::newRow("shorter than the prefix") << L{"ANS_TIME\n"} << N{1};
        QTest::newRow("prefix after a NUL") << L{QByteArray("ANS_TIME\0_POSITION=1\n", 21)} << N{0};
        QTest::newRow("tail only") << L{"no end yet"} << N{0};
    }

    void noticeOfLines() {
        QFETCH(QList<QByteArray>, reads);
        QFETCH(QList<int>, notices);
        TProcessor P(-1);
        int Count = 0;
        P.SetOnLines([&] { ++Count; }, "ANS_TIME_POSITION=");
        QList<int> Got;
        for (const auto &R : reads) {
            P.Append(R.constData(), std::size_t(R.size()));
            Got << Count;
        }
        QCOMPARE(Got, notices);
        // Taken to the end, the next line is news again; taken only in part,
        // it is not: the taker goes on by itself.
        const int Before = Count;
        std::string Line;
        const bool Any = P.ReadLine(Line);
        P.Append("x\n", 2);
        QCOMPARE(Count, Before + (Any && Before > 0 ? 0 : 1));
        TakeAll(P);
        P.Append("y\n", 2);
        QCOMPARE(Count, Before + (Any && Before > 0 ? 1 : 2));
    }

    void quietLineAcrossCompaction() {
        // The buffer's front is cut away while an answer is half read.
        TProcessor P(-1);
        int Count = 0;
        P.SetOnLines([&] { ++Count; }, "ANS_TIME_POSITION=");
        const QByteArray Block = QByteArray(99, 'n') + '\n';
        QByteArray Many;
        for (int I = 0; I < 1000; ++I)
            Many += Block;
        P.Append(Many.constData(), std::size_t(Many.size()));
        P.Append("ANS_TIME_POS", 12);
        QCOMPARE(Count, 1);
        std::string Line;
        for (int I = 0; I < 1000; ++I)
            QVERIFY(P.ReadLine(Line)); // compacts once 64 KB are taken
        QVERIFY(!P.ReadLine(Line));    // all taken: the next line is news
        P.Append("ITION=1.0\n", 10);
        QCOMPARE(Count, 1); // but an answer alone does not wake
        QVERIFY(P.ReadLine(Line));
        QCOMPARE(Line, std::string("ANS_TIME_POSITION=1.0"));
        P.Append("ID_X=1\n", 7);
        QCOMPARE(Count, 2);
        // While somebody waits for an answer (a seek's), the answer wakes.
        while (P.ReadLine(Line)) {
        }
        P.SetWakeOnQuiet(true);
        P.Append("ANS_TIME_POSITION=2.0\n", 22);
        QCOMPARE(Count, 3);
        while (P.ReadLine(Line)) {
        }
        P.SetWakeOnQuiet(false);
        P.Append("ANS_TIME_POSITION=3.0\n", 22);
        QCOMPARE(Count, 3);
    }

    // Each answer carries the moment it arrived whole, however long it then
    // waits to be taken; other lines carry none. Lines split across reads
    // and more stamped answers than the reader keeps line up as well.
    void arrivalOfAnswers() {
        TProcessor P(-1);
        P.SetOnLines([] {}, "ANS_TIME_POSITION=");
        std::uint32_t Clock = 100;
        platform::SetTickCountSource([&] { return Clock; });
        const auto Feed = [&](std::uint32_t At, const char *Text) {
            Clock = At;
            P.Append(Text, std::strlen(Text));
        };
        using TLines = QList<QPair<QString, std::uint32_t>>;
        const auto Take = [&] {
            TLines Got;
            std::string Line;
            std::uint32_t Arrived = 1;
            while (P.ReadLine(Line, &Arrived))
                Got.append({QString::fromStdString(Line), Arrived});
            return Got;
        };
        Feed(100, "ID_A=1\nANS_TIME_POSITION=1.0\n");
        Feed(200, "ANS_TIME_POS");
        Feed(300, "ITION=2.0\nID_B=2\n");
        Feed(400, "ANS_TIME_POSITION=3.0\n");
        QCOMPARE(Take(), (TLines{{"ID_A=1", 0},
                                 {"ANS_TIME_POSITION=1.0", 100},
                                 {"ANS_TIME_POSITION=2.0", 300},
                                 {"ID_B=2", 0},
                                 {"ANS_TIME_POSITION=3.0", 400}}));
        // Of a burst beyond what it keeps, the latest answers keep theirs;
        // the others are taken as arriving when they are handled.
        for (std::uint32_t I = 0; I < 40; ++I)
            Feed(1000 + I, "ANS_TIME_POSITION=9.0\n");
        Feed(2000, "ID_C=3\n");
        platform::SetTickCountSource({});
        const TLines Burst = Take();
        QCOMPARE(Burst.size(), 41);
        int Stamped = 0;
        for (int I = 0; I < 40; ++I) {
            QVERIFY(Burst[I].second == 0 || Burst[I].second == 1000u + std::uint32_t(I));
            Stamped += Burst[I].second != 0;
        }
        QVERIFY(Stamped >= 10);
        QCOMPARE(Burst[39].second, 1039u);
        QCOMPARE(Burst.last(), (QPair<QString, std::uint32_t>{"ID_C=3", 0}));
    }

    void manyLinesAndHugeLine() {
        // Many lines out of one big buffer, then a long line arriving in pieces.
        TProcessor P(-1);
        std::string Big;
        for (int I = 0; I < 200000; ++I)
            Big += "ID_LINE=" + std::to_string(I) + "\n";
        P.Append(Big.data(), Big.size());
        std::string Line;
        int N = 0;
        while (P.ReadLine(Line)) {
            QCOMPARE(Line, "ID_LINE=" + std::to_string(N));
            ++N;
        }
        QCOMPARE(N, 200000);
        const std::string Chunk(1024, 'a');
        for (int I = 0; I < 1024; ++I) {
            P.Append(Chunk.data(), Chunk.size());
            QVERIFY(!P.ReadLine(Line));
        }
        P.Append("\n", 1);
        QVERIFY(P.ReadLine(Line));
        QCOMPARE(Line.size(), std::size_t(1024 * 1024));
        QCOMPARE(P.BufferedBytes(), std::size_t(0));
    }

    void readsPipeUntilEnd() {
        int Fds[2];
        QVERIFY(::pipe2(Fds, O_CLOEXEC) == 0);
        TProcessor P(Fds[0]);
        P.Resume();
        const char Text[] = "one\ntwo\nthr";
        QVERIFY(::write(Fds[1], Text, sizeof Text - 1) == sizeof Text - 1);
        QTRY_COMPARE(P.BufferedBytes(), std::size_t(sizeof Text - 1));
        ::close(Fds[1]);
        QTRY_VERIFY(P.Finished());
        QCOMPARE(TakeAll(P), (QList<QByteArray>{"one", "two"}));
    }

    void floodWaitsForTheMainThread() {
        // A child that prints faster than lines are taken waits in its write:
        // the buffer stays bounded, and nothing is lost.
        int Fds[2];
        QVERIFY(::pipe2(Fds, O_CLOEXEC) == 0);
        TProcessor P(Fds[0]);
        P.Resume();
        const int Lines = 400000; // about 12 MB
        std::thread Writer([&] {
            std::string Chunk;
            for (int I = 0; I < Lines; ++I) {
                Chunk += "ID_FLOOD_LINE=" + std::to_string(1000000 + I) + "\n";
                if (Chunk.size() > 60000) {
                    QVERIFY(::write(Fds[1], Chunk.data(), Chunk.size()) == ssize_t(Chunk.size()));
                    Chunk.clear();
                }
            }
            QVERIFY(::write(Fds[1], Chunk.data(), Chunk.size()) == ssize_t(Chunk.size()));
            ::close(Fds[1]);
        });
        // The reader stops once it holds its limit, while lines wait.
        QTRY_VERIFY(P.BufferedBytes() >= (4u << 20));
        const std::size_t Held = P.BufferedBytes();
        QVERIFY2(Held <= (4u << 20) + 1024, qPrintable(QString::number(Held)));
        std::string Line;
        int N = 0;
        while (!P.Finished() || P.BufferedBytes() > 0) {
            if (P.ReadLine(Line)) {
                QCOMPARE(Line, "ID_FLOOD_LINE=" + std::to_string(1000000 + N));
                ++N;
            }
        }
        Writer.join();
        QCOMPARE(N, Lines);
    }

    void waitingReaderGoesOnForALongUnfinishedLine() {
        // The reader waits with lines ready and a long unfinished line
        // behind them. Once the ready lines are taken it must read on, even
        // though the unfinished line alone still fills much of the buffer.
        int Fds[2];
        QVERIFY(::pipe2(Fds, O_CLOEXEC) == 0);
        TProcessor P(Fds[0]);
        P.Resume();
        const std::string Short(99, 's');
        const std::string Long(900u << 10, 'L'); // below the limit of a line
        constexpr int ShortLines = 35000;
        std::thread Writer([&] {
            std::string Head;
            for (int I = 0; I < ShortLines; ++I)
                Head += Short + '\n';
            const std::string All = Head + Long + "\nend\n";
            for (std::size_t Off = 0; Off < All.size();) {
                const ssize_t N = ::write(Fds[1], All.data() + Off, All.size() - Off);
                QVERIFY(N > 0);
                Off += std::size_t(N);
            }
            ::close(Fds[1]);
        });
        QTRY_VERIFY(P.BufferedBytes() >= (4u << 20)); // the reader now waits
        std::vector<std::size_t> Sizes;
        std::string Line;
        QDeadlineTimer Deadline(20000);
        while ((!P.Finished() || P.BufferedBytes() > 0) && !Deadline.hasExpired()) {
            if (P.ReadLine(Line))
                Sizes.push_back(Line.size());
            else
                QThread::usleep(200);
        }
        const bool Stuck = Deadline.hasExpired();
        if (Stuck)
            P.Terminate(); // takes the rest of the pipe, so the writer can end
        Writer.join();
        QVERIFY2(!Stuck, "the reader never went on");
        QCOMPARE(Sizes.size(), std::size_t(ShortLines + 2));
        QCOMPARE(Sizes[ShortLines - 1], Short.size());
        QCOMPARE(Sizes[ShortLines], Long.size());
        QCOMPARE(Sizes[ShortLines + 1], std::size_t(3));
    }

    void terminateEndsReaderWhileWriterStaysOpen() {
        // Someone else keeps the write end open: Terminate still ends the
        // reader, after it took what the pipe held, and the read end closes.
        int Fds[2];
        QVERIFY(::pipe2(Fds, O_CLOEXEC) == 0);
        auto P = std::make_unique<TProcessor>(Fds[0]);
        P->Resume();
        QVERIFY(::write(Fds[1], "last\n", 5) == 5);
        P->Terminate();
        QTRY_VERIFY(P->Finished());
        QCOMPARE(TakeAll(*P), QList<QByteArray>{"last"});
        QCOMPARE(::fcntl(Fds[0], F_GETFD), -1); // the reader closed its end
        P.reset();
        ::close(Fds[1]);
    }
};

QTEST_GUILESS_MAIN(TestProcessor)
#include "test_readerthread.moc"
