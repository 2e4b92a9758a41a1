// SPDX-License-Identifier: GPL-2.0-or-later
// What an outside name means, for every way a name comes in: its kind, what
// goes to the player, and the words of a refusal.
#include "player/failure.h"
#include "player/outsidename.h"
#include "player/playerargs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

// Passes names to ReadOutsideName as if they came from the command line, a drop, the bus or a
// file-open request, and compares the kind, the text for the player or the words of the refusal.
// Accepted files and addresses are then quoted and split again, to show that they survive the
// player's command line whole. The rows write DIR for a temporary folder that initTestCase fills
// with oddly named files before the other slots run. The remaining tests cover the list of
// schemes, the check of local names, and how names are shown in captions and failure messages.
Q_DECLARE_METATYPE(TNameSource)

namespace {
// The kinds, and a refusal, as one column.
enum TExpect { Local, Network, PlayerArgs, Refused };
} // namespace
// The macro specialises a Qt template, so it must stand at global scope, after the unnamed
// namespace has closed. It lets the enum serve as a test column.
Q_DECLARE_METATYPE(TExpect)

class TestOutsideName : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;
    // Kept as bytes rather than a QString, since names holding the byte 0xFF are appended to it.
    QByteArray Dir() const { return QFile::encodeName(FDir.path()); }

private slots:
    // Runs before FDir is destroyed. A file that Qt cannot see would stay behind and keep the
    // folder from being removed.
    void cleanupTestCase() {
        // Qt does not see the name that is not UTF-8.
        ::unlink((Dir() + "/\xff.avi").constData());
    }
    // The rows expecting Local need these files on disk, because a missing file is refused.
    void initTestCase() {
        QVERIFY(FDir.isValid());
        for (const char *Name : {"my holiday clip.mkv", "-dash.avi", "a:b.avi", "\xff.avi",
                                 "say \"hi\".avi", "a\"b.avi", "back\\\"slash\\.avi"}) {
            // Bytes as they are: Qt would not keep a name that is not UTF-8.
            const int Fd = ::open((Dir() + '/' + Name).constData(), O_CREAT | O_WRONLY, 0644);
            QVERIFY(Fd >= 0);
            ::close(Fd);
        }
    }

    void names_data() {
        QTest::addColumn<QByteArray>("Text");    // DIR: the test's folder
        QTest::addColumn<TNameSource>("Source"); //
        QTest::addColumn<TExpect>("Expect");     //
        QTest::addColumn<QByteArray>("Medium");  // what goes to the player
        QTest::addColumn<QByteArray>("Words");   // in the refusal
        const auto Cmd = TNameSource::nsCommandLine, Drop = TNameSource::nsDrop,
                   Bus = TNameSource::nsBus, Open = TNameSource::nsFileOpen;
        const QByteArray Clip = "DIR/my holiday clip.mkv";
        // The last argument has two meanings: for a refused name it is a part of the message,
        // otherwise it is the exact text for the player. The column that does not apply stays
        // empty.
        auto Row = [](const char *Tag, const QByteArray &Text, TNameSource Source, TExpect Expect,
                      const QByteArray &MediumOrWords) {
            QTest::newRow(Tag) << Text << Source << Expect
                               << (Expect == Refused ? QByteArray() : MediumOrWords)
                               << (Expect == Refused ? MediumOrWords : QByteArray());
        };
        // Paths.
        Row("relative, blanks", "my holiday clip.mkv", Cmd, Local, Clip);
        // Put behind its folder, the name begins with a slash, so the player cannot take it for an
        // option.
        Row("relative, leading dash", "-dash.avi", Cmd, Local, "DIR/-dash.avi");
        // The part before the colon could pass for a scheme, but here the name must be taken as
        // the file in the folder.
        Row("relative with a colon", "a:b.avi", Cmd, Local, "DIR/a:b.avi");
        Row("absolute", Clip, Cmd, Local, Clip);
        Row("missing, named whole", "gone clip.mkv", Cmd, Refused,
            "\"DIR/gone clip.mkv\": there is no such file");
        Row("file open, missing, named whole", "DIR/my gone clip.mkv", Open, Refused,
            "\"DIR/my gone clip.mkv\": there is no such file");
        // Double quotes are part of the name, and so are backslashes.
        Row("file open, double quote", "DIR/say \"hi\".avi", Open, Local, "DIR/say \"hi\".avi");
        Row("command line, backslash and quote", "back\\\"slash\\.avi", Cmd, Local,
            "DIR/back\\\"slash\\.avi");
        // The same text is refused on the command line for its scheme. From a file-open request it
        // is judged as a path, and fails because it is not a full one.
        Row("file open, address-like name", "udp://@:12345", Open, Refused,
            "\"udp://@:12345\": it does not give the file's full path");
        Row("empty", "", Cmd, Refused, "empty");
        // Text with a leading blank is a piece of the player's command line and is passed on
        // unchanged, blank included. Only the command line may give one; the next row sends the
        // same text by the bus and expects a refusal.
        Row("player fragment", " -dvd-device /dev/sr0 dvd://1", Cmd, PlayerArgs,
            " -dvd-device /dev/sr0 dvd://1");
        Row("player fragment by the bus", " -dvd-device /dev/sr0 dvd://1", Bus, Refused,
            "neither a file address");
        // The same path is accepted from the command line; by the bus a file has to come as a file
        // address.
        Row("bare path by the bus", Clip, Bus, Refused, "neither a file address");
        // File URIs: always a full local path.
        Row("file URI", "file://DIR/my%20holiday%20clip.mkv", Drop, Local, Clip);
        Row("file URI, one slash", "file:DIR/my%20holiday%20clip.mkv", Bus, Local, Clip);
        // The scheme and the host name localhost are recognised whatever their case.
        Row("file URI, localhost", "FILE://LocalHostDIR/my%20holiday%20clip.mkv", Cmd, Local, Clip);
        // %FF decodes to the single byte 0xFF, with no demand that the result be UTF-8, and the
        // query and fragment from the question mark on are dropped.
        Row("file URI, bytes", "file://DIR/%FF.avi?x#y", Drop, Local, "DIR/\xff.avi");
        Row("file URI, other host", "file://elsewhere/DIR/a.avi", Bus, Refused,
            "on another computer");
        Row("file URI, relative", "file:my%20holiday%20clip.mkv", Cmd, Refused, "full path");
        // A decoded NUL would end the name early wherever it is used as a C string, so another
        // file than the one named could be opened.
        Row("file URI, NUL", "file://DIR/a%00b.avi", Bus, Refused, "NUL");
        Row("file URI, bad escape", "file://DIR/a%zz.avi", Drop, Refused, "hexadecimal");
        Row("file URI, cut escape", "file://DIR/a%4", Bus, Refused, "hexadecimal");
        // %22 decodes to a double quote, which gives the name of one of the files made at the
        // start. A quote is accepted in a file's name but not in a network address, as a later row
        // shows.
        Row("file URI, quote", "file://DIR/a%22b.avi", Bus, Local, "DIR/a\"b.avi");
        Row("file URI, missing", "file://DIR/my%20gone%20clip.mkv", Bus, Refused,
            "\"DIR/my gone clip.mkv\": there is no such file");
        // Putting "file:" in front of an address must not open that address. What is left after
        // the prefix does not begin with a slash, so it is no full path, and all eighteen rows,
        // six addresses by three ways in, are refused with the same words.
        for (const char *Wrapped : {"udp://@:12345", "rtsp://cam/live", "ftp://h/x.avi",
                                    "smb://h/s/x.avi", "mms://h/x", "sdp://h/x.sdp"})
            for (const auto &[Source, Way] :
                 {std::pair{Cmd, "command line"}, std::pair{Drop, "drop"}, std::pair{Bus, "bus"}})
                QTest::addRow("file:%s, %s", Wrapped, Way)
                    << "file:" + QByteArray(Wrapped) << Source << Refused << QByteArray()
                    << QByteArray("full path");
        // Network addresses: the listed schemes only.
        Row("http", "http://127.0.0.1:9/a%20b.mp4?x=1", Bus, Network,
            "http://127.0.0.1:9/a%20b.mp4?x=1");
        // The scheme is matched without regard to case, but the address goes to the player as it
        // was written.
        Row("upper-case scheme", "HTTPS://h/v", Drop, Network, "HTTPS://h/v");
        Row("rtsp", "rtsp://cam/live", Cmd, Network, "rtsp://cam/live");
        Row("udp listener", "udp://@:12345", Cmd, Refused, "begin with \"udp:\"");
        Row("rtp listener", "rtp://@:5004", Bus, Refused, "begin with \"rtp:\"");
        Row("sdp", "sdp://h/x", Drop, Refused, "begin with \"sdp:\"");
        Row("unknown scheme", "javascript:alert(1)", Bus, Refused, "begin with \"javascript:\"");
        Row("no server", "http://", Bus, Refused, "incomplete");
        Row("no slashes", "http:h/v", Drop, Refused, "incomplete");
        Row("control character", "http://h/a\nb", Cmd, Refused, "control character");
        Row("double quote", "http://h/a\"b", Bus, Refused, "double quote");
        // Longer than the system passes on: refused before anything starts,
        // in words that show the name shortened.
        const QByteArray Deep = "DIR/" + QByteArray(200, 'd').append('/').repeated(21) + "x.avi";
        // Each of the 21 folder names has 200 bytes, within the 255 that Linux file systems
        // usually allow. Together with their slashes they make 4221 bytes, past the 4096 of a
        // Linux path, so only the total length is at fault.
        Row("path past the system's limit", Deep, Cmd, Refused,
            "the file's path is longer than the system allows");
        Row("file open, path past the limit", Deep, Open, Refused,
            "the file's path is longer than the system allows");
        Row("file URI, path past the limit", "file://" + Deep, Drop, Refused,
            "the file's path is longer than the system allows");
        // 256 letters and ".avi" make a name of 260 bytes, over the usual 255 although the whole
        // path is short.
        const QByteArray LongPart = "DIR/" + QByteArray(256, 'n') + ".avi";
        Row("a name past the system's limit", LongPart, Open, Refused,
            "a name in the file's path is longer than the system allows");
        // 251 and 4 make exactly 255 bytes, so the length check must let the name pass and the
        // refusal must be the ordinary one for a missing file.
        Row("a name at the limit", "DIR/" + QByteArray(251, 'n') + ".avi", Open, Refused,
            "there is no such file");
        const QByteArray Http = "http://h/";
        const int Room = int(MaxMediumBytes()) - Http.size();
        Row("address at the limit", Http + QByteArray(Room, 'a'), Bus, Network,
            Http + QByteArray(Room, 'a'));
        Row("address past the limit", Http + QByteArray(Room + 1, 'a'), Bus, Refused,
            "longer than the system lets a program be given");
        // With its 9 leading bytes this address has 130909, less than the 131072 that Linux
        // usually allows a single argument. It must be refused all the same, so MaxMediumBytes has
        // to lie below that figure.
        Row("address of 130.9 KB on the command line", Http + QByteArray(130900, 'a'), Cmd, Refused,
            "longer than the system lets a program be given");
        Row("address of a megabyte by the bus", Http + QByteArray(1 << 20, 'a'), Bus, Refused,
            "longer than the system lets a program be given");
        // The text before the digits has 28 bytes against the 9 that Room allows for, so the
        // fragment is 19 bytes over the limit. Fragments are held to the same limit as addresses.
        Row("player fragment past the limit",
            " -dvd-device /dev/sr0 dvd://" + QByteArray(Room, '1'), Cmd, Refused,
            "longer than the system lets a program be given");
        // The dots stand in the middle of the long run of the letter m, which shows that the name
        // is cut there and not at its end.
        Row("long missing name, shown shortened", "DIR/" + QByteArray(200, 'm') + " x.avi", Cmd,
            Refused, "m...m");
    }
    void names() {
        QFETCH(QByteArray, Text);
        QFETCH(TNameSource, Source);
        QFETCH(TExpect, Expect);
        QFETCH(QByteArray, Medium);
        QFETCH(QByteArray, Words);
        // The folder's path is known only at run time, so DIR is replaced here, in the input and
        // in both expected texts. QFETCH makes local copies, so the table itself stays as it was.
        Text.replace("DIR", Dir());
        Medium.replace("DIR", Dir());
        Words.replace("DIR", Dir());
        // The folder is passed in as the starting point for relative names, so the result does not
        // depend on where the test was started.
        const TOutsideName N = ReadOutsideName(Text.toStdString(), Source, Dir().toStdString());
        if (Expect == Refused) {
            QVERIFY(!N.Ok());
            // Words is only a part of the message, so the rest of the sentence may be reworded
            // without breaking the row.
            QVERIFY2(N.Problem.find(Words.toStdString()) != std::string::npos, N.Problem.c_str());
            // Words for a person: a sentence, no bare code.
            QVERIFY2(std::isupper(static_cast<unsigned char>(N.Problem[0])), N.Problem.c_str());
            // A message box of a few lines, whatever the name's size.
            QVERIFY2(N.Problem.size() < 600, N.Problem.substr(0, 600).c_str());
            return;
        }
        QVERIFY2(N.Ok(), N.Problem.c_str());
        QCOMPARE(QByteArray::fromStdString(N.Medium), Medium);
        // Translates the test's own enum into the expected TNameKind. Both sides are cast to int
        // so that a failed comparison prints numbers.
        QCOMPARE(int(N.Kind), int(Expect == Local     ? TNameKind::nkLocalFile
                                  : Expect == Network ? TNameKind::nkNetwork
                                                      : TNameKind::nkPlayerArgs));
        // A fragment is meant to fall apart into several arguments, so the check for a single one
        // does not apply to it.
        if (Expect == PlayerArgs)
            return;
        // It reaches the player as exactly one argument after its options.
        const auto Args = SplitCommandLine("player -slave " + QuoteArgument(N.Medium));
        // The three are "player", "-slave" and the medium. Too weak a quoting of blanks, quotes or
        // backslashes would change the count or the last text.
        QCOMPARE(int(Args.size()), 3);
        QCOMPARE(QByteArray::fromStdString(Args[2]), Medium);
        // Confirms with the system itself that the exact bytes given to the player name an
        // existing file.
        if (Expect == Local)
            QCOMPARE(::access(Medium.constData(), F_OK), 0);
    }

    // Without a folder to start from, a relative name is refused rather
    // than looked for in some folder and opened in another.
    void relativeWithoutFolder() {
        // The folder argument is left out here. The message can then only repeat the name as
        // given, since there is no path to complete it with.
        const TOutsideName N = ReadOutsideName("my holiday clip.mkv", TNameSource::nsCommandLine);
        QVERIFY(!N.Ok());
        QVERIFY2(N.Problem.find("\"my holiday clip.mkv\"") != std::string::npos, N.Problem.c_str());
    }

    // The schemes the bus is told are the ones that open, and no scheme that
    // makes the player listen or read a description.
    void schemes() {
        // The file scheme is expected first in the list, so its order matters as well as its
        // content.
        const auto &S = SupportedUriSchemes();
        QCOMPARE(S.front(), std::string("file"));
        // Counting to exactly one catches a scheme listed twice as well as one left out.
        for (const char *Listed : {"http", "https", "rtsp"})
            QVERIFY(std::count(S.begin(), S.end(), Listed) == 1);
        for (const char *Never : {"udp", "rtp", "sdp"})
            QVERIFY(std::count(S.begin(), S.end(), Never) == 0);
        // Tries every advertised scheme, so one added to the list without support in
        // ReadOutsideName fails here. For "file" the same text names a file on the computer
        // "host", which is refused.
        for (const std::string &Scheme : S) {
            const TOutsideName N =
                ReadOutsideName(Scheme + "://host/x", TNameSource::nsBus, std::string());
            if (Scheme == "file")
                QVERIFY(!N.Ok()); // another computer's file
            else
                QVERIFY2(N.Ok() && N.Kind == TNameKind::nkNetwork, Scheme.c_str());
        }
    }

    // The characters a local name may not hold, whatever the way in.
    void mediaNameProblem_data() {
        // Rows for the mediaNameProblem slot at the end of the class; Qt Test pairs the two by
        // name, so their distance does not matter.
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("refused");
        QTest::newRow("plain") << QByteArray("/m/a.avi") << false;
        QTest::newRow("blank") << QByteArray("/m/a b.avi") << false;
        QTest::newRow("quote") << QByteArray("/m/a\"b.avi") << false;
        // Only a dash at the very start of the text is refused, since it would read as an option.
        // Behind a folder, as in the next row, it does no harm.
        QTest::newRow("leading dash") << QByteArray("-vo.avi") << true;
        QTest::newRow("inner dash") << QByteArray("/m/-vo.avi") << false;
        QTest::newRow("newline") << QByteArray("/m/a\nb.avi") << false;
        QTest::newRow("not utf-8") << QByteArray("/m/\xff\xfe.avi") << false;
        // The length of 10 is needed: without it QByteArray would stop at the NUL and the row
        // would test "/m/a", which is accepted.
        QTest::newRow("NUL") << QByteArray("/m/a\0b.avi", 10) << true;
        QTest::newRow("empty") << QByteArray("") << true;
    }
    // How messages and the caption show a name: what would hide or turn
    // around text written out, long names cut in the middle.
    void displayedName_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("max");
        QTest::addColumn<QByteArray>("shown");
        QTest::newRow("plain") << QByteArray("clip one.avi") << 80 << QByteArray("clip one.avi");
        QTest::newRow("accents and emoji")
            << QByteArray("\xc3\xa9t\xc3\xa9 \xf0\x9f\x8e\xac.mp4") << 80
            << QByteArray("\xc3\xa9t\xc3\xa9 \xf0\x9f\x8e\xac.mp4");
        // The bytes e2 80 ae are U+202E, which makes the text after it run from right to left, so
        // "iva.exe" would be displayed as if it ended in "avi". Written out as an escape, it can
        // no longer do that.
        QTest::newRow("right-to-left override")
            << QByteArray("clip\xe2\x80\xaeiva.exe") << 80 << QByteArray("clip\\u202Eiva.exe");
        // The literals are split because a hexadecimal escape in C++ takes in every hex digit that
        // follows; an "a", "b" or "c" right after it would become part of the number.
        QTest::newRow("embeddings and pop") << QByteArray("\xe2\x80\xaa"
                                                          "a\xe2\x80\xab"
                                                          "b\xe2\x80\xac"
                                                          "c\xe2\x80\xad")
                                            << 80 << QByteArray("\\u202Aa\\u202Bb\\u202Cc\\u202D");
        QTest::newRow("isolates") << QByteArray("\xe2\x81\xa6"
                                                "a\xe2\x81\xa7"
                                                "b\xe2\x81\xa8"
                                                "c\xe2\x81\xa9")
                                  << 80 << QByteArray("\\u2066a\\u2067b\\u2068c\\u2069");
        QTest::newRow("direction marks") << QByteArray("a\xe2\x80\x8e"
                                                       "b\xe2\x80\x8f")
                                         << 80 << QByteArray("a\\u200Eb\\u200F");
        QTest::newRow("zero width and byte order mark") << QByteArray("a\xe2\x80\x8b"
                                                                      "b\xef\xbb\xbf")
                                                        << 80 << QByteArray("a\\u200Bb\\uFEFF");
        // ASCII control characters are shown as a backslash, x and two digits. The C1 control in
        // the next row is a two-byte character, and is shown by its code point, U+0085, instead.
        QTest::newRow("line break, tab, delete")
            << QByteArray("a\nb\tc\x7f") << 80 << QByteArray("a\\x0Ab\\x09c\\x7F");
        QTest::newRow("C1 control") << QByteArray("a\xc2\x85"
                                                  "b")
                                    << 80 << QByteArray("a\\u0085b");
        // Bytes that form no valid UTF-8 are written out one by one, so the name stays
        // recognisable instead of being refused.
        QTest::newRow("no UTF-8") << QByteArray("\xff\xfe.avi") << 80
                                  << QByteArray("\\xFF\\xFE.avi");
        // c0 af is an overlong form of the slash, which UTF-8 forbids. It must not be decoded and
        // shown as a slash; the surrogate in the next row is likewise treated as bad bytes.
        QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf"
                                                      "b")
                                        << 80 << QByteArray("a\\xC0\\xAFb");
        QTest::newRow("surrogate")
            << QByteArray("\xed\xa0\x80") << 80 << QByteArray("\\xED\\xA0\\x80");
        QTest::newRow("cut at the end")
            << QByteArray("a\xe2\x80") << 80 << QByteArray("a\\xE2\\x80");
        QTest::newRow("exactly the width") << QByteArray(10, 'a') << 10 << QByteArray(10, 'a');
        // Of the width of 10, the three dots take 3, and the remaining 7 are split into 4
        // characters from the front and 3 from the end.
        QTest::newRow("cut in the middle")
            << QByteArray(50, 'a') + QByteArray(50, 'b') << 10 << QByteArray("aaaa...bbb");
        // The width counts characters and not bytes: the name has 20 characters in 40 bytes, and
        // no two-byte character may be cut in half.
        QTest::newRow("cut between characters")
            << QByteArray("\xc3\xa9").repeated(20) << 10
            << QByteArray("\xc3\xa9").repeated(4) + "..." + QByteArray("\xc3\xa9").repeated(3);
        // An escape counts as one character of the width, though it is six characters long on
        // screen. The seven kept here with the dots give 45 characters for a width of 10, so the
        // width does not bound the length of the result.
        QTest::newRow("cut between escapes")
            << QByteArray("\xe2\x80\xae").repeated(20) << 10
            << QByteArray("\\u202E").repeated(4) + "..." + QByteArray("\\u202E").repeated(3);
    }
    void displayedName() {
        QFETCH(QByteArray, name);
        QFETCH(int, max);
        QFETCH(QByteArray, shown);
        QCOMPARE(QByteArray::fromStdString(DisplayedName(name.toStdString(), std::size_t(max))),
                 shown);
    }

    // The message of a failed run names the medium as the caption does, and
    // keeps to a few lines whatever the name's size.
    void failureMessageNames_data() {
        QTest::addColumn<QByteArray>("addr");
        QTest::addColumn<QByteArray>("named");
        // Named whole, from its folder on; bounded and escaped for the box.
        QTest::newRow("direction override")
            << QByteArray("/m/clip\xe2\x80\xaeiva.avi") << QByteArray("\"/m/clip\\u202Eiva.avi\"");
        // The name holds about 130000 bytes, so only its beginning is expected in the message. The
        // address comes already wrapped in quotes, because it contains blanks.
        QTest::newRow("a huge name with blanks")
            << "\"/m/" + QByteArray("a b ").repeated(32500) + "z.avi\""
            << QByteArray("\"/m/a b a b a b a b a b a b a b a b a b ");
    }
    void failureMessageNames() {
        QFETCH(QByteArray, addr);
        QFETCH(QByteArray, named);
        TRunFailure Failure;
        Failure.Kind = rfNotStarted;
        Failure.MediaAddr = addr.toStdString();
        // Only the kind and the address are filled in, so the message has to work with the other
        // fields at their defaults.
        const std::string Message = DescribeRunFailure(Failure);
        QVERIFY2(Message.find(named.toStdString()) != std::string::npos, Message.c_str());
        // The same bound that refusals are held to in the names test.
        QVERIFY2(Message.size() < 600, Message.c_str());
    }

    void mediaNameProblem() {
        QFETCH(QByteArray, name);
        QFETCH(bool, refused);
        const std::string Problem = MediaNameProblem(name.toStdString());
        // An empty result means that the name is acceptable, so only the presence of a problem is
        // compared, not its wording.
        QCOMPARE(!Problem.empty(), refused);
    }
};

QTEST_GUILESS_MAIN(TestOutsideName)
#include "test_outsidename.moc"
