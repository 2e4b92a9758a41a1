// SPDX-License-Identifier: GPL-2.0-or-later
// Hostile file names on every way a medium opens (a drop, File open, the
// command line): each one reaches the player as exactly one argument equal to
// the file's path, or is refused with a message, and none adds a player
// option or reaches a shell.
#include "mainwindow/mainfrm.h"

#include "platform/sysdirs.h"
#include "tests/testutil.h"
#include "tests/testutil/fakewindow.h"
#include "ui/errorreport.h"
#include "windows/logfrm.h"
#include "windows/propfrm.h"

#include <QDirIterator>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTableView>
#include <QtTest>

#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum TWay { wDrop, wFileOpen, wCommandLine };

enum TOutcome {
    // The player gets the fixed options and then the file's path.
    Passed,
    // One report naming the problem; no player starts.
    Refused,
    // The way cannot send this name.
    NotSent
};

const int LongPathLength = 4000;

// False when the window does not take the drag.
bool Drop(TfrmMain &F, const QByteArray &Path) {
    // As a file manager sends it: every byte that is not plain is
    // percent-encoded, the raw bytes of the name included.
    QMimeData Data;
    Data.setData(QStringLiteral("text/uri-list"), "file://" + Path.toPercentEncoding("/") + "\r\n");
    QDragEnterEvent Enter(QPoint(10, 10), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&F, &Enter);
    if (!Enter.isAccepted())
        return false;
    QDropEvent Event(QPointF(10, 10), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&F, &Event);
    // The drop is handled once its handler has returned.
    QCoreApplication::processEvents();
    return true;
}

// Runs File open and picks Path in the dialog as a click in its list would:
// the file's row becomes the selection. A name that the list does not show
// is typed into the name field. Returns what the dialog offered.
QStringList FileOpen(TfrmMain &F, const QByteArray &Path) {
    const QString Name = QFile::decodeName(Path);
    QStringList Offered;
    int Ticks = 0;
    QTimer Poll;
    QObject::connect(&Poll, &QTimer::timeout, [&] {
        auto *Dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (Dialog == nullptr)
            return;
        // Again on every tick: a folder that is still loading may reset the
        // name field.
        Dialog->selectFile(Name);
        ++Ticks;
        auto *Model = Dialog->findChild<QFileSystemModel *>();
        auto *List = Dialog->findChild<QListView *>(QStringLiteral("listView"));
        const QModelIndex Row = Model != nullptr ? Model->index(Name) : QModelIndex();
        auto *Edit = Dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (Row.isValid() && List != nullptr && List->selectionModel() != nullptr)
            List->selectionModel()->select(Row, QItemSelectionModel::ClearAndSelect |
                                                    QItemSelectionModel::Rows);
        else if (Edit != nullptr && Edit->text() != Name)
            Edit->setText(Name);
        // Give a folder that still loads some time to show the file.
        if (Dialog->selectedFiles() != QStringList{Name} && Ticks < 100)
            return;
        Poll.stop();
        Offered = Dialog->selectedFiles();
        static_cast<QDialog *>(Dialog)->accept();
        if (Dialog->isVisible()) // the dialog would not take it: give up
            Dialog->reject();
    });
    Poll.start(20);
    F.DoFileOpen(nullptr);
    Poll.stop();
    return Offered;
}

// Arguments one after the other, each in brackets, so that a split or a
// merge shows.
template <typename List> QByteArray Shown(const List &Args) {
    QByteArray R;
    for (const QByteArray &A : Args)
        R += '[' + A + ']';
    return R;
}

bool CreateFile(const QByteArray &Path) {
    const int Fd = ::open(Path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (Fd < 0)
        return false;
    ::close(Fd);
    return true;
}

// Files named PWNED under Folder (Deep: in its subfolders too).
QStringList Pwned(const QString &Folder, bool Deep) {
    QStringList Found;
    QDirIterator It(Folder, {QStringLiteral("PWNED")}, QDir::AllEntries | QDir::Hidden,
                    Deep ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (It.hasNext())
        Found << It.next();
    return Found;
}

// Every message box that shows, as its text and text format; each is closed.
struct TBoxCatcher {
    QList<QPair<QString, Qt::TextFormat>> Boxes;
    QTimer Poll;
    TBoxCatcher() {
        QObject::connect(&Poll, &QTimer::timeout, [this] {
            for (QWidget *W : QApplication::topLevelWidgets())
                if (auto *Box = qobject_cast<QMessageBox *>(W); Box && Box->isVisible()) {
                    Boxes.append({Box->text(), Box->textFormat()});
                    Box->done(QMessageBox::Ok);
                }
        });
        Poll.start(20);
    }
};

} // namespace

Q_DECLARE_METATYPE(TWay)
Q_DECLARE_METATYPE(TOutcome)

class TestHostileNames : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(FFolder.isValid());
        QVERIFY(FNoFonts.isValid());
        // No font option: the fixed options are the same on every machine.
        platform::SetWindowsDirectory(FNoFonts.path().toStdString());
        const QByteArray Folder = QFile::encodeName(FFolder.path());

        // A path of exactly 4000 bytes below the folder, each component
        // shorter than the 255 bytes a file name may have.
        QByteArray Long = Folder;
        for (char C = 'a'; LongPathLength - Long.size() > 250; ++C) {
            Long += '/' + QByteArray(200, C);
            QVERIFY2(::mkdir(Long.constData(), 0755) == 0, Long.constData());
        }
        Long += '/' + QByteArray(LongPathLength - Long.size() - 1 - 4, 'z') + ".avi";
        QCOMPARE(Long.size(), LongPathLength);
        FLongName = Long.mid(Folder.size() + 1);
    }
    void init() {
        Reported.clear();
        ui::SetExceptionHandler(
            [this](const std::string &M) { Reported << QString::fromStdString(M); });
    }
    void cleanup() { ui::SetExceptionHandler(nullptr); }
    void cleanupTestCase() {
        platform::SetWindowsDirectory(std::string());
        // Qt does not see names that are not UTF-8, so it would not remove
        // them with the folder.
        for (const QByteArray &Path : FCreated)
            ::unlink(Path.constData());
    }

    void Names_data() {
        QTest::addColumn<QByteArray>("Name"); // relative to the folder
        QTest::addColumn<bool>("Create");
        QTest::addColumn<TWay>("Way");
        QTest::addColumn<TOutcome>("Outcome");
        QTest::addColumn<QString>("Problem"); // what a refusal must say

        struct TName {
            const char *Tag;
            QByteArray Name;
            TOutcome Drop, Open, CommandLine;
            const char *Problem;
            bool Create;
        };
        const TName Names[] = {
            {"double quote", "say \"hi\".avi", Passed, Passed, Passed, "", true},
            {"backslash before a quote", "a\\\\\" b\\\\.avi", Passed, Passed, Passed, "", true},
            // The command line makes a relative name absolute when the file
            // exists, so its dash is no longer in front.
            {"dash and option", "-vo null.avi", Passed, Passed, Passed, "", true},
            {"dash", "-x.avi", Passed, Passed, Passed, "", true},
            // A relative name that is no file is refused, named whole.
            {"dash, no such file", "-ao null", NotSent, NotSent, Refused,
             "/-ao null\": there is no such file", false},
            {"newline", "new\nline.avi", Passed, Passed, Passed, "", true},
            {"tab", "tab\there.avi", Passed, Passed, Passed, "", true},
            {"command substitution", "$(touch PWNED).avi", Passed, Passed, Passed, "", true},
            {"backquotes", "`touch PWNED`.avi", Passed, Passed, Passed, "", true},
            {"semicolon", "a;touch PWNED;.avi", Passed, Passed, Passed, "", true},
            {"pipe", "a|touch PWNED|.avi", Passed, Passed, Passed, "", true},
            {"ampersand", "a&touch PWNED&.avi", Passed, Passed, Passed, "", true},
            {"asterisk", "*.avi", Passed, Passed, Passed, "", true},
            // A drop carries the bytes themselves; the file dialog only knows
            // the name with replacement characters and refuses it.
            {"not UTF-8", "\xff\xfe.avi", Passed, Refused, Passed, "not UTF-8", true},
            {"4000-byte path", FLongName, Passed, Passed, Passed, "", true},
        };
        const std::pair<TWay, const char *> Ways[] = {
            {wDrop, "drop"}, {wFileOpen, "file open"}, {wCommandLine, "command line"}};
        for (const TName &N : Names)
            for (const auto &[Way, WayTag] : Ways) {
                const TOutcome Outcome = Way == wDrop       ? N.Drop
                                         : Way == wFileOpen ? N.Open
                                                            : N.CommandLine;
                if (Outcome != NotSent)
                    QTest::addRow("%s, %s", N.Tag, WayTag)
                        << N.Name << N.Create << Way << Outcome << QString::fromLatin1(N.Problem);
            }
    }
    void Names() {
        QFETCH(QByteArray, Name);
        QFETCH(bool, Create);
        QFETCH(TWay, Way);
        QFETCH(TOutcome, Outcome);
        QFETCH(QString, Problem);
        const QByteArray Path = QFile::encodeName(FFolder.path()) + '/' + Name;
        if (Create && !FCreated.contains(Path)) {
            QVERIFY2(CreateFile(Path), Name.constData());
            FCreated << Path;
        }

        std::unique_ptr<TFakeWindow> W;
        QStringList Offered;
        TBoxCatcher Catcher; // boxes of the file dialog itself
        switch (Way) {
        case wDrop:
            W = std::make_unique<TFakeWindow>();
            QVERIFY(Drop(*W->F, Path));
            break;
        case wFileOpen:
            W = std::make_unique<TFakeWindow>();
            Offered = FileOpen(*W->F, Path);
            QVERIFY2(!Offered.isEmpty(), "the file dialog did not close with a file");
            break;
        case wCommandLine: {
            // A relative name, run from the folder.
            const QString Old = QDir::currentPath();
            QVERIFY(QDir::setCurrent(FFolder.path()));
            W = std::make_unique<TFakeWindow>(QString(), Name.toStdString());
            QDir::setCurrent(Old);
            break;
        }
        }
        TFakeWindow &T = *W;
        // A started player has written its arguments: by then a shell would
        // have run what the name holds.
        if (Outcome == Refused)
            QTest::qWait(100);
        else
            QVERIFY(T.Dir.WaitArgv());

        // No shell ran the name: nothing made a PWNED in the player's
        // working folder, the names' folder or ours.
        QCOMPARE(Pwned(QString::fromStdString(T.Dir.Path()), false), QStringList());
        QCOMPARE(Pwned(FFolder.path(), true), QStringList());
        QCOMPARE(Pwned(QDir::currentPath(), false), QStringList());

        // The dialog offered the file itself (or, for a name that is not
        // UTF-8, the only text Qt has for it).
        if (Way == wFileOpen)
            QCOMPARE(Offered, QStringList{QFile::decodeName(Path)});

        if (Outcome == Refused) {
            QStringList Said = Reported;
            for (const auto &Box : Catcher.Boxes)
                Said << Box.first;
            // Only existing files are taken: the dialog itself refuses a
            // name that it cannot find again.
            if (Way == wFileOpen && Problem == QLatin1String("not UTF-8"))
                Problem = QStringLiteral("File not found");
            QCOMPARE(Said.size(), 1);
            QVERIFY2(Said.front().contains(Problem), qPrintable(Said.front()));
            QVERIFY(!T.P().Active());
            QVERIFY(!QFileInfo::exists(T.Dir.File(QStringLiteral("argv.bin"))));
            return;
        }
        QVERIFY2(Reported.isEmpty(), qPrintable(Reported.join('\n')));
        QVERIFY(T.P().Active());
        const QByteArray Medium = Path;
        // The fixed options, then the medium as one argument.
        QByteArrayList Expected = QByteArray("-quiet -slave -identify -wid").split(' ');
        Expected << QByteArray::number(static_cast<qulonglong>(T.P().winId()));
        Expected << QByteArray(
                        "-colorkey 0x101010 -nokeepaspect -framedrop -autosync 100 -ao win32")
                        .split(' ');
        Expected << Medium;
        QCOMPARE(Shown(T.Dir.Argv()), Shown(Expected));
    }

    // Names and player lines that look like markup are shown as written:
    // message boxes use plain text, and so do the log and the properties.
    void Markup_data() {
        QTest::addColumn<QByteArray>("Name");
        QTest::addColumn<TWay>("Way");
        QTest::addColumn<bool>("Plays"); // every name plays, double quotes included
        const std::pair<const char *, QByteArray> Names[] = {
            {"font tag", "<font color=red size=7>BIG\".mp4"},
            {"image tag", "<img src=x.png>.mp4"},
            {"anchor", "<a href=x.html>click here.mp4"},
            {"entity", "&lt;b&gt;bold&amp;.mp4"}};
        const std::pair<TWay, const char *> Ways[] = {
            {wDrop, "drop"}, {wFileOpen, "file open"}, {wCommandLine, "command line"}};
        for (const auto &[Tag, Name] : Names)
            for (const auto &[Way, WayTag] : Ways)
                QTest::addRow("%s, %s", Tag, WayTag) << Name << Way << true;
    }
    void Markup() {
        QFETCH(QByteArray, Name);
        QFETCH(TWay, Way);
        QFETCH(bool, Plays);
        ui::SetExceptionHandler(nullptr); // the real message box
        const QByteArray Path = QFile::encodeName(FFolder.path()) + '/' + Name;
        if (!FCreated.contains(Path)) {
            QVERIFY(CreateFile(Path));
            FCreated << Path;
        }
        const QString Said =
            QStringLiteral("<font color=red size=7>Failed</font> to open &lt;it&gt;");
        const QString Value = QStringLiteral("<b>bold</b> &amp; <img src=x.png>");
        const QString Script =
            "print ID_CLIP_INFO_VALUE0=" + Value + "\neprint " + Said + "\nwaitfor go\nexit 0\n";

        TBoxCatcher Catcher;
        std::unique_ptr<TFakeWindow> W;
        if (Way == wCommandLine) {
            const QString Old = QDir::currentPath();
            QVERIFY(QDir::setCurrent(FFolder.path()));
            W = std::make_unique<TFakeWindow>(Script, Name.toStdString());
            QDir::setCurrent(Old);
        } else {
            W = std::make_unique<TFakeWindow>(Script);
            if (Way == wDrop)
                QVERIFY(Drop(*W->F, Path));
            else
                QVERIFY(!FileOpen(*W->F, Path).isEmpty());
        }
        TFakeWindow &T = *W;
        if (Plays) {
            QVERIFY(T.P().Active());
            // The player's lines, in the log and the properties as written.
            QTRY_VERIFY((T.P().DispatchLines(), T.P().LogForm()->Text().contains(Said)));
            T.P().SetLogVisible(true);
            T.P().SetPropVisible(true);
            QTRY_VERIFY(T.P().LogForm()->mm->toPlainText().contains(Said));
            const QAbstractItemModel *Rows = T.P().PropForm()->lstv->model();
            QTRY_COMPARE(Rows->rowCount(), 1);
            QCOMPARE(Rows->index(0, 1).data().toString(), Value);
            T.P().SendCommand("go");
            QTRY_VERIFY(!T.P().Active());
        }
        QTRY_COMPARE(Catcher.Boxes.size(), 1);
        const auto &[Text, Format] = Catcher.Boxes.front();
        QCOMPARE(Format, Qt::PlainText);
        QVERIFY2(Text.contains(QFile::decodeName(Name)), qPrintable(Text));
        QVERIFY2(Text.at(0).isUpper(), qPrintable(Text));
        if (Plays)
            QVERIFY2(Text.contains("\n" + Said + "\n"), qPrintable(Text));
        QTest::qWait(100);
        QCOMPARE(Catcher.Boxes.size(), 1);
    }

private:
    QTemporaryDir FFolder;
    QTemporaryDir FNoFonts;
    QByteArray FLongName;
    QByteArrayList FCreated;
    QStringList Reported;
};

QTEST_MAIN(TestHostileNames)
#include "test_hostile_names.moc"
