// SPDX-License-Identifier: GPL-2.0-or-later
// The media property list: identify lines, video-output lines, notifications.
#include "player/mediaprops.h"

#include <QtTest>

namespace {
// Ties a property list to a log of the indices its callback reports. The callback captures this,
// so a copied or moved recorder would go on logging into the old object; each test builds its own
// in place.
struct TRecorder {
    QList<int> Notified; // outlives List, whose destructor still notifies
    TMediaPropList List;
    TRecorder() {
        // A failed QCOMPARE returns from the lambda alone, so a wrong sender is reported and its
        // index stays out of Notified.
        List.SetOnChange([this](void *Sender, int Index) {
            QCOMPARE(Sender, static_cast<void *>(&List));
            Notified << Index;
        });
    }
    // Gives the whole list as NAME=value texts in index order, so a single comparison covers
    // names, values, order and count.
    QStringList Entries() const {
        QStringList R;
        for (int I = 0; I < List.Count(); ++I)
            R << QString::fromStdString(List.Names(I) + "=" + List.Values(I));
        return R;
    }
};
} // namespace

// QtTest runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. Every row starts with an empty list, so rows can be added or reordered
// freely.
class TestMediaProps : public QObject {
    Q_OBJECT

private slots:
    void parseLine_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QStringList>("entries");
        // The ID_ prefix is cut off before storing: ID_VIDEO_ID is kept as VIDEO_ID, though the
        // name itself ends in ID.
        QTest::newRow("identify") << QByteArray("ID_VIDEO_ID=0") << true
                                  << QStringList{"VIDEO_ID=0"};
        QTest::newRow("blanks and CR")
            << QByteArray("  ID_LENGTH=4.00\r") << true << QStringList{"LENGTH=4.00"};
        // The name ends at the first =, and later ones belong to the value: NAME gets a=b.
        QTest::newRow("second = in value")
            << QByteArray("ID_NAME=a=b") << true << QStringList{"NAME=a=b"};
        QTest::newRow("lower case id_") << QByteArray("id_LENGTH=4") << false << QStringList{};
        QTest::newRow("no name") << QByteArray("ID_=5") << false << QStringList{};
        QTest::newRow("no =") << QByteArray("ID_LENGTH") << false << QStringList{};
        QTest::newRow("empty value") << QByteArray("ID_LENGTH=") << false << QStringList{};
        QTest::newRow("blank value") << QByteArray("ID_LENGTH=   ") << false << QStringList{};
        QTest::newRow("too short") << QByteArray("ID_A=") << false << QStringList{};
        // A name that would be stored with a blank in front, or empty, could
        // never be found again: each repetition would add an entry.
        QTest::newRow("blank after prefix") << QByteArray("ID_ X=1") << true << QStringList{"X=1"};
        QTest::newRow("blank name") << QByteArray("ID_ =x") << false << QStringList{};
        QTest::newRow("video out")
            << QByteArray("VO: [x11] 640x360 => 640x360 Planar YV12 ") << true
            << QStringList{"VIDEONATIVE_WIDTH=640", "VIDEONATIVE_HEIGHT=360"};
        // The size stored is the one after the arrow, 1024x576 here; the 720x576 in front of it
        // leaves no entry.
        QTest::newRow("size after arrow")
            << QByteArray("VO: [xv] 720x576 => 1024x576 Planar ") << true
            << QStringList{"VIDEONATIVE_WIDTH=1024", "VIDEONATIVE_HEIGHT=576"};
        // The digits are stored as a number written anew, not copied: 0640 becomes 640.
        QTest::newRow("leading zeros")
            << QByteArray("VO: [x] 1x1 => 0640x0480 x") << true
            << QStringList{"VIDEONATIVE_WIDTH=640", "VIDEONATIVE_HEIGHT=480"};
        // 16 and 4095 are the outermost values taken; the next two rows step just outside, with 15
        // and 4096.
        QTest::newRow("limits taken")
            << QByteArray("VO: [x] 1x1 => 16x4095 x") << true
            << QStringList{"VIDEONATIVE_WIDTH=16", "VIDEONATIVE_HEIGHT=4095"};
        QTest::newRow("width 15") << QByteArray("VO: [x] 1x1 => 15x100 x") << false
                                  << QStringList{};
        // The width of 100 is in range, yet it is not stored either: both numbers have to pass
        // before the first is written, or half a size would stay in the list.
        QTest::newRow("height 4096")
            << QByteArray("VO: [x] 1x1 => 100x4096 x") << false << QStringList{};
        // Something must follow the height. In the rows that are taken, a blank comes after its
        // last digit.
        QTest::newRow("size ends line")
            << QByteArray("VO: [x11] 640x360 => 640x360") << false << QStringList{};
        // Unlike an identify line, which may have blanks in front, a video-output line must begin
        // at the first character.
        QTest::newRow("leading blank")
            << QByteArray(" VO: [x11] 640x360 => 640x360 P") << false << QStringList{};
        QTest::newRow("no arrow") << QByteArray("VO: [x11] 640x360 P") << false << QStringList{};
        QTest::newRow("no x") << QByteArray("VO: [x11] 1 => 640X360 P") << false << QStringList{};
        QTest::newRow("noise") << QByteArray("Starting playback...") << false << QStringList{};
    }

    void parseLine() {
        QFETCH(QByteArray, line);
        QFETCH(bool, taken);
        QFETCH(QStringList, entries);
        TRecorder R;
        QCOMPARE(R.List.ParseLine(line.toStdString()), taken);
        QCOMPARE(R.Entries(), entries);
        QList<int> Expected;
        for (int I = 0; I < entries.size(); ++I)
            Expected << I;
        QCOMPARE(R.Notified, Expected);
    }

    void updatesKeepIndexAndNotifyOnlyChanges() {
        TRecorder R;
        R.List.ParseLine("ID_VIDEO_ID=0");
        R.List.ParseLine("ID_LENGTH=4.00");
        R.List.ParseLine("ID_LENGTH=4.00"); // the same again: nothing
        R.List.ParseLine("ID_VIDEO_ID=1");  // changed: same index
        // The extra parentheses keep the commas inside the braces from being read by the macro as
        // argument separators.
        QCOMPARE(R.Entries(), (QStringList{"VIDEO_ID=1", "LENGTH=4.00"}));
        QCOMPARE(R.Notified, (QList<int>{0, 1, 0}));
        // The height's notification comes after the width is stored.
        int WidthSeen = -1;
        // Reads the width at the moment the height is told. Were the height told first, ValueOf
        // would give an empty string and std::stoi would throw. Index is tested first because
        // Clear notifies with -1, which names no entry.
        R.List.SetOnChange([&](void *, int Index) {
            if (Index >= 0 && R.List.Names(Index) == "VIDEONATIVE_HEIGHT")
                WidthSeen = std::stoi(R.List.ValueOf("VIDEONATIVE_WIDTH"));
        });
        R.List.ParseLine("VO: [x11] 640x360 => 640x360 Planar YV12 ");
        QCOMPARE(WidthSeen, 640);
    }

    // Each new native size is told once, through its height, the width
    // stored first: also a size whose width alone changes.
    void nativeSizeTold_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("told"); // "WxH" at each height notification
        // Builds a video-output line in which only the size after the arrow varies.
        const auto Out = [](const char *Size) {
            return QStringLiteral("VO: [xv] 720x576 => %1 Planar ").arg(QLatin1String(Size));
        };
        QTest::newRow("one size") << QStringList{Out("720x576")} << QStringList{"720x576"};
        // The height stays 576, and storing an equal value is normally silent. The second line
        // must still tell the height, or a listener waiting for it would miss the change from 768
        // to 1024.
        QTest::newRow("width alone changes")
            << QStringList{Out("768x576"), Out("1024x576")} << QStringList{"768x576", "1024x576"};
        QTest::newRow("height alone changes")
            << QStringList{Out("720x576"), Out("720x480")} << QStringList{"720x576", "720x480"};
        QTest::newRow("same size again")
            << QStringList{Out("720x576"), Out("720x576")} << QStringList{"720x576"};
        // A size counts as new against the one stored last, not against all sizes seen, so 768x576
        // is told a second time.
        QTest::newRow("back to the first")
            << QStringList{Out("768x576"), Out("1024x576"), Out("768x576")}
            << QStringList{"768x576", "1024x576", "768x576"};
        // These are stored as VIDEO_WIDTH and VIDEO_HEIGHT, without NATIVE, so they do not pass
        // for a native size.
        QTest::newRow("identify lines alone")
            << QStringList{"ID_VIDEO_WIDTH=720", "ID_VIDEO_HEIGHT=576", "ID_VIDEO_ASPECT=1.7778"}
            << QStringList{};
    }

    void nativeSizeTold() {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, told);
        TRecorder R;
        QStringList Sizes;
        R.List.SetOnChange([&](void *, int Index) {
            if (Index >= 0 && R.List.Names(Index) == "VIDEONATIVE_HEIGHT")
                Sizes << QString::fromStdString(R.List.ValueOf("VIDEONATIVE_WIDTH") + "x" +
                                                R.List.Values(Index));
        });
        // Each line must be taken, the repeated size included: the result says that the line was
        // understood, not that it changed anything.
        for (const QString &Line : lines)
            QVERIFY(R.List.ParseLine(Line.toStdString()));
        QCOMPARE(Sizes, told);
    }

    // The size the video-output line will give, from the identify lines;
    // each expected size is what the player's output line said for such a
    // video (and Aspect setting).
    void expectedNativeSize_data() {
        // A forced value of 0.0 leaves the choice to the medium's own aspect, and an aspect of
        // 0.0000 there keeps the size as it is.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<double>("forced");
        QTest::addColumn<QSize>("expected"); // empty: no size
        const auto Id = [](const char *W, const char *H, const char *A) {
            QStringList L{QStringLiteral("ID_VIDEO_WIDTH=%1").arg(QLatin1String(W)),
                          QStringLiteral("ID_VIDEO_HEIGHT=%1").arg(QLatin1String(H))};
            if (A != nullptr)
                L << QStringLiteral("ID_VIDEO_ASPECT=%1").arg(QLatin1String(A));
            return L;
        };
        QTest::newRow("square pixels") << Id("854", "480", "0.0000") << 0.0 << QSize(854, 480);
        QTest::newRow("1080p") << Id("1920", "1080", "0.0000") << 0.0 << QSize(1920, 1080);
        // 576 * 1.7778 is about 1024, more than 720, so the width grows and the height stays.
        QTest::newRow("medium's 16:9, wider")
            << Id("720", "576", "1.7778") << 0.0 << QSize(1024, 576);
        // 480 * 1.3333 is about 640, less than 720. The width is not reduced; the height grows
        // instead, to 720 / 1.3333, about 540.
        QTest::newRow("medium's 4:3, taller")
            << Id("720", "480", "1.3333") << 0.0 << QSize(720, 540);
        // 480 * 16 / 9 is 853.33, and the expected width is the even number above it, 854.
        QTest::newRow("forced 16:9") << Id("720", "480", "0.0000") << 16.0 / 9.0 << QSize(854, 480);
        QTest::newRow("forced 16:9, already wide")
            << Id("854", "480", "0.0000") << 16.0 / 9.0 << QSize(854, 480);
        // 852 / (4 / 3) is 639, and here the even number below is expected, 638. Widths and
        // heights therefore cannot share a plain rounding up to even.
        QTest::newRow("forced 4:3, rounded down")
            << Id("852", "480", "0.0000") << 4.0 / 3.0 << QSize(852, 638);
        QTest::newRow("forced 4:3, odd width")
            << Id("854", "480", "0.0000") << 4.0 / 3.0 << QSize(854, 640);
        QTest::newRow("forced 2.35:1") << Id("1440", "1080", "0.0000") << 2.35 << QSize(2538, 1080);
        // The medium's 1.3333 would give a width of 768; the forced aspect wins with 576 * 16 / 9
        // = 1024.
        QTest::newRow("forced over the medium's")
            << Id("720", "576", "1.3333") << 16.0 / 9.0 << QSize(1024, 576);
        // A missing aspect line is not the same as 0.0000: until it has arrived, no size is given.
        QTest::newRow("no aspect line yet") << Id("640", "360", nullptr) << 0.0 << QSize();
        QTest::newRow("aspect line alone")
            << QStringList{"ID_VIDEO_ASPECT=1.7778"} << 0.0 << QSize();
        // A number too small to be an aspect counts as none, so the size stays 640x360, whereas
        // text that is no number, in the next row, gives no size at all.
        QTest::newRow("aspect of no meaning")
            << Id("640", "360", "0.0050") << 0.0 << QSize(640, 360);
        QTest::newRow("aspect not a number") << Id("640", "360", "wide") << 0.0 << QSize();
        // Number parsers such as strtod accept nan, and comparisons like < and > with it are
        // false, so a check that merely rejects values too low or too high would let it through.
        QTest::newRow("aspect nan") << Id("640", "360", "nan") << 0.0 << QSize();
        QTest::newRow("aspect huge") << Id("640", "360", "1e30") << 0.0 << QSize();
        QTest::newRow("width huge") << Id("100000", "360", "0.0000") << 0.0 << QSize();
        QTest::newRow("width negative") << Id("-640", "360", "0.0000") << 0.0 << QSize();
        QTest::newRow("height 15") << Id("640", "15", "0.0000") << 0.0 << QSize();
        // The whole value has to be a number; a parser that stops at the first other character
        // would read 640.
        QTest::newRow("width with a unit") << Id("640px", "360", "0.0000") << 0.0 << QSize();
        // Both sizes fit, but the result does not: 2000 * 2.35 is 4700. In the next row the height
        // becomes 4000 / 0.5 = 8000.
        QTest::newRow("aspect makes it too wide")
            << Id("4000", "2000", "0.0000") << 2.35 << QSize();
        QTest::newRow("aspect makes it too tall") << Id("4000", "100", "0.0000") << 0.5 << QSize();
    }
    void expectedNativeSize() {
        QFETCH(QStringList, lines);
        QFETCH(double, forced);
        QFETCH(QSize, expected);
        TMediaPropList L;
        for (const QString &Line : lines)
            QVERIFY(L.ParseLine(Line.toStdString()));
        // -7 can be neither a result nor the -1 of an empty QSize, so finding it again proves that
        // a refusal leaves both outputs untouched.
        int W = -7, H = -7;
        QCOMPARE(L.ExpectedNativeSize(forced, W, H), !expected.isEmpty());
        QCOMPARE(QSize(W, H), expected.isEmpty() ? QSize(-7, -7) : expected);
        // Nothing is stored or told by working it out.
        QCOMPARE(L.IndexOf("VIDEONATIVE_HEIGHT"), -1);
    }

    void lookups() {
        TMediaPropList L;
        L.SetValue("LENGTH", "120");
        QCOMPARE(L.IndexOf("  LENGTH \t"), 0);
        QCOMPARE(L.IndexOf(""), -1);
        QCOMPARE(L.IndexOf("   "), -1);
        QCOMPARE(L.IndexOf("length"), -1);
        QCOMPARE(L.ValueOf("NONE"), std::string());
        // Access by index throws outside 0 to Count() - 1, while a lookup by name answers a miss
        // with -1 or an empty string.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, L.Names(1));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, L.Values(-1));
        // A stored name is kept as given, untrimmed, and is then not found by it.
        L.SetValue(" PAD", "x");
        QCOMPARE(L.Count(), 2);
        QCOMPARE(L.Names(1), std::string(" PAD"));
        // The name asked for is trimmed to PAD, which does not equal the stored name with its
        // blank.
        QCOMPARE(L.IndexOf(" PAD"), -1);
    }

    void clearNotifiesOnceWhenNotEmpty() {
        TRecorder R;
        R.List.Clear();
        QVERIFY(R.Notified.isEmpty());
        R.List.SetValue("A", "1");
        R.List.SetValue("B", "2");
        R.List.SetValue("C", "3");
        // The three SetValue calls were logged as 0, 1 and 2; dropping them leaves just what Clear
        // tells.
        R.Notified.clear();
        int CountAtNotice = -1;
        R.List.SetOnChange([&](void *, int Index) {
            R.Notified << Index;
            CountAtNotice = R.List.Count();
        });
        R.List.Clear();
        // One notice of -1 stands for the whole list, and it comes when the entries are already
        // gone, so a callback can no longer read them.
        QCOMPARE(R.Notified, QList<int>{-1});
        QCOMPARE(CountAtNotice, 0);
    }
};

// Runs with a QCoreApplication and no GUI. The moc file is included below because the Q_OBJECT
// class is declared in this source file.
QTEST_GUILESS_MAIN(TestMediaProps)
#include "test_mediaprops.moc"
