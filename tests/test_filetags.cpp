// SPDX-License-Identifier: GPL-2.0-or-later
// Tags read with TagLib where the player prints none: an MP3 with ID3v2
// tags made by ffmpeg, and which fields join the player's own clip info.
#include "player/filetags.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using TPairs = std::vector<std::pair<std::string, std::string>>;
Q_DECLARE_METATYPE(TPairs)

class TestFileTags : public QObject {
    Q_OBJECT

private slots:
    void readsAnMp3() {
        QTemporaryDir Dir;
        const QString Mp3 = Dir.filePath("my song.mp3");
        QProcess P;
        P.start("ffmpeg", {"-v",
                           "error",
                           "-y",
                           "-f",
                           "lavfi",
                           "-i",
                           "sine=f=440:d=1",
                           "-c:a",
                           "libmp3lame",
                           "-id3v2_version",
                           "3",
                           "-metadata",
                           QString::fromUtf8("title=Night & Day \xc3\xa9t\xc3\xa9\nID_X=1"),
                           "-metadata",
                           "artist=Some Band",
                           "-metadata",
                           "album=The Album",
                           "-metadata",
                           "track=7/12",
                           Mp3});
        QVERIFY(P.waitForFinished(60000) && P.exitCode() == 0);
        TFileTags Tags;
        QVERIFY(ReadFileTags(Mp3.toStdString(), Tags));
        // The line feed of the tag stays inside the one value.
        QCOMPARE(QString::fromStdString(Tags.Title),
                 QString::fromUtf8("Night & Day \xc3\xa9t\xc3\xa9 ID_X=1"));
        QCOMPARE(Tags.Artist, std::string("Some Band"));
        QCOMPARE(Tags.Album, std::string("The Album"));
        QCOMPARE(Tags.Track, 7u);

        // No file, or a file without tags.
        QVERIFY(!ReadFileTags(Dir.filePath("gone.mp3").toStdString(), Tags));
        QFile Plain(Dir.filePath("plain.txt"));
        QVERIFY(Plain.open(QIODevice::WriteOnly));
        Plain.write("hello");
        Plain.close();
        QVERIFY(!ReadFileTags(Plain.fileName().toStdString(), Tags));

        // A FIFO is left to the player: nothing of it is read, and its
        // missing writer blocks nothing.
        const QByteArray Fifo = QFile::encodeName(Dir.filePath("tags.mp3"));
        QCOMPARE(::mkfifo(Fifo.constData(), 0600), 0);
        QVERIFY(!ReadFileTags(Fifo.toStdString(), Tags));
    }

    // The player's own fields win; the file's others follow them.
    void joinsTheClipInfo_data() {
        QTest::addColumn<QStringList>("player"); // name=value of its clip info, in order
        QTest::addColumn<TPairs>("added");
        QTest::newRow("none printed")
            << QStringList{} << TPairs{{"CLIP_INFO_NAME0", "title"},  {"CLIP_INFO_VALUE0", "T"},
                                       {"CLIP_INFO_NAME1", "artist"}, {"CLIP_INFO_VALUE1", "A"},
                                       {"CLIP_INFO_NAME2", "album"},  {"CLIP_INFO_VALUE2", "B"},
                                       {"CLIP_INFO_NAME3", "track"},  {"CLIP_INFO_VALUE3", "3"}};
        QTest::newRow("the player's title and author win")
            << QStringList{"Title=Own", "Author=Someone", "encoder=x"}
            << TPairs{{"CLIP_INFO_NAME3", "album"},
                      {"CLIP_INFO_VALUE3", "B"},
                      {"CLIP_INFO_NAME4", "track"},
                      {"CLIP_INFO_VALUE4", "3"}};
        QTest::newRow("all printed")
            << QStringList{"title=a", "artist=b", "album=c", "track=1"} << TPairs{};
    }
    void joinsTheClipInfo() {
        QFETCH(QStringList, player);
        QFETCH(TPairs, added);
        TMediaPropList Props;
        for (int I = 0; I < player.size(); ++I) {
            Props.SetValue(PropClipInfoName + std::to_string(I),
                           player[I].section('=', 0, 0).toStdString());
            Props.SetValue(PropClipInfoValue + std::to_string(I),
                           player[I].section('=', 1).toStdString());
        }
        TFileTags Tags;
        Tags.Title = "T";
        Tags.Artist = "A";
        Tags.Album = "B";
        Tags.Track = 3;
        QCOMPARE(ClipInfoFromTags(Props, Tags), added);
        QVERIFY(ClipInfoFromTags(Props, TFileTags()).empty());
    }
};

QTEST_GUILESS_MAIN(TestFileTags)
#include "test_filetags.moc"
