// SPDX-License-Identifier: GPL-2.0-or-later
// The play queue: order, next and previous, the end of a medium, and media
// that failed.
#include "player/playqueue.h"

#include <QtTest>

namespace {
// A script of steps on a queue of Count media: "n" next, "p" previous, "e" a
// medium ended, "f" a medium failed; each step's result is compared.
struct TStep {
    char Op;
    // Result of the call: true in a row only where the step leaves the queue on another medium.
    bool Moved;
    std::size_t Current; // after the step
};
} // namespace

// Makes the script type known to Qt's meta-type system, through which addColumn and QFETCH store
// and fetch each row's value.
Q_DECLARE_METATYPE(std::vector<TStep>)

class TestPlayQueue : public QObject {
    Q_OBJECT

private slots:
    void steps_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<std::vector<TStep>>("steps");
        QTest::addColumn<QString>("canGo"); // HasPrevious, HasNext at the end: "pn", "p-", ...
        // An ended medium advances by itself, but at index 2 of 3 there is nothing to advance to:
        // the call returns false and the index stays valid instead of running past the end.
        QTest::newRow("plays through and stays on the last")
            << 3 << std::vector<TStep>{{'e', true, 1}, {'e', true, 2}, {'e', false, 2}} << "p-";
        QTest::newRow("next and previous stop at the ends")
            << 3 << std::vector<TStep>{{'p', false, 0}, {'n', true, 1}, {'n', true, 2},
                                       {'n', false, 2}, {'p', true, 1}, {'p', true, 0}}
            << "-n";
        // Once 0 has failed, "p" from 1 finds nothing playable before it and stays. The script
        // ends on 1 again, so canGo is "-n" although index 0 exists.
        QTest::newRow("a failed one is skipped both ways")
            << 3
            << std::vector<TStep>{{'f', true, 1}, {'p', false, 1}, {'n', true, 2}, {'p', true, 1}}
            << "-n";
        // With 1 failed, both directions jump over it: "p" goes from 2 to 0, "n" from 0 to 2.
        QTest::newRow("a failed one in the middle")
            << 3
            << std::vector<TStep>{{'n', true, 1}, {'f', true, 2}, {'p', true, 0}, {'n', true, 2}}
            << "p-";
        // Nothing follows the failed medium, so it stays current. Medium 0 never failed and
        // remains reachable, hence "p-".
        QTest::newRow("the last one fails")
            << 2 << std::vector<TStep>{{'n', true, 1}, {'f', false, 1}} << "p-";
        // As above, but 0 failed first, so there is no way back either.
        QTest::newRow("every one fails")
            << 2 << std::vector<TStep>{{'f', true, 1}, {'f', false, 1}} << "--";
        QTest::newRow("one medium")
            << 1 << std::vector<TStep>{{'n', false, 0}, {'e', false, 0}} << "--";
        QTest::newRow("empty") << 0
                               << std::vector<TStep>{{'n', false, 0},
                                                     {'p', false, 0},
                                                     {'e', false, 0}}
                               << "--";
    }
    void steps() {
        QFETCH(int, count);
        QFETCH(std::vector<TStep>, steps);
        QFETCH(QString, canGo);
        std::vector<std::string> Media;
        for (int I = 0; I < count; ++I)
            Media.push_back("/m/" + std::to_string(I) + ".avi");
        TPlayQueue Q;
        Q.Replace(Media);
        QCOMPARE(Q.Count(), std::size_t(count));
        QCOMPARE(Q.CurrentMedium(), count > 0 ? Media[0] : std::string());
        for (const TStep &S : steps) {
            bool Moved = false;
            switch (S.Op) {
            case 'n':
                Moved = Q.Next();
                break;
            case 'p':
                Moved = Q.Previous();
                break;
            case 'e':
                Moved = Q.Ended(false);
                break;
            case 'f':
                Moved = Q.Ended(true);
                break;
            }
            // Built after the step, so a failure message names the operation and the index it led
            // to.
            const QByteArray What =
                QByteArray(1, S.Op) + " at " + QByteArray::number(qulonglong(Q.Current()));
            QVERIFY2(Moved == S.Moved, What);
            // An empty queue has no medium to index in Media. The Current values in that row are
            // therefore not compared; only the empty name is.
            if (count > 0) {
                QCOMPARE(Q.Current(), S.Current);
                QCOMPARE(Q.CurrentMedium(), Media[S.Current]);
            } else {
                QCOMPARE(Q.CurrentMedium(), std::string());
            }
        }
        QCOMPARE(QString(Q.HasPrevious() ? "p" : "-") + (Q.HasNext() ? "n" : "-"), canGo);
    }

    void replaceForgetsFailures() {
        TPlayQueue Q;
        Q.Replace({"a", "b"});
        // Fails "a", which marks index 0 and moves on to "b". Replace must then undo both: the
        // mark on index 0 and the position.
        QVERIFY(Q.Ended(true));
        QVERIFY(Q.Failed(0));
        Q.Replace({"c", "d"});
        QVERIFY(!Q.Failed(0));
        QCOMPARE(Q.CurrentMedium(), std::string("c"));
        QVERIFY(Q.HasNext());
        Q.Clear();
        QVERIFY(Q.Empty());
        QVERIFY(!Q.HasNext());
    }
};

QTEST_APPLESS_MAIN(TestPlayQueue)
#include "test_playqueue.moc"
