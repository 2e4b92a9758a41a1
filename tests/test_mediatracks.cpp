// SPDX-License-Identifier: GPL-2.0-or-later
// Tracks and chapters from the player's identify lines and answers.
#include "player/mediatracks.h"

#include <QtTest>

namespace {

// What the parser made of some lines, as one text per list.
QString Tracks(const std::vector<TMediaTrack> &List) {
    // Joins the labels with |, marking subtitles that came from a file, since their ids may equal
    // those of embedded ones. An empty list gives an empty text.
    QStringList R;
    for (const TMediaTrack &T : List)
        R << QString::fromStdString(TMediaTracks::Label(T)) +
                 (T.Source == TSubtitleSource::ssFile ? " (file)" : "");
    return R.join(QLatin1Char('|'));
}

QString Chapters(const std::vector<TMediaChapter> &List) {
    QStringList R;
    // Chained arg calls fill the lowest place number left, so a label that itself contained %2
    // would be filled in by the start time.
    for (const TMediaChapter &C : List)
        R << QStringLiteral("%1 %2-%3")
                 .arg(QString::fromStdString(TMediaTracks::Label(C)))
                 .arg(C.Start)
                 .arg(C.End);
    return R.join(QLatin1Char('|'));
}

// The lines Debian's MPlayer prints for an mkv with two audio tracks, two
// subtitles and three chapters.
const char *const RealLines[] = {"ID_CHAPTER_ID=0",
                                 "ID_CHAPTER_0_START=0",
                                 "ID_CHAPTER_0_END=3000",
                                 "ID_CHAPTER_0_NAME=Alpha Part",
                                 "ID_CHAPTER_ID=1",
                                 "ID_CHAPTER_1_START=3000",
                                 "ID_CHAPTER_1_END=6000",
                                 "ID_CHAPTER_1_NAME=Beta Part",
                                 "ID_CHAPTER_ID=2",
                                 "ID_CHAPTER_2_START=6000",
                                 "ID_CHAPTER_2_END=9000",
                                 "ID_CHAPTER_2_NAME=Gamma Part",
                                 "ID_VIDEO_ID=0",
                                 "[lavf] stream 0: video (mpeg4), -vid 0",
                                 "ID_AUDIO_ID=0",
                                 "ID_AID_0_LANG=eng",
                                 "ID_AID_0_NAME=English",
                                 "[lavf] stream 1: audio (mp2), -aid 0, -alang eng, English",
                                 "ID_AUDIO_ID=1",
                                 "ID_AID_1_LANG=deu",
                                 "ID_AID_1_NAME=Deutsch",
                                 "ID_SUBTITLE_ID=0",
                                 "ID_SID_0_LANG=eng",
                                 "ID_SUBTITLE_ID=1",
                                 "ID_SID_1_LANG=fra",
                                 "ID_SID_1_NAME=Francais",
                                 "Clip info:",
                                 " title: Tracks test",
                                 "ID_CLIP_INFO_NAME0=title",
                                 "ID_CLIP_INFO_VALUE0=Tracks test",
                                 "ID_CLIP_INFO_N=1",
                                 "ID_LENGTH=9.01",
                                 "ID_CHAPTERS=3",
                                 "Starting playback..."};

} // namespace

// Feeds lines to a fresh TMediaTracks in each test, in the order a player would print them, and
// compares the resulting lists as text. Order matters: a track must be announced by its id line
// before a language or name can attach to it.
class TestMediaTracks : public QObject {
    Q_OBJECT

private slots:
    void realMedium() {
        TMediaTracks T;
        for (const char *L : RealLines)
            T.ParseLine(L);
        // The [lavf] lines between the identify lines describe the same streams again and must not
        // add tracks.
        QCOMPARE(Tracks(T.Audio()), QStringLiteral("0: eng, English|1: deu, Deutsch"));
        QCOMPARE(Tracks(T.Subtitles()), QStringLiteral("0: eng|1: fra, Francais"));
        // Labels count from one, so chapter id 0 shows as 1, and the times in the lines are
        // thousandths of a second: 3000 becomes 3.
        QCOMPARE(Chapters(T.Chapters()),
                 QStringLiteral("1: Alpha Part 0-3|2: Beta Part 3-6|3: Gamma Part 6-9"));
        // Announcing tracks and chapters selects none of them; the current choices stay at -1
        // until an ANS_ line reports one.
        QCOMPARE(T.CurrentAudio(), -1);
        QCOMPARE(T.CurrentSubtitle(), -1);
        QCOMPARE(T.CurrentChapter(), -1);
        T.Clear();
        QVERIFY(T.Audio().empty() && T.Subtitles().empty() && T.Chapters().empty());
    }

    // Lines after the real ones above: what the lists and the current
    // choices become, and whether the line counted as a change.
    void later_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("changed"); // by the last line
        QTest::addColumn<QString>("audio");
        QTest::addColumn<QString>("subtitles");
        QTest::addColumn<QString>("current"); // audio id, subtitle index, chapter id
        // The lists as the real lines leave them; a row that adds a track appends its label to one
        // of these.
        const QString A = "0: eng, English|1: deu, Deutsch";
        const QString S = "0: eng|1: fra, Francais";
        // The -1 for sub_file comes after sub_demux chose subtitle 1 and must not undo it: each
        // answer speaks for its own kind of subtitle.
        QTest::newRow("answers") << QStringList{"ANS_switch_audio=1", "ANS_sub_demux=1",
                                                "ANS_sub_file=-1", "ANS_chapter=2"}
                                 << true << A << S << "1 1 2";
        // An answer equal to the current choice is understood but does not count as a change.
        QTest::newRow("same answer again")
            << QStringList{"ANS_switch_audio=1", "ANS_switch_audio=1"} << false << A << S
            << "1 -1 -1";
        QTest::newRow("subtitles off")
            << QStringList{"ANS_sub_demux=0", "ANS_sub_demux=-1"} << true << A << S << "-1 -1 -1";
        // The embedded subtitles hold indices 0 and 1, so the file lands at 2. Its own id is 0,
        // the same as the first embedded one, which is why the current subtitle is an index and
        // not an id. The label keeps what follows the last slash.
        QTest::newRow("a loaded file comes last, by its file name")
            << QStringList{"ID_FILE_SUB_ID=0", "ID_FILE_SUB_FILENAME=/tmp/x y/b.srt",
                           "ANS_sub_demux=-1", "ANS_sub_file=0"}
            << true << A << S + "|0: b.srt (file)"
            << "-1 2 -1";
        QTest::newRow("an answer that is no number")
            << QStringList{"ANS_switch_audio=x"} << false << A << S << "-1 -1 -1";
        // The lists stay open after playback has started, so a late track is still added.
        QTest::newRow("a track announced later (a stream)")
            << QStringList{"ID_AUDIO_ID=2", "ID_AID_2_LANG=fin"} << true << A + "|2: fin" << S
            << "-1 -1 -1";
        QTest::newRow("a name given twice: the first stays")
            << QStringList{"ID_AID_1_NAME=Forged"} << false << A << S << "-1 -1 -1";
        // A name does not create a track: id 7 was not announced, so the line is dropped.
        QTest::newRow("a name of a track never announced")
            << QStringList{"ID_AID_7_NAME=Forged"} << false << A << S << "-1 -1 -1";
        // After the heading, ids 5 and 9 are ignored as text. One name and value pair has passed
        // when the count of 1 arrives, which ends the block, so id 3 is taken as a real track. The
        // real lines held such a block already, so the pair count must start afresh.
        QTest::newRow("lines inside clip info are the clip's text")
            << QStringList{"Clip info:",
                           " comment: x",
                           "ID_AUDIO_ID=5",
                           "ID_AID_5_NAME=Forged",
                           "ID_CLIP_INFO_NAME0=comment",
                           "ID_CLIP_INFO_VALUE0=x",
                           "ID_SUBTITLE_ID=9",
                           "ID_CLIP_INFO_N=1",
                           "ID_AUDIO_ID=3"}
            << true << A + "|3" << S << "-1 -1 -1";
        // The count of 0 leaves the block open, so the audio id after it is still swallowed and
        // the last line reports no change.
        QTest::newRow("a count that does not match does not end clip info")
            << QStringList{"Clip info:", "ID_CLIP_INFO_N=0", "ID_CLIP_INFO_NAME0=a",
                           "ID_AUDIO_ID=5"}
            << false << A << S << "-1 -1 -1";
        // Only the last line's result is compared, so it is the unchanged lists that show the
        // first three were refused too. 1e3 is read neither as 1 nor as 1000.
        QTest::newRow("ids out of range")
            << QStringList{"ID_AUDIO_ID=-1", "ID_AUDIO_ID=8191", "ID_AUDIO_ID=99999999",
                           "ID_SUBTITLE_ID=1e3"}
            << false << A << S << "-1 -1 -1";
        QTest::newRow("control characters show as blanks")
            << QStringList{"ID_AUDIO_ID=4", "ID_AID_4_NAME=a\tb"} << true << A + "|4: a b" << S
            << "-1 -1 -1";
    }
    void later() {
        QFETCH(QStringList, lines);
        QFETCH(bool, changed);
        QFETCH(QString, audio);
        QFETCH(QString, subtitles);
        QFETCH(QString, current);
        TMediaTracks T;
        for (const char *L : RealLines)
            T.ParseLine(L);
        // Overwritten on each pass, so it ends as the result of the last line.
        bool Last = false;
        for (const QString &L : lines)
            Last = T.ParseLine(L.toStdString());
        QCOMPARE(Last, changed);
        QCOMPARE(Tracks(T.Audio()), audio);
        QCOMPARE(Tracks(T.Subtitles()), subtitles);
        QCOMPARE(QStringLiteral("%1 %2 %3")
                     .arg(T.CurrentAudio())
                     .arg(T.CurrentSubtitle())
                     .arg(T.CurrentChapter()),
                 current);
    }

    void bounds() {
        TMediaTracks T;
        // The counts 500 and 5000 must not fall below MaxTracks and MaxChapters, or the lists
        // would never fill and the size checks would fail. Entries beyond the limit are dropped.
        for (int I = 0; I < 500; ++I)
            T.ParseLine("ID_AUDIO_ID=" + std::to_string(I));
        QCOMPARE(T.Audio().size(), TMediaTracks::MaxTracks);
        for (int I = 0; I < 5000; ++I)
            T.ParseLine("ID_CHAPTER_ID=" + std::to_string(I));
        QCOMPARE(T.Chapters().size(), TMediaTracks::MaxChapters);
        // A long name is cut, and not inside a UTF-8 sequence.
        std::string Long;
        // Each pass adds one two-byte character, 600 bytes in all, which has to exceed
        // MaxTextBytes for the cut to happen.
        for (int I = 0; I < 300; ++I)
            Long += "\xc3\xa9";
        T.ParseLine("ID_AID_0_NAME=" + Long);
        const std::string &Name = T.Audio().front().Name;
        QVERIFY(Name.size() <= TMediaTracks::MaxTextBytes);
        // With two-byte characters a clean cut loses at most one byte: none if the limit is even,
        // one if it is odd. A shorter name would mean that too much was cut.
        QVERIFY(Name.size() >= TMediaTracks::MaxTextBytes - 1);
        // Half a character would decode to the replacement character and encode back to other
        // bytes, so the round trip fails if the cut was wrong.
        QVERIFY(QString::fromUtf8(Name.c_str()).toUtf8() == QByteArray(Name.c_str()));
    }

    // Covers the four combinations of language and name: the colon appears when there is at least
    // one, the comma when there are both.
    void labels_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        QTest::newRow("both") << 1 << "deu"
                              << "Deutsch"
                              << "1: deu, Deutsch";
        QTest::newRow("language only") << 0 << "eng"
                                       << ""
                                       << "0: eng";
        QTest::newRow("name only") << 3 << ""
                                   << "Commentary"
                                   << "3: Commentary";
        QTest::newRow("neither") << 2 << ""
                                 << ""
                                 << "2";
    }
    void labels() {
        QFETCH(int, id);
        QFETCH(QString, lang);
        QFETCH(QString, name);
        QFETCH(QString, label);
        TMediaTrack T;
        T.Id = id;
        T.Lang = lang.toStdString();
        T.Name = name.toStdString();
        QCOMPARE(QString::fromStdString(TMediaTracks::Label(T)), label);
    }

    void chapterWithoutName() {
        TMediaChapter C;
        C.Id = 4;
        C.Start = 3725.5;
        // Without a name the start time takes its place: 3725.5 seconds are 1 hour, 2 minutes and
        // 5.5 seconds, and the fraction is dropped. Id 4 shows as 5.
        QCOMPARE(QString::fromStdString(TMediaTracks::Label(C)), QStringLiteral("5: 1:02:05"));
    }
};

// No application object is created; the tests are plain calls that need no event loop.
QTEST_APPLESS_MAIN(TestMediaTracks)
#include "test_mediatracks.moc"
