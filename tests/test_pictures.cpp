// SPDX-License-Identifier: GPL-2.0-or-later
// Saved pictures: their names, what is taken from a run's folder, and the
// move that overwrites nothing.
#include "player/pictures.h"

#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

// Checks how a saved picture is named, found and moved. Qt Test runs each private slot on its own,
// and the slots share no state: those that touch the disk build their own temporary folder,
// removed when the slot returns. The naming slot runs once for each row of its data table. The
// others set up files, call one function from the header and compare both its result and what is
// left on disk.
class TestPictures : public QObject {
    Q_OBJECT

    static bool Write(const QString &Path, const QByteArray &Bytes = "png") {
        // F is closed when it goes out of scope, so the bytes are written out before the caller
        // goes on.
        QFile F(Path);
        return F.open(QIODevice::WriteOnly) && F.write(Bytes) == Bytes.size();
    }

private slots:
    void names_data() {
        QTest::addColumn<QByteArray>("addr");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QByteArray>("name");
        // 65.4 seconds are 1 minute and 5 seconds, and the fraction does not show.
        QTest::newRow("file") << QByteArray("/home/me/holiday.mkv") << 65.4
                              << QByteArray("holiday 0-01-05.png");
        // Only the last extension goes, so ".part1" stays; 3725 is 3600 + 2 * 60 + 5.
        QTest::newRow("quoted, blanks, two dots")
            << QByteArray("\"/m/my clip.part1.avi\"") << 3725.0
            << QByteArray("my clip.part1 1-02-05.png");
        // The escapes are decoded to UTF-8 and the query after "?" is dropped.
        QTest::newRow("stream by its title") << QByteArray("http://h/v/%C3%A9t%C3%A9.mp4?x=1")
                                             << 0.0 << QByteArray("\xc3\xa9t\xc3\xa9 0-00-00.png");
        // The tab becomes an underscore, and a negative time counts as 0.
        QTest::newRow("control character")
            << QByteArray("/m/a\tb.avi") << -3.0 << QByteArray("a_b 0-00-00.png");
        // Nothing stands before the dot, so ".avi" is kept whole instead of leaving an empty name.
        QTest::newRow("no name left")
            << QByteArray("/m/.avi") << 1.0 << QByteArray(".avi 0-00-01.png");
    }
    void names() {
        QFETCH(QByteArray, addr);
        QFETCH(double, seconds);
        QFETCH(QByteArray, name);
        QCOMPARE(QByteArray::fromStdString(SavedPictureName(addr.toStdString(), seconds)), name);
    }

    void longNameIsCut() {
        std::string Addr = "/m/";
        // Two bytes a character, 400 in all, so a cut by bytes could fall inside one.
        for (int I = 0; I < 200; ++I)
            Addr += "\xc3\xa9";
        const std::string Name = SavedPictureName(Addr + ".avi", 1);
        QVERIFY(Name.size() < 200);
        // Decoding replaces a broken sequence, so half a character at the cut would make the two
        // sides differ.
        QCOMPARE(QString::fromUtf8(Name.c_str()).toUtf8(), QByteArray(Name.c_str()));
        QVERIFY(QByteArray::fromStdString(Name).endsWith(" 0-00-01.png"));
    }

    // Only the filter's own files, in a folder of this user's alone.
    void takenFromTheFolder() {
        QTemporaryDir Dir;
        const QString Run = Dir.filePath("run");
        QVERIFY(QDir().mkdir(Run));
        // Set outright, since the mode mkdir gives depends on the umask.
        QVERIFY(::chmod(QFile::encodeName(Run).constData(), 0700) == 0);
        QVERIFY(Write(Run + "/shot0001.png"));
        QVERIFY(Write(Run + "/shot0002.png"));
        QVERIFY(Write(Run + "/other.png"));
        QVERIFY(Write(Run + "/shot01.png"));
        QVERIFY(Write(Dir.filePath("outside.png")));
        // The name fits, but the link leads out of the folder.
        QVERIFY(QFile::link(Dir.filePath("outside.png"), Run + "/shot0003.png"));
        QVERIFY(QDir().mkdir(Run + "/shot0004.png"));
        const std::vector<std::string> Found = PicturesIn(Run.toStdString());
        QCOMPARE(Found, (std::vector<std::string>{(Run + "/shot0001.png").toStdString(),
                                                  (Run + "/shot0002.png").toStdString()}));
        // A folder others may enter is nobody's to take from.
        QVERIFY(::chmod(QFile::encodeName(Run).constData(), 0755) == 0);
        // The same pictures are still there; only the mode has changed.
        QVERIFY(PicturesIn(Run.toStdString()).empty());
        QVERIFY(PicturesIn(Dir.filePath("gone").toStdString()).empty());
    }

    void moveOverwritesNothing() {
        QTemporaryDir Dir;
        const QString To = Dir.filePath("Pictures");
        QVERIFY(QDir().mkdir(To));
        QVERIFY(Write(To + "/clip 0-00-04.png", "old"));
        QStringList Placed;
        // The first round finds the plain name taken and gets (2); the second finds that taken too
        // and gets (3).
        for (int I = 0; I < 2; ++I) {
            const QString From = Dir.filePath(QStringLiteral("shot%1.png").arg(I));
            QVERIFY(Write(From, "new"));
            std::string Where, Error;
            QVERIFY2(
                MovePicture(From.toStdString(), To.toStdString(), "clip 0-00-04.png", Where, Error),
                Error.c_str());
            QVERIFY(!QFile::exists(From));
            Placed << QString::fromStdString(Where);
        }
        QCOMPARE(Placed, (QStringList{To + "/clip 0-00-04 (2).png", To + "/clip 0-00-04 (3).png"}));
        QFile Old(To + "/clip 0-00-04.png");
        QVERIFY(Old.open(QIODevice::ReadOnly));
        QCOMPARE(Old.readAll(), QByteArray("old"));
        // Into a folder that is not there: the reason, and the picture stays.
        const QString From = Dir.filePath("shot9.png");
        QVERIFY(Write(From));
        std::string Where, Error;
        QVERIFY(!MovePicture(From.toStdString(), Dir.filePath("gone").toStdString(), "a.png", Where,
                             Error));
        QVERIFY(!Error.empty());
        QVERIFY(QFile::exists(From));
    }
};

// Runs without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestPictures)
#include "test_pictures.moc"
