// SPDX-License-Identifier: GPL-2.0-or-later
// Number texts, rounding, the command-line splitting and the player's failure
// lines, under a locale whose decimal separator is a comma.
#include "player/failure.h"
#include "player/numbers.h"
#include "player/playerargs.h"

#include <QtTest>

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>

// Runs the conversion, rounding, splitting and line-reading functions over tables of inputs and
// expected results. Qt Test calls initTestCase first, then the test slots, repeating a slot for
// each row that the slot of the same name ending in _data has added, and cleanupTestCase last. The
// German locale set at the start is process-wide state shared by all these tests, so a conversion
// that leans on it goes wrong in a row, and one that changes it and forgets to restore it is
// noticed at the end.
class TestNumbers : public QObject {
    Q_OBJECT

private slots:
    // Runs before the other slots; when a check in it fails, Qt Test does not go on to the test
    // slots, so nothing is tested under the wrong locale.
    void initTestCase() {
        // The conversions must not depend on the user's regional settings.
        QVERIFY2(std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr,
                 "locale de_DE.UTF-8 missing (the test command generates it)");
        // The C++ global locale is set as well as the C one, because streams take their separator
        // from it and not from setlocale.
        std::locale::global(std::locale("de_DE.UTF-8"));
        // Shows that the comma is really in force. Without this and the "1,5" below, a locale
        // lacking the comma would let a locale-dependent conversion pass every row.
        QCOMPARE(std::localeconv()->decimal_point[0], ',');
        char Buf[16];
        std::snprintf(Buf, sizeof Buf, "%.1f", 1.5);
        QCOMPARE(QByteArray(Buf), QByteArray("1,5"));
    }

    void cleanupTestCase() {
        // The process-wide setting is the one we set, untouched by the conversions.
        QCOMPARE(QByteArray(std::setlocale(LC_NUMERIC, nullptr)), QByteArray("de_DE.UTF-8"));
        // A default-constructed std::locale is a copy of the current global one, so this catches a
        // conversion that swapped the C++ locale, which the C query above may miss.
        QCOMPARE(QByteArray(std::locale().name().c_str()), QByteArray("de_DE.UTF-8"));
        QCOMPARE(std::localeconv()->decimal_point[0], ',');
    }

    void argToFloat_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::newRow("plain") << QByteArray("1.5") << true << 1.5;
        QTest::newRow("mplayer float") << QByteArray("50.000000") << true << 50.0;
        QTest::newRow("blanks trimmed") << QByteArray(" \t10.25\r") << true << 10.25;
        // 0.125 is exact in binary, so it lies truly halfway between 0.12 and 0.13 and the even
        // last digit wins. In the next row -0.375 goes to -0.38 for the same reason, while 1.004
        // and 1.006 are no ties and go to the nearer hundredth.
        QTest::newRow("tie to even down") << QByteArray("0.125") << true << 0.12;
        QTest::newRow("negative tie") << QByteArray("-0.375") << true << -0.38;
        QTest::newRow("1.004") << QByteArray("1.004") << true << 1.0;
        QTest::newRow("1.006") << QByteArray("1.006") << true << 1.01;
        QTest::newRow("plus sign") << QByteArray("+2") << true << 2.0;
        QTest::newRow("exponent") << QByteArray("1.5e2") << true << 150.0;
        QTest::newRow("exponent sign") << QByteArray("25E-1") << true << 2.5;
        QTest::newRow("trailing separator") << QByteArray("5.") << true << 5.0;
        QTest::newRow("leading separator") << QByteArray(".5") << true << 0.5;
        // The separator passed in is the dot, so the comma makes the whole text invalid; it is
        // neither read as 1.5, as strtod would under this locale, nor cut short to 1.
        QTest::newRow("comma refused") << QByteArray("1,5") << false << 0.0;
        QTest::newRow("empty") << QByteArray("") << false << 0.0;
        QTest::newRow("blanks only") << QByteArray("   ") << false << 0.0;
        QTest::newRow("letters") << QByteArray("abc") << false << 0.0;
        QTest::newRow("two separators") << QByteArray("1.2.3") << false << 0.0;
        QTest::newRow("thousands") << QByteArray("1,000.5") << false << 0.0;
        // This row and the nan and hex rows hold texts that strtod accepts, so a parser built on
        // it alone would fail them.
        QTest::newRow("inf") << QByteArray("inf") << false << 0.0;
        QTest::newRow("nan") << QByteArray("nan") << false << 0.0;
        QTest::newRow("hex") << QByteArray("0x10") << false << 0.0;
        QTest::newRow("bare exponent") << QByteArray("1e") << false << 0.0;
        QTest::newRow("sign only") << QByteArray("-") << false << 0.0;
        QTest::newRow("inner blank") << QByteArray("1 5") << false << 0.0;
    }

    void argToFloat() {
        QFETCH(QByteArray, text);
        QFETCH(bool, ok);
        QFETCH(double, value);
        // No row expects -777, so a failed call that still writes a result, even 0, shows up in
        // the second comparison.
        double V = -777.0;
        QCOMPARE(ArgToFloat(text.toStdString(), '.', V), ok);
        QCOMPARE(V, ok ? value : -777.0); // a failure leaves the value untouched
    }

    void argToFloatOtherSeparator() {
        double V = 0;
        // The separator comes from the argument alone: with a comma passed, "1,25" is read and the
        // dotted form is refused, the reverse of the rows above.
        QVERIFY(ArgToFloat("1,25", ',', V));
        QCOMPARE(V, 1.25);
        QVERIFY(!ArgToFloat("1.25", ',', V));
    }

    void floatToArg_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("1.5") << 1.5 << QByteArray("+1.50");
        QTest::newRow("-10") << -10.0 << QByteArray("-10.00");
        QTest::newRow("0.05") << 0.05 << QByteArray("+0.05");
        QTest::newRow("zero") << 0.0 << QByteArray("+0.00");
        // The sign follows whether the value is below zero before rounding. Negative zero is not
        // below zero and gets a plus, while -0.001 further down keeps its minus although its
        // digits round to 0.00.
        QTest::newRow("negative zero") << -0.0 << QByteArray("+0.00");
        QTest::newRow("123.456") << 123.456 << QByteArray("+123.46");
        QTest::newRow("tie to even") << 0.125 << QByteArray("+0.12");
        QTest::newRow("tie up to even") << 0.375 << QByteArray("+0.38");
        QTest::newRow("tiny negative") << -0.001 << QByteArray("-0.00");
        QTest::newRow("speed") << 0.5 << QByteArray("+0.50");
        // No thousands separators are expected, though the German locale defines one.
        QTest::newRow("large") << 12345678.9 << QByteArray("+12345678.90");
    }

    void floatToArg() {
        QFETCH(double, value);
        QFETCH(QByteArray, text);
        QCOMPARE(QByteArray::fromStdString(FloatToArg('.', value)), text);
    }

    void roundHalfEven_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("rounded");
        // Halves go to the even neighbour: 0.5 gives 0, and 1.5 and 2.5 both give 2. std::round
        // would give 1, 2 and 3, so these rows tell the two apart.
        QTest::newRow("0.5") << 0.5 << qint64(0);
        QTest::newRow("1.5") << 1.5 << qint64(2);
        QTest::newRow("2.5") << 2.5 << qint64(2);
        QTest::newRow("-0.5") << -0.5 << qint64(0);
        QTest::newRow("-1.5") << -1.5 << qint64(-2);
        QTest::newRow("-2.5") << -2.5 << qint64(-2);
        QTest::newRow("2.4999") << 2.4999 << qint64(2);
        QTest::newRow("-2.6") << -2.6 << qint64(-3);
        // Out of range and NaN saturate instead of overflowing the cast.
        const qint64 Max = std::numeric_limits<qint64>::max();
        const qint64 Min = std::numeric_limits<qint64>::min();
        QTest::newRow("1e300") << 1e300 << Max;
        QTest::newRow("-1e300") << -1e300 << Min;
        QTest::newRow("+inf") << std::numeric_limits<double>::infinity() << Max;
        QTest::newRow("-inf") << -std::numeric_limits<double>::infinity() << Min;
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << qint64(0);
        // 2^63 is one more than the largest qint64. That largest value itself becomes 2^63 when
        // converted to double, so a range check written with "greater than" would let this input
        // through to the cast. In the next row -2^63 is exactly the smallest qint64 and fits.
        QTest::newRow("2^63") << 9223372036854775808.0 << Max;
        QTest::newRow("-2^63") << -9223372036854775808.0 << Min;
    }

    void roundHalfEven() {
        QFETCH(double, value);
        QFETCH(qint64, rounded);
        // The cast gives both sides the same type, which QCOMPARE requires.
        QCOMPARE(qint64(RoundHalfEven(value)), rounded);
    }

    void splitCommandLine_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QList<QByteArray>>("args");
        using L = QList<QByteArray>;
        QTest::newRow("plain") << QByteArray("a -b c") << L{"a", "-b", "c"};
        QTest::newRow("extra blanks") << QByteArray("  a   b  ") << L{"a", "b"};
        QTest::newRow("quoted blank") << QByteArray("\"/x y/z\" -q") << L{"/x y/z", "-q"};
        // Quotes only switch the splitting off and on and are dropped; they do not end an
        // argument. So a"b c"d stays one piece, "ab cd", and the blank after it starts "e".
        QTest::newRow("quote inside") << QByteArray("a\"b c\"d e") << L{"ab cd", "e"};
        // A pair of quotes with nothing between them still counts as an argument; dropping it
        // would shift the ones after it.
        QTest::newRow("empty quotes") << QByteArray("a \"\" b") << L{"a", "", "b"};
        QTest::newRow("tab is no separator") << QByteArray("a\tb c") << L{"a\tb", "c"};
        QTest::newRow("newline kept") << QByteArray("\"a\nb\"") << L{"a\nb"};
        // No shell reads the line, so these characters carry no meaning and only the one blank
        // splits it.
        QTest::newRow("shell chars kept") << QByteArray("$(rm) `x`;|&*") << L{"$(rm)", "`x`;|&*"};
        QTest::newRow("empty") << QByteArray("") << L{};
    }

    void splitCommandLine() {
        QFETCH(QByteArray, line);
        QFETCH(QList<QByteArray>, args);
        QList<QByteArray> Got;
        for (const auto &A : SplitCommandLine(line.toStdString()))
            Got << QByteArray::fromStdString(A);
        QCOMPARE(Got, args);
    }

    void quoteIfSpace() {
        QCOMPARE(QuoteIfSpace("a b"), std::string("\"a b\""));
        // A tab gets no quotes because SplitCommandLine does not split at it, as its tab row
        // shows. The two functions must agree on which characters separate.
        QCOMPARE(QuoteIfSpace("a\tb"), std::string("a\tb"));
        QCOMPARE(QuoteIfSpace("ab"), std::string("ab"));
    }

    // Which of the player's lines tell why a run failed, and which say that
    // the player itself broke down. Only a line's start is looked at.
    void playerLines_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("reason");
        QTest::addColumn<bool>("fault");
        QTest::addColumn<bool>("decoder");
        // Ten megabytes, to show that a line's length does not change the answer. The two rows
        // using it differ in whether the telling word stands before or after this filler.
        const QByteArray Huge(10 * 1024 * 1024, 'a');
        QTest::newRow("file not found")
            << QByteArray("File not found: 'x.avi'") << true << false << false;
        QTest::newRow("blanks around")
            << QByteArray("  \tCannot find demuxer\r") << true << false << false;
        QTest::newRow("upper case")
            << QByteArray("FAILED TO OPEN x.avi.") << true << false << false;
        // Begins with the same words as the "FAILED TO OPEN" row, yet is not a reason, so the
        // match cannot rest on those words alone.
        QTest::newRow("start-up noise")
            << QByteArray("Failed to open LIRC support.") << false << false << false;
        QTest::newRow("a seek it cannot make")
            << QByteArray("Cannot seek in raw AVI streams. (Index required, try with the -idx "
                          "switch.)")
            << false << false << false;
        QTest::newRow("plain line") << QByteArray("Playing x.avi.") << false << false << false;
        QTest::newRow("empty") << QByteArray("   ") << false << false << false;
        // A line that counts as a fault of the player is expected to count as a reason too; the
        // same holds for the decoder rows below.
        QTest::newRow("interrupted")
            << QByteArray(" MPlayer interrupted by signal 6 in module: x") << true << true << false;
        QTest::newRow("crashed") << QByteArray("- MPlayer crashed by bad usage of CPU/FPU/RAM.")
                                 << true << true << false;
        QTest::newRow("frame not decoded")
            << QByteArray("[ffh264] Error while decoding frame!") << true << false << true;
        QTest::newRow("index missing")
            << QByteArray("[mov,mp4,m4a,3gp,3g2,mj2 @ 0x7f]moov atom not found") << true << false
            << true;
        // A bracketed tag in front is not enough for a decoder error: this line is a reason, but
        // the third answer must be no.
        QTest::newRow("decoder warning, not an error")
            << QByteArray("[mpeg4 @ 0x7f]Requested frame threading with a custom get_buffer2() "
                          "implementation which is not marked as thread safe. This is not "
                          "supported anymore, make your callback thread-safe.")
            << true << false << false;
        QTest::newRow("huge line, word at its start")
            << QByteArray("error ") + Huge << true << false << false;
        QTest::newRow("huge line, word far in")
            << Huge + QByteArray(" error while decoding") << false << false << false;
    }
    void playerLines() {
        QFETCH(QByteArray, line);
        QFETCH(bool, reason);
        QFETCH(bool, fault);
        QFETCH(bool, decoder);
        QCOMPARE(IsReasonLine(line.toStdString()), reason);
        QCOMPARE(IsPlayerFaultLine(line.toStdString()), fault);
        QCOMPARE(IsDecoderErrorLine(line.toStdString()), decoder);
    }
};

QTEST_GUILESS_MAIN(TestNumbers)
#include "test_numbers.moc"
