// SPDX-License-Identifier: GPL-2.0-or-later
// The reader's line framing, and its life on a real pipe.
#include "mplayer_lib.h"

#include <QtTest>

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
        QTest::qWait(300);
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
        const std::string Long(3u << 20, 'L');
        std::thread Writer([&] {
            std::string Head;
            for (int I = 0; I < 20000; ++I)
                Head += Short + '\n';
            const std::string All = Head + Long + "\nend\n";
            for (std::size_t Off = 0; Off < All.size();) {
                const ssize_t N = ::write(Fds[1], All.data() + Off, All.size() - Off);
                QVERIFY(N > 0);
                Off += std::size_t(N);
            }
            ::close(Fds[1]);
        });
        QTest::qWait(300); // the reader now waits with 4 MB buffered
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
        QCOMPARE(Sizes.size(), std::size_t(20002));
        QCOMPARE(Sizes[19999], Short.size());
        QCOMPARE(Sizes[20000], Long.size());
        QCOMPARE(Sizes[20001], std::size_t(3));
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
#include "test_processor.moc"
