// SPDX-License-Identifier: GPL-2.0-or-later
// The main window: its arithmetic and texts, its bars, the action states, the
// command handlers, drops and the command line, the track bar and the fitting,
// against the fake player.
#include "mainwindow/mainfrm.h"

#include "about/About.h"
#include "mainwindow/texthelpers.h"
#include "platform/sysdirs.h"
#include "platform/tickcount.h"
#include "player/playerargs.h"
#include "startup/windowsize.h"
#include "tests/testutil.h"
#include "tests/testutil/fakewindow.h"
#include "tests/testutil/waits.h"
#include "tests/testutil/whenmodal.h"
#include "ui/errorreport.h"
#include "windows/logfrm.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>
#include <QtTest>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>

#include <unistd.h>

// QTest stores the columns of a data table as QVariant, so the enum has to be a known metatype
// before addColumn and QFETCH can carry it.
Q_DECLARE_METATYPE(TTrackMode)

namespace {
// Counts the events of one type that reach an object while it lives.
class TEventCounter : public QObject {
public:
    TEventCounter(QObject *Target, QEvent::Type Type, int &Count) : FType(Type), FCount(Count) {
        Target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *Event) override {
        if (Event->type() == FType)
            ++FCount;
        return false;
    }

private:
    QEvent::Type FType;
    int &FCount;
};

const char *const VideoAudioScript = "print ID_VIDEO_ID=0\n"
                                     "print ID_AUDIO_ID=0\n"
                                     "print ID_LENGTH=120.00\n"
                                     "print VO: [xv] 640x360 => 640x360 Planar YV12\n"
                                     "print Starting playback...\n"
                                     "print READY\n";
const char *const AudioOnlyScript = "print ID_AUDIO_ID=0\n"
                                    "print ID_LENGTH=60.00\n"
                                    "print Starting playback...\n"
                                    "print READY\n";
const char *const VideoOnlyScript = "print ID_VIDEO_ID=0\n"
                                    "print VO: [xv] 320x240 => 320x240 Planar YV12\n"
                                    "print Starting playback...\n"
                                    "print READY\n";
// A medium with two audio tracks, two subtitles and three chapters, as
// MPlayer announces them; its clip info holds lines that mimic a track.
const char *const TracksScript = "print ID_CHAPTER_ID=0\n"
                                 "print ID_CHAPTER_0_START=0\n"
                                 "print ID_CHAPTER_0_NAME=Alpha Part\n"
                                 "print ID_CHAPTER_ID=1\n"
                                 "print ID_CHAPTER_1_START=3000\n"
                                 "print ID_CHAPTER_1_NAME=Beta & Part\n"
                                 "print ID_CHAPTER_ID=2\n"
                                 "print ID_CHAPTER_2_START=6000\n"
                                 "print ID_VIDEO_ID=0\n"
                                 "print ID_AUDIO_ID=0\n"
                                 "print ID_AID_0_LANG=eng\n"
                                 "print ID_AID_0_NAME=English\n"
                                 "print ID_AUDIO_ID=1\n"
                                 "print ID_AID_1_LANG=deu\n"
                                 "print ID_AID_1_NAME=Deutsch\n"
                                 "print ID_SUBTITLE_ID=0\n"
                                 "print ID_SID_0_LANG=eng\n"
                                 "print ID_SUBTITLE_ID=1\n"
                                 "print ID_SID_1_LANG=fra\n"
                                 "print Clip info:\n"
                                 "print  comment: x\n"
                                 "print ID_AUDIO_ID=7\n"
                                 "print ID_CLIP_INFO_NAME0=comment\n"
                                 "print ID_CLIP_INFO_VALUE0=x\n"
                                 "print ID_CLIP_INFO_N=1\n"
                                 "print ID_LENGTH=9.00\n"
                                 "print VO: [xv] 320x240 => 320x240 Planar YV12\n"
                                 "answer switch_audio 0\n"
                                 "answer sub_demux 0\n"
                                 "answer sub_file -1\n"
                                 "time 4.0\n"
                                 "print Starting playback...\n"
                                 "print READY\n";

// How an action shows: enabled or not, checked or not.
enum class TLook { Off, On, OffChecked, OnChecked };

// Turns a look into words for the failure messages of ActionDifferences and PopupDifferences.
QString Described(TLook Look) {
    switch (Look) {
    case TLook::Off:
        return QStringLiteral("disabled");
    case TLook::On:
        return QStringLiteral("enabled");
    case TLook::OffChecked:
        return QStringLiteral("disabled and checked");
    case TLook::OnChecked:
        return QStringLiteral("enabled and checked");
    }
    // Reached only for a value that is none of the enumerators; the switch has no default, so a
    // compiler can warn when an enumerator is added without its words.
    return QString();
}

// Folds the two independent flags of an action into one value, so that expected and actual state
// can be compared at once.
TLook LookOf(const QAction *A) {
    if (A->isEnabled())
        return A->isChecked() ? TLook::OnChecked : TLook::On;
    return A->isChecked() ? TLook::OffChecked : TLook::Off;
}

// The expected look of each action of the window (but the hidden customise
// command), named as the action.
struct TActionStates {
    TLook ctnFileOpen{}, ctnPlay{}, ctnPause{}, ctnStop{}, ctnFramStep{}, ctnBack01{}, ctnBack10{},
        ctnBack60{}, ctnForward01{}, ctnForward10{}, ctnForward60{}, ctnSpeedDec{}, ctnSpeedDef{},
        ctnSpeedInc{}, ctnOsdToogle{}, ctnFrameDropToogle{}, ctnHaveAudio{}, ctnHaveVideo{},
        ctnLogPlayer{}, ctnProperties{}, ctnClose{}, ctnAspectAutodetect{}, ctnAspect40_30{},
        ctnAspect160_90{}, ctnAspect235_10{}, ctnNativeSize{}, ctnFullScreen{},
        ctnAudioOutNoSound{}, ctnAudioOutNull{}, ctnAudioOutWin32{}, ctnAudioOutDsSound{},
        ctnReIndex{}, ctnParams{}, ctnMute{}, ctnResetColor{}, ctnVolumeDown{}, ctnVolumeUp{},
        ctnAbout{}, ctnNext{}, ctnPrevious{}, ctnLoadSubtitles{}, ctnNextAudio{}, ctnNextSubtitle{},
        ctnSubtitlesOnOff{}, ctnOpenUrl{}, ctnSavePicture{};
};

// Whether each item of the track bar's popup is enabled, named as the item.
struct TPopupStates {
    // False, the default here, means disabled. Check marks have no place in this table;
    // ActionStates looks at two of them by itself.
    bool miPosition{}, miAudioDelay{}, miVolume{}, miSpeed{}, miBrightness{}, miContrast{},
        miSaturation{};
};

#define VELMORA_FIELD(Type, Name)                                                                  \
    { #Name, &Type::Name }
// In the order of the window's action list and of the popup.
const std::pair<const char *, TLook TActionStates::*> ActionFields[] = {
    VELMORA_FIELD(TActionStates, ctnFileOpen),
    VELMORA_FIELD(TActionStates, ctnPlay),
    VELMORA_FIELD(TActionStates, ctnPause),
    VELMORA_FIELD(TActionStates, ctnStop),
    VELMORA_FIELD(TActionStates, ctnFramStep),
    VELMORA_FIELD(TActionStates, ctnBack01),
    VELMORA_FIELD(TActionStates, ctnBack10),
    VELMORA_FIELD(TActionStates, ctnBack60),
    VELMORA_FIELD(TActionStates, ctnForward01),
    VELMORA_FIELD(TActionStates, ctnForward10),
    VELMORA_FIELD(TActionStates, ctnForward60),
    VELMORA_FIELD(TActionStates, ctnSpeedDec),
    VELMORA_FIELD(TActionStates, ctnSpeedDef),
    VELMORA_FIELD(TActionStates, ctnSpeedInc),
    VELMORA_FIELD(TActionStates, ctnOsdToogle),
    VELMORA_FIELD(TActionStates, ctnFrameDropToogle),
    VELMORA_FIELD(TActionStates, ctnHaveAudio),
    VELMORA_FIELD(TActionStates, ctnHaveVideo),
    VELMORA_FIELD(TActionStates, ctnLogPlayer),
    VELMORA_FIELD(TActionStates, ctnProperties),
    VELMORA_FIELD(TActionStates, ctnClose),
    VELMORA_FIELD(TActionStates, ctnAspectAutodetect),
    VELMORA_FIELD(TActionStates, ctnAspect40_30),
    VELMORA_FIELD(TActionStates, ctnAspect160_90),
    VELMORA_FIELD(TActionStates, ctnAspect235_10),
    VELMORA_FIELD(TActionStates, ctnNativeSize),
    VELMORA_FIELD(TActionStates, ctnFullScreen),
    VELMORA_FIELD(TActionStates, ctnAudioOutNoSound),
    VELMORA_FIELD(TActionStates, ctnAudioOutNull),
    VELMORA_FIELD(TActionStates, ctnAudioOutWin32),
    VELMORA_FIELD(TActionStates, ctnAudioOutDsSound),
    VELMORA_FIELD(TActionStates, ctnReIndex),
    VELMORA_FIELD(TActionStates, ctnParams),
    VELMORA_FIELD(TActionStates, ctnMute),
    VELMORA_FIELD(TActionStates, ctnResetColor),
    VELMORA_FIELD(TActionStates, ctnVolumeDown),
    VELMORA_FIELD(TActionStates, ctnVolumeUp),
    VELMORA_FIELD(TActionStates, ctnAbout),

    VELMORA_FIELD(TActionStates, ctnNext),
    VELMORA_FIELD(TActionStates, ctnPrevious),
    VELMORA_FIELD(TActionStates, ctnLoadSubtitles),
    VELMORA_FIELD(TActionStates, ctnNextAudio),
    VELMORA_FIELD(TActionStates, ctnNextSubtitle),
    VELMORA_FIELD(TActionStates, ctnSubtitlesOnOff),
    VELMORA_FIELD(TActionStates, ctnOpenUrl),
    VELMORA_FIELD(TActionStates, ctnSavePicture)};
// The order has to be that of the popup itself, since PopupDifferences pairs items and fields by
// index.
const std::pair<const char *, bool TPopupStates::*> PopupFields[] = {
    VELMORA_FIELD(TPopupStates, miPosition),   VELMORA_FIELD(TPopupStates, miAudioDelay),
    VELMORA_FIELD(TPopupStates, miVolume),     VELMORA_FIELD(TPopupStates, miSpeed),
    VELMORA_FIELD(TPopupStates, miBrightness), VELMORA_FIELD(TPopupStates, miContrast),
    VELMORA_FIELD(TPopupStates, miSaturation)};
#undef VELMORA_FIELD

// The actions of the window, as the action manager lists them.
const std::vector<QAction *> &ActionsOf(const TfrmMain &F) {
    // The list includes the customise command, so code that compares it with TActionStates has to
    // leave that one out, as ActionDifferences does.
    return F.ActionManager->Actions();
}

// Every action that does not look as Expected says, one per line; empty
// when all do.
QString ActionDifferences(const TfrmMain &F, const TActionStates &Expected) {
    // Works in two passes: first the names and their order have to match ActionFields, then each
    // look is compared by index. The result is text and not a bool, so a failing row shows all its
    // differences at once.
    QStringList Names, Wanted, Differences;
    std::vector<const QAction *> Listed;
    for (const QAction *A : ActionsOf(F))
        if (A != F.ctnCustomizeActionBars) {
            // Names and Listed grow together, so one index serves both. Of the window's 37 actions
            // 36 remain here, as many as TActionStates has fields.
            Names << A->objectName();
            Listed.push_back(A);
        }
    for (const auto &[Name, Field] : ActionFields)
        Wanted << QLatin1String(Name);
    // This has to come before the loop below, which pairs Listed[I] with ActionFields[I]. With an
    // action added, removed or moved, it would compare the wrong pairs or read past the table.
    if (Names != Wanted)
        return QStringLiteral("the window's actions are %1").arg(Names.join(QLatin1Char(' ')));
    for (std::size_t I = 0; I < Listed.size(); ++I) {
        // Reads the field through its member pointer: for I = 2 the pair holds ctnPause, so this
        // is Expected.ctnPause.
        const TLook Want = Expected.*ActionFields[I].second;
        if (LookOf(Listed[I]) != Want)
            Differences << QStringLiteral("%1 is %2, expected %3")
                               .arg(Names[static_cast<qsizetype>(I)], Described(LookOf(Listed[I])),
                                    Described(Want));
    }
    // Joining an empty list gives an empty string, which the caller takes as success.
    return Differences.join(QLatin1Char('\n'));
}

// The same scheme as ActionDifferences for the track bar's popup: names and order first, then the
// enabled state by index. Here no item is left out.
QString PopupDifferences(const TfrmMain &F, const TPopupStates &Expected) {
    const QList<QAction *> Items = F.pppTrackBar->actions();
    QStringList Names, Wanted, Differences;
    for (const QAction *A : Items)
        Names << A->objectName();
    for (const auto &[Name, Field] : PopupFields)
        Wanted << QLatin1String(Name);
    // Returning early keeps the index loop from running over lists of different length or order.
    if (Names != Wanted)
        return QStringLiteral("the popup's items are %1").arg(Names.join(QLatin1Char(' ')));
    for (qsizetype I = 0; I < Items.size(); ++I) {
        const bool Want = Expected.*PopupFields[I].second;
        // The plain enabled flag is turned into On or Off only for the message, to reuse the words
        // of Described.
        if (Items[I]->isEnabled() != Want)
            Differences << QStringLiteral("%1 is %2, expected %3")
                               .arg(Names[I],
                                    Described(Items[I]->isEnabled() ? TLook::On : TLook::Off),
                                    Described(Want ? TLook::On : TLook::Off));
    }
    return Differences.join(QLatin1Char('\n'));
}

// The visible items of a menu: captions, "-" for a separator.
QStringList Shown(const QMenu *Menu) {
    // Hidden items are skipped, separators included, so the result is what a person sees in the
    // open menu. Captions keep their ampersands, and the shortcut text where there is one.
    QStringList R;
    for (const QAction *A : Menu->actions())
        if (A->isVisible())
            R << (A->isSeparator() ? QStringLiteral("-") : A->text());
    return R;
}

// The title has to match letter for letter, ampersand included, as in "Pla&y". Without a match the
// result is null, which Shown would dereference, so callers must name a menu that exists.
QMenu *MenuOf(const TfrmMain &F, const QString &Title) {
    for (QAction *A : F.ActionMainMenuBar->actions())
        if (A->text() == Title)
            return A->menu();
    return nullptr;
}

// QIcon has no comparison of its own; two icons are compared by the pixels they draw at 16x16.
QImage ImageOf(const QIcon &Icon) {
    return Icon.pixmap(16, 16).toImage();
}

} // namespace

// Both structs are columns of ActionStates_data and so need a metatype, like TTrackMode above.
Q_DECLARE_METATYPE(TActionStates)
Q_DECLARE_METATYPE(TPopupStates)

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    // QTest runs this before each test function and again before each data row, so a count of
    // Reported starts from zero. The handler collects the messages that would otherwise open a box
    // and wait for an answer.
    void init() {
        Reported.clear();
        ui::SetExceptionHandler(
            [this](const std::string &M) { Reported << QString::fromStdString(M); });
    }
    // The handler captures this test object, so it is taken away after each test. A null handler
    // brings back the real message box, which RefusedDropReportsLater makes use of.
    void cleanup() { ui::SetExceptionHandler(nullptr); }

    // ---- Texts ----------------------------------------------------------

    void Texts() {
        QCOMPARE(QuoteIfSpace("a b"), std::string("\"a b\""));
        QCOMPARE(QuoteIfSpace("a\tb"), std::string("a\tb"));
        QCOMPARE(QuoteIfSpace("\"x y\""), std::string("\"\"x y\"\""));
        QCOMPARE(QuoteIfSpace(""), std::string(""));
        QCOMPARE(LeftStr(" -dvd-device /dev/sr0", 10), std::string(" -dvd-devi"));
        QCOMPARE(LeftStr("abc", 10), std::string("abc"));
        QCOMPARE(LeftStr("abc", 0), std::string());

        const struct {
            bool Active;
            const char *Addr;
            const char *Caption;
        } Captions[] = {
            {false, "/x/y.avi", "Velmora"},
            {true, "\"/home/a b/clip one.mp4\"", "Velmora [clip one.mp4]"},
            {true, "C:\\movies\\x.avi", "Velmora [x.avi]"},
            {true, "/media/clip.avi", "Velmora [clip.avi]"},
            {true, " -dvd-device /dev/sr0 dvd://1", "Velmora [1]"},
            {true, "plain.avi", "Velmora [plain.avi]"},
            // A network address is shown decoded, where that
            // gives clean text.
            {true, "http://h/v/%C3%A9t%C3%A9%20clip.avi", "Velmora [\xc3\xa9t\xc3\xa9 clip.avi]"},
            {true, "https://h:8080/a/clip.avi?k=a/b#t", "Velmora [clip.avi]"},
            {true, "http://h/a%0Ab.avi", "Velmora [a%0Ab.avi]"},
            {true, "http://h/%FF%C3.avi", "Velmora [%FF%C3.avi]"},
            {true, "http://h/dir/", "Velmora [dir]"},
            // What would hide or turn around the name is written out.
            {true, "/m/clip\xe2\x80\xaeiva.avi", "Velmora [clip\\u202Eiva.avi]"},
            {true, "/m/a\nb.avi", "Velmora [a\\x0Ab.avi]"},
            {true, "http://h/v/%E2%80%AEx.avi", "Velmora [\\u202Ex.avi]"}};
        for (const auto &C : Captions)
            QCOMPARE(TfrmMain::CaptionText(C.Active, C.Addr), std::string(C.Caption));

        const struct {
            const char *Text;
            bool Ok;
            int Value;
        } Numbers[] = {{"640", true, 640}, {" 360", true, 360},       {"+5", true, 5},
                       {"-3", true, -3},   {"12a", false, 0},         {"", false, 0},
                       {"1.5", false, 0},  {"99999999999", false, 0}, {"+-1", false, 0}};
        for (const auto &N : Numbers) {
            int V = 0;
            QCOMPARE(TryParseWhole(N.Text, V), N.Ok);
            if (N.Ok)
                QCOMPARE(V, N.Value);
        }
    }

    // The readout beside the track bar: elapsed and total, with hours when
    // the medium is an hour or longer, the elapsed time alone without a
    // length; whole seconds, rounded down.
    void TimeReadouts_data() {
        QTest::addColumn<double>("Position");
        QTest::addColumn<double>("Length");
        QTest::addColumn<QString>("Shown");
        const double NaN = std::numeric_limits<double>::quiet_NaN();
        const double Inf = std::numeric_limits<double>::infinity();
        QTest::newRow("start") << 0.0 << 271.4 << "0:00 / 4:31";
        QTest::newRow("a minute in") << 62.9 << 271.4 << "1:02 / 4:31";
        QTest::newRow("just under an hour") << 3599.99 << 3599.99 << "59:59 / 59:59";
        QTest::newRow("an hour long") << 62.0 << 3600.0 << "0:01:02 / 1:00:00";
        QTest::newRow("long film") << 5025.5 << 7384.0 << "1:23:45 / 2:03:04";
        QTest::newRow("estimate past the end") << 280.0 << 271.4 << "4:31 / 4:31";
        QTest::newRow("no length") << 75.0 << 0.0 << "1:15";
        QTest::newRow("no length, hours in") << 3725.0 << -1.0 << "1:02:05";
        QTest::newRow("negative position") << -3.0 << 60.0 << "0:00 / 1:00";
        QTest::newRow("position not a number") << NaN << 60.0 << "0:00 / 1:00";
        QTest::newRow("length not a number") << 5.0 << NaN << "0:05";
        QTest::newRow("endless length") << 5.0 << Inf << "0:00:05 / 999:59:59";
        QTest::newRow("huge length") << 1e300 << 1e300 << "999:59:59 / 999:59:59";
    }
    void TimeReadouts() {
        QFETCH(double, Position);
        QFETCH(double, Length);
        QFETCH(QString, Shown);
        QCOMPARE(QString::fromStdString(TfrmMain::TimeReadout(Position, Length)), Shown);
    }

    // What plays, in the bottom bar of an audio medium: the tags' title,
    // else the name.
    void MediumTitles() {
        const struct {
            const char *Lines;
            const char *Addr;
            const char *Title;
        } Cases[] = {
            {"ID_CLIP_INFO_NAME0=Artist\nID_CLIP_INFO_VALUE0=Band\nID_CLIP_INFO_NAME1=Title\n"
             "ID_CLIP_INFO_VALUE1= Song \n",
             "\"/m/a b.ogg\"", "Song"},
            {"ID_CLIP_INFO_NAME0=title\nID_CLIP_INFO_VALUE0=\n", "\"/m/a b.ogg\"", "a b.ogg"},
            {"ID_CLIP_INFO_NAME0=Album\nID_CLIP_INFO_VALUE0=Disc\n", "/m/x.mp3", "x.mp3"},
            {"", "http://h/radio%20one.mp3", "radio one.mp3"},
        };
        for (const auto &C : Cases) {
            TMediaPropList Props;
            for (const QString &Line : QString::fromLatin1(C.Lines).split('\n'))
                Props.ParseLine(Line.toStdString());
            QCOMPARE(TfrmMain::MediumTitle(Props, C.Addr), std::string(C.Title));
        }
    }

    void DroppedUris() {
        QMimeData Data;
        // The order of the drop is kept, because WMDropFiles plays the first entry. Blanks come
        // out percent-encoded, so the addresses still need decoding further on.
        Data.setUrls({QUrl::fromLocalFile(QStringLiteral("/a/b c.avi")),
                      QUrl(QStringLiteral("http://host/v.mp4")),
                      QUrl::fromLocalFile(QStringLiteral("/d/e.avi"))});
        const std::vector<std::string> Uris = TfrmMain::DroppedUris(&Data);
        QCOMPARE(Uris, (std::vector<std::string>{"file:///a/b%20c.avi", "http://host/v.mp4",
                                                 "file:///d/e.avi"}));
        // Plain text is not a list of addresses, even when it looks like a path, and gives an
        // empty result.
        QMimeData Text;
        Text.setText(QStringLiteral("/a/b.avi"));
        QVERIFY(TfrmMain::DroppedUris(&Text).empty());
    }

    // ---- Track-bar arithmetic ---------------------------------------------

    void PositionFromPlayer_data() {
        // The scales that the rows follow: delay (v + 10) * 5, speed v * 10 - 1, the three colour
        // modes (v + 100) / 2, while position and volume are taken as they are. Results are held
        // within 0 to 99.
        QTest::addColumn<TTrackMode>("Mode");
        QTest::addColumn<double>("Value");
        QTest::addColumn<int>("Position");
        QTest::newRow("position 42") << tmPosition << 42.0 << 42;
        // The bar ends at 99, so a full 100 is cut to its last step; volume 100 ends the same way.
        QTest::newRow("position 100") << tmPosition << 100.0 << 99;
        QTest::newRow("delay 0") << tmAudioDelay << 0.0 << 50;
        QTest::newRow("delay -10") << tmAudioDelay << -10.0 << 0;
        // (-9.8 + 10) * 5 is 1 on paper but not exactly so in binary; the result has to be
        // rounded, since cutting the fraction could give 0.
        QTest::newRow("delay -9.8") << tmAudioDelay << -9.8 << 1;
        QTest::newRow("delay +10") << tmAudioDelay << 10.0 << 99;
        // Extended precision: the double nearest 0.1 lies above it, so this
        // is no tie (plain doubles give 50).
        QTest::newRow("delay 0.1") << tmAudioDelay << 0.1 << 51;
        // (0.5 + 10) * 5 = 52.5 lies midway between two steps and goes to the even one, 52. The
        // row below has 47.5, which goes up to 48 by the same rule.
        QTest::newRow("delay 0.5 tie to even") << tmAudioDelay << 0.5 << 52;
        QTest::newRow("delay -0.5 tie to even") << tmAudioDelay << -0.5 << 48;
        QTest::newRow("volume 10") << tmVolume << 10.0 << 10;
        QTest::newRow("volume 100") << tmVolume << 100.0 << 99;
        // Volume also rounds a half to the even neighbour: 50.5 goes down to 50, 51.5 goes up to
        // 52.
        QTest::newRow("volume 50.5") << tmVolume << 50.5 << 50;
        QTest::newRow("volume 51.5") << tmVolume << 51.5 << 52;
        QTest::newRow("speed 1") << tmSpeed << 1.0 << 9;
        // 0.25 * 10 - 1 = 1.5 becomes 2, and 0.75 gives 6.5, which becomes 6: ties go to the even
        // step here too.
        QTest::newRow("speed 0.25") << tmSpeed << 0.25 << 2;
        QTest::newRow("speed 0.75") << tmSpeed << 0.75 << 6;
        // 12 * 10 - 1 = 119 is held at 99. At the other end speed 0 would give -1 and is held at
        // 0.
        QTest::newRow("speed 12") << tmSpeed << 12.0 << 99;
        QTest::newRow("speed 0") << tmSpeed << 0.0 << 0;
        // (-85 + 100) / 2 = 7.5 becomes 7: the colour modes drop the half, where rounding to even
        // would give 8. Saturation -99 gives 0.5 and so 0.
        QTest::newRow("brightness -85") << tmBrightness << -85.0 << 7;
        QTest::newRow("brightness 100") << tmBrightness << 100.0 << 99;
        QTest::newRow("contrast -100") << tmContrast << -100.0 << 0;
        QTest::newRow("saturation -99") << tmSaturation << -99.0 << 0;
        QTest::newRow("saturation 0") << tmSaturation << 0.0 << 50;
    }
    void PositionFromPlayer() {
        QFETCH(TTrackMode, Mode);
        QFETCH(double, Value);
        QFETCH(int, Position);
        QCOMPARE(TrackBarFromValue(Mode, Value), Position);
    }

    // The way back from bar to player: delay (p - 50) / 5, speed (p + 1) / 10, colours p * 2 -
    // 100. It does not exactly undo the other direction, because 100 steps cannot hold all the
    // player's values.
    void PlayerFromPosition_data() {
        QTest::addColumn<TTrackMode>("Mode");
        QTest::addColumn<int>("Position");
        QTest::addColumn<double>("Value");
        QTest::newRow("position") << tmPosition << 42 << 42.0;
        QTest::newRow("delay 50") << tmAudioDelay << 50 << 0.0;
        QTest::newRow("delay 0") << tmAudioDelay << 0 << -10.0;
        // The last step gives (99 - 50) / 5 = 9.8, so the bar itself cannot ask for the full +10
        // that it accepts from the player.
        QTest::newRow("delay 99") << tmAudioDelay << 99 << 9.8;
        QTest::newRow("volume") << tmVolume << 37 << 37.0;
        QTest::newRow("speed 9") << tmSpeed << 9 << 1.0;
        // The added 1 keeps the lowest step at 0.1, so the bar does not send a speed of zero.
        QTest::newRow("speed 0") << tmSpeed << 0 << 0.1;
        QTest::newRow("speed 99") << tmSpeed << 99 << 10.0;
        // The player's -85 shows as 7, but 7 sends -86: a value read and written back through the
        // bar can shift by one.
        QTest::newRow("brightness 7") << tmBrightness << 7 << -86.0;
        QTest::newRow("contrast 0") << tmContrast << 0 << -100.0;
        QTest::newRow("saturation 99") << tmSaturation << 99 << 98.0;
    }
    void PlayerFromPosition() {
        QFETCH(TTrackMode, Mode);
        QFETCH(int, Position);
        QFETCH(double, Value);
        // QCOMPARE on doubles allows a tiny relative difference, so results such as 9.8 need not
        // match to the last bit.
        QCOMPARE(TrackBarToValue(Mode, Position), Value);
    }

    void MouseReleaseArithmetic() {
        // The rule is (X - Left + 4) * Max / Width in whole numbers, multiplied before it is
        // divided. For X = 558 that is 354 * 99 / 700 = 50; dividing first would give 0 for points
        // within the bar.
        const int Left = 208, Width = 700, Max = 99;
        const struct {
            int X;
            int Value;
        } Cases[] = {{Left + Width - 4, 99},             // right edge of the client area
                     {Left - 4, 0},                      // four pixels left of the bar
                     {100, (100 - Left + 4) * 99 / 700}, // left of the bar: negative
                     {Left + 350, 50},
                     {Left + Width + 300, (Width + 304) * 99 / 700}};
        // The function does not limit its result: X = 1208 gives 1004 * 99 / 700 = 141, and X =
        // 100 gives -14. It is left to the bar to hold the value within its range.
        for (const auto &C : Cases)
            QCOMPARE(TrackBarMouseValue(C.X, Left, Max, Width), C.Value);
        QVERIFY(TrackBarMouseValue(100, Left, Max, Width) < 0);
    }

    void PlaceholderArithmetic() {
        // Arguments are the window, the label and the image. The label is centred, then moved 50
        // right and 50 up: (920 - 445) / 2 + 50 = 287 and (600 - 45) / 2 - 50 = 227. The image
        // ends where the label begins, 287 - 130 = 157, and has its own height centred: 235 - 50 =
        // 185.
        const auto P = TfrmMain::PlaceholderPlace({920, 600}, {445, 45}, {130, 129});
        QCOMPARE(P.Label, QPoint(287, 227));
        QCOMPARE(P.Image, QPoint(157, 185));
        // Narrower and lower than the label: the negative halves go toward zero.
        const auto N = TfrmMain::PlaceholderPlace({440, 40}, {445, 45}, {130, 129});
        // (440 - 445) / 2 is -2 in C++ division, so x is 48; rounding down would give 47. The
        // height works the same way: -2 - 50 = -52.
        QCOMPARE(N.Label, QPoint(48, -52));
        QCOMPARE(N.Image, QPoint(48 - 130, (40 - 129) / 2 - 50));
    }

    // ---- The window as built -------------------------------------------------

    void Construction() {
        TFakeWindow T;
        const TfrmMain &F = *T.F;
        for (QAction *A : ActionsOf(F))
            QCOMPARE(A->isEnabled(), A == F.ctnCustomizeActionBars);
        QCOMPARE(ActionsOf(F).size(), std::size_t(47));
        QCOMPARE(F.frameGeometry().size(), QSize(NewWindowWidth, NewWindowHeight));
        // Centred; on a screen narrower or lower than the window its top-left
        // corner stays on the screen.
        const QRect Screen = QGuiApplication::primaryScreen()->availableGeometry();
        const QPoint Centred = Screen.topLeft() + QPoint((Screen.width() - NewWindowWidth) / 2,
                                                         (Screen.height() - NewWindowHeight) / 2);
        QCOMPARE(F.frameGeometry().topLeft(),
                 QPoint(std::max(Centred.x(), Screen.left()), std::max(Centred.y(), Screen.top())));
        QCOMPARE(F.windowTitle(), QStringLiteral("Velmora"));
        QVERIFY(F.acceptDrops());
        QVERIFY(F.NativeSize());
        QCOMPARE(F.TrackMode(), tmPosition);
        QCOMPARE(F.Player()->parentWidget(), F.pnl);
        QVERIFY(!F.Player()->Paused());
        QCOMPARE(F.TrackBar()->parentWidget(), F.pnlBottom);
        QCOMPARE(F.TrackBar()->orientation(), Qt::Horizontal);
        QCOMPARE(F.TrackBar()->minimum(), 0);
        QCOMPARE(F.TrackBar()->maximum(), 99);
        QCOMPARE(F.TrackBar()->PopupMenu(), F.pppTrackBar);
        QVERIFY(F.ActionManager->FileName().isEmpty());

        QVERIFY(T.Show());
        QCOMPARE(F.pnlBottom->height(), BottomBarHeight);
        QCOMPARE(F.pnlButtons->width(), 208);
        // The menu bar is 24 high, or as high as its items need.
        QCOMPARE(F.ActionMainMenuBar->height(),
                 std::max(MenuBarHeight, F.ActionMainMenuBar->sizeHint().height()));
        QCOMPARE(F.TrackBar()->geometry().left(), F.pnlButtons->geometry().right() + 1);
        // The time readout follows it, at the right edge.
        QCOMPARE(F.lblTime->geometry().left(), F.TrackBar()->geometry().right() + 1);
        QCOMPARE(F.lblTime->geometry().right(), F.pnlBottom->width() - 1);
        QCOMPARE(F.Player()->geometry(), F.pnl->rect());
    }

    void MenuBar() {
        TFakeWindow T;
        const TfrmMain &F = *T.F;
        QStringList Titles;
        for (QAction *A : F.ActionMainMenuBar->actions())
            Titles << A->text();
        QCOMPARE(Titles, (QStringList{"&File", "Pla&y", "&Options", "&Audio", "&Subtitles",
                                      "&Chapters", "&Tools"}));

        QMenu *File = MenuOf(F, "&File");
        QCOMPARE(Shown(File), (QStringList{"&Open file", "Open &URL...", "Load s&ubtitles...",
                                           "&Stop", "&Media Properties", "-", "&Close"}));
        QCOMPARE(File->actions().size(), 12); // the hidden items are there
        QStringList Hidden;
        for (QAction *A : File->actions())
            if (!A->isVisible() && !A->isSeparator())
                Hidden << A->text();
        QCOMPARE(Hidden, (QStringList{"H&ave audio", "&Have video", "&Log player"}));

        const auto Key = [](const char *K) {
            return QLatin1Char('\t') +
                   QKeySequence(QString::fromLatin1(K)).toString(QKeySequence::NativeText);
        };
        QCOMPARE(Shown(MenuOf(F, "Pla&y")), (QStringList{"&Play",
                                                         "-",
                                                         "P&ause" + Key("Ctrl+P"),
                                                         "&Frame step" + Key("Ctrl+R"),
                                                         "-",
                                                         "&Go back 1 sec" + Key("F2"),
                                                         "Go &back 10 secs" + Key("Shift+F2"),
                                                         "Go ba&ck 60 secs" + Key("Ctrl+F2"),
                                                         "G&o forward 1 sec" + Key("F3"),
                                                         "Go fo&rward 10 secs" + Key("Shift+F3"),
                                                         "Go for&ward 60 secs" + Key("Ctrl+F3"),
                                                         "-",
                                                         "&Speed dec" + Key("["),
                                                         "Sp&eed def" + Key("Backspace"),
                                                         "Spee&d Inc" + Key("]"),
                                                         "-",
                                                         "&Mute" + Key("M"),
                                                         "Rese&t color",
                                                         "-",
                                                         "Pre&vious" + Key("<"),
                                                         "&Next" + Key(">")}));

        QMenu *Options = MenuOf(F, "&Options");
        QCOMPARE(Shown(Options), (QStringList{"&Osd toogle", "&Frame-drop toogle", "&Aspect",
                                              "A&udio out", "&Re-index", "&Params"}));
        QCOMPARE(Shown(Options->actions()[2]->menu()),
                 (QStringList{"&Autodetect", "&40/30", "&160/90", "&235/10", "-", "&Native size",
                              "&Full screen" + Key("F")}));
        QCOMPARE(Shown(Options->actions()[3]->menu()),
                 (QStringList{"&No sound", "N&ull", "&Win32", "&DsSound"}));

        // The customise command is there but hidden; About shows the icon of
        // its own meaning (help-about), not that of Media Properties.
        QMenu *Tools = MenuOf(F, "&Tools");
        QCOMPARE(Tools->actions().size(), 4);
        QCOMPARE(TActionManager::SourceAction(Tools->actions()[0]), F.ctnSavePicture);
        QCOMPARE(Tools->actions()[0]->text(), QStringLiteral("&Save picture") + Key("Ctrl+S"));
        QCOMPARE(TActionManager::SourceAction(Tools->actions()[1]), F.ctnCustomizeActionBars);
        QVERIFY(!Tools->actions()[1]->isVisible());
        QAction *About = Tools->actions()[3];
        QCOMPARE(About->text(), QStringLiteral("A&bout"));
        QVERIFY(!About->icon().isNull());
        QCOMPARE(ImageOf(About->icon()), ImageOf(F.ctnAbout->icon()));
        QCOMPARE(File->actions()[9]->text(), QStringLiteral("&Media Properties"));
        QCOMPARE(ImageOf(File->actions()[9]->icon()), ImageOf(F.ctnProperties->icon()));
        QVERIFY(ImageOf(About->icon()) != ImageOf(F.ctnProperties->icon()));
    }

    void ToolBarAndPopup() {
        TFakeWindow T;
        TfrmMain &F = *T.F;
        QVERIFY(T.Show());
        QCOMPARE(F.ActionToolLowBar->parentWidget(), F.pnlButtons);
        QCOMPARE(F.ActionToolLowBar->geometry(), QRect(2, 2, 205, 26));
        const QList<QAction *> Items = F.ActionToolLowBar->actions();
        QCOMPARE(Items.size(), 3);
        const QAction *Sources[] = {F.ctnPlay, F.ctnPause, F.ctnFullScreen};
        const char *Captions[] = {"&Play", "P&ause", "Full screen"};
        for (int I = 0; I < 3; ++I) {
            QCOMPARE(TActionManager::SourceAction(Items[I]), Sources[I]);
            auto *Button =
                qobject_cast<QToolButton *>(F.ActionToolLowBar->widgetForAction(Items[I]));
            QVERIFY(Button);
            QVERIFY2(Button->isVisible(), Captions[I]); // all three fit
            QCOMPARE(Button->text(), QString::fromLatin1(Captions[I]));
            QCOMPARE(Button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
            QVERIFY(!Button->icon().isNull());
        }

        QStringList Popup;
        const QActionGroup *Modes = F.miPosition->actionGroup();
        QVERIFY(Modes && Modes->isExclusive()); // one of several, shown as such
        for (QAction *A : F.pppTrackBar->actions()) {
            Popup << A->text();
            QVERIFY(A->isCheckable() && !A->isChecked());
            QCOMPARE(A->actionGroup(), Modes);
        }
        QCOMPARE(Popup, (QStringList{"Position", "Audio delay", "Volume", "Speed", "Brightness",
                                     "Contrast", "Saturation"}));
    }

    // A button added to the lower tool bar (as the customise dialog adds
    // one) shows whole: the bar and its panel grow, the track bar gives way.
    void LowerBarGrowsWithItsButtons() {
        TFakeWindow T;
        TfrmMain &F = *T.F;
        QVERIFY(T.Show());
        // The lower bar is taken to be the last one in the manager's list, and the next line
        // checks that.
        const int Low = F.ActionManager->ActionBarCount() - 1;
        QCOMPARE(F.ActionManager->ActionBar(Low).ActionBar, F.ActionToolLowBar);
        const int BarBefore = F.ActionToolLowBar->width();
        const int TrackBefore = F.TrackBar()->width();
        // This only changes the stored list of entries. The visible buttons follow when RebuildBar
        // makes the bar anew from that list.
        F.ActionManager->ActionBar(Low).Items.push_back(
            TActionBarItem::MakeAction(F.ctnForward60, QStringLiteral("Go forward 60 secs")));
        F.ActionManager->RebuildBar(Low);
        // The new width comes from a layout pass in the event loop, so the test has to wait for it
        // and cannot compare at once.
        QTRY_VERIFY(F.ActionToolLowBar->width() > BarBefore);
        const QList<QAction *> Items = F.ActionToolLowBar->actions();
        QCOMPARE(Items.size(), 4);
        for (QAction *Item : Items) {
            // Existing is not enough: a tool bar that is too narrow hides its last buttons behind
            // an extension button, so each one has to be visible and lie inside the bar.
            const QWidget *Button = F.ActionToolLowBar->widgetForAction(Item);
            QVERIFY(Button && Button->isVisible());
            QVERIFY(F.ActionToolLowBar->rect().contains(Button->geometry()));
        }
        // The bar's geometry is relative to its panel. It is moved by the panel's origin so that
        // both rectangles use the coordinates of the panel's parent.
        QVERIFY(F.pnlButtons->geometry().contains(
            F.ActionToolLowBar->geometry().translated(F.pnlButtons->geometry().topLeft())));
        QTRY_COMPARE(F.TrackBar()->geometry().left(), F.pnlButtons->geometry().right() + 1);
        // The total width stays the same: what the tool bar gains the track bar has to lose, to
        // the pixel.
        QTRY_COMPARE(F.TrackBar()->width(),
                     TrackBefore - (F.ActionToolLowBar->width() - BarBefore));
    }

    // ---- Action states ------------------------------------------------------

    void ActionStates_data() {
        QTest::addColumn<int>("State");
        QTest::addColumn<TActionStates>("Actions");
        QTest::addColumn<TPopupStates>("Popup"); // compared while playing
        const TLook Off = TLook::Off, On = TLook::On, OffChecked = TLook::OffChecked,
                    OnChecked = TLook::OnChecked;

        // Idle: File open, the tool windows and the settings for the next
        // start; Pause to start the next medium paused.
        TActionStates Idle;
        Idle.ctnFileOpen = Idle.ctnPause = On;
        Idle.ctnLogPlayer = Idle.ctnProperties = Idle.ctnClose = On;
        Idle.ctnAspectAutodetect = OnChecked;
        Idle.ctnAspect40_30 = Idle.ctnAspect160_90 = Idle.ctnAspect235_10 = On;
        Idle.ctnNativeSize = OffChecked;
        Idle.ctnFullScreen = On;
        Idle.ctnAudioOutNoSound = Idle.ctnAudioOutNull = Idle.ctnAudioOutDsSound = On;
        Idle.ctnAudioOutWin32 = OnChecked;
        Idle.ctnReIndex = Idle.ctnParams = On;
        Idle.ctnAbout = On;
        Idle.ctnOpenUrl = On;
        TActionStates Chosen = Idle; // a medium to play again
        Chosen.ctnPlay = On;
        TActionStates Options = Chosen;
        Options.ctnPause = OnChecked;
        Options.ctnLogPlayer = OnChecked;
        Options.ctnAspectAutodetect = On;
        Options.ctnAspect160_90 = OnChecked;
        Options.ctnNativeSize = Off;
        Options.ctnFullScreen = OnChecked;
        Options.ctnAudioOutNull = OnChecked;
        Options.ctnAudioOutWin32 = On;
        Options.ctnReIndex = OnChecked;

        // Playing video and audio: the playing commands; the settings for
        // the next start show their values but cannot be changed.
        TActionStates Playing;
        Playing.ctnFileOpen = Playing.ctnPause = Playing.ctnStop = Playing.ctnFramStep = On;
        Playing.ctnBack01 = Playing.ctnBack10 = Playing.ctnBack60 = On;
        Playing.ctnForward01 = Playing.ctnForward10 = Playing.ctnForward60 = On;
        Playing.ctnSpeedDec = Playing.ctnSpeedInc = On;
        Playing.ctnOsdToogle = Playing.ctnFrameDropToogle = On;
        Playing.ctnHaveAudio = Playing.ctnHaveVideo = OnChecked;
        Playing.ctnLogPlayer = Playing.ctnProperties = Playing.ctnClose = On;
        Playing.ctnAspectAutodetect = OffChecked;
        Playing.ctnNativeSize = OnChecked;
        Playing.ctnFullScreen = On;
        Playing.ctnAudioOutWin32 = OffChecked;
        Playing.ctnMute = Playing.ctnVolumeDown = Playing.ctnVolumeUp = On;
        Playing.ctnAbout = On;
        Playing.ctnLoadSubtitles = On;
        Playing.ctnOpenUrl = On;
        Playing.ctnSavePicture = On;
        TActionStates AudioOnly = Playing;
        AudioOnly.ctnOsdToogle = AudioOnly.ctnFrameDropToogle = Off;
        AudioOnly.ctnLoadSubtitles = Off;
        AudioOnly.ctnSavePicture = Off;
        AudioOnly.ctnHaveVideo = On;
        AudioOnly.ctnNativeSize = AudioOnly.ctnFullScreen = Off;
        TActionStates VideoOnly = Playing;
        VideoOnly.ctnHaveAudio = On;
        VideoOnly.ctnMute = VideoOnly.ctnVolumeDown = VideoOnly.ctnVolumeUp = Off;
        TActionStates Paused = Playing;
        Paused.ctnPlay = On;
        Paused.ctnPause = OnChecked;
        TActionStates Speed = Playing;
        Speed.ctnSpeedDef = On;
        TActionStates Colours = Playing;
        Colours.ctnResetColor = On;

        TPopupStates All;
        All.miPosition = All.miAudioDelay = All.miVolume = All.miSpeed = All.miBrightness =
            All.miContrast = All.miSaturation = true;
        TPopupStates AudioItems; // no picture to adjust
        AudioItems.miPosition = AudioItems.miVolume = AudioItems.miSpeed = true;
        TPopupStates VideoItems = All; // no sound to adjust
        VideoItems.miAudioDelay = VideoItems.miVolume = false;

        QTest::newRow("idle") << 0 << Idle << TPopupStates();
        QTest::newRow("idle, medium chosen") << 1 << Chosen << TPopupStates();
        QTest::newRow("idle, player missing") << 2 << Idle << TPopupStates();
        QTest::newRow("idle, options set") << 3 << Options << TPopupStates();
        QTest::newRow("video and audio") << 4 << Playing << All;
        QTest::newRow("audio only") << 5 << AudioOnly << AudioItems;
        QTest::newRow("video only") << 6 << VideoOnly << VideoItems;
        QTest::newRow("paused") << 7 << Paused << All;
        QTest::newRow("speed changed") << 8 << Speed << All;
        QTest::newRow("colours changed") << 9 << Colours << All;
    }
    void ActionStates() {
        QFETCH(int, State);
        QFETCH(TActionStates, Actions);
        QFETCH(TPopupStates, Popup);
        const char *Scripts[] = {"",
                                 "",
                                 "",
                                 "",
                                 VideoAudioScript,
                                 AudioOnlyScript,
                                 VideoOnlyScript,
                                 VideoAudioScript,
                                 VideoAudioScript,
                                 VideoAudioScript};
        TFakeWindow T(QString::fromLatin1(Scripts[State]));
        TfrmMain &F = *T.F;
        QVERIFY(T.Show());
        switch (State) {
        case 0:
            break;
        case 1:
            T.P().SetMediaAddr("/media/clip.avi");
            break;
        case 2:
            T.P().SetMediaAddr("/media/clip.avi");
            T.Dir.RemovePlayer();
            break;
        case 3:
            T.P().SetMediaAddr("/media/clip.avi");
            T.P().SetAspect(mpa160_90);
            T.P().SetAudioOut(maoNull);
            T.P().SetReIndex(true);
            T.P().SetFullScreen(true);
            T.P().SetPaused(true);
            T.P().SetLogVisible(true);
            F.SetNativeSize(false);
            break;
        default:
            QVERIFY(T.Play());
            break;
        }
        if (State == 7)
            F.DoPause(nullptr);
        if (State == 8)
            F.DoSpeedInc(nullptr);
        if (State == 9)
            T.P().SetContrast(20);

        F.ActionManager->UpdateActions();
        const QString Wrong = ActionDifferences(F, Actions);
        QVERIFY2(Wrong.isEmpty(), qPrintable(Wrong));
        QVERIFY(Reported.isEmpty());
        if (State <= 3) {
            QCOMPARE(F.windowTitle(), QStringLiteral("Velmora"));
            QCOMPARE(F.Label1->text(), QStringLiteral("Drag and drop a file to play"));
            QVERIFY(!F.TrackBar()->isEnabled());
            QCOMPARE(F.TrackBar()->value(), 0);
        } else {
            QCOMPARE(F.windowTitle(), QStringLiteral("Velmora [clip one.avi]"));
            QCOMPARE(F.Label1->text(), QStringLiteral("Playing Music"));
            QVERIFY(F.TrackBar()->isEnabled());
            const QString WrongItems = PopupDifferences(F, Popup);
            QVERIFY2(WrongItems.isEmpty(), qPrintable(WrongItems));
            QCOMPARE(F.miPosition->isChecked(), true);
            QCOMPARE(F.miVolume->isChecked(), false);
        }
    }

    void IdleUpdateFollowsTheEndOfPlay() {
        TFakeWindow T(VideoAudioScript);
        TfrmMain &F = *T.F;
        QVERIFY(T.Show());
        QVERIFY(T.Play());
        F.DoTrackMenuItemClick(F.miVolume);
        // Lets the event loop turn, so the window's own idle update does the work. Nothing calls
        // UpdateActions in this test.
        Pump(100);
        QCOMPARE(F.windowTitle(), QStringLiteral("Velmora [clip one.avi]"));
        QVERIFY(F.miVolume->isChecked() && !F.miPosition->isChecked());
        QVERIFY(F.ctnStop->isEnabled());
        // Kept to show later that the label really moved when its text changed.
        const QPoint Playing = F.Label1->pos();

        F.DoStop(nullptr);
        QVERIFY(T.WaitIdle());
        Pump(100);
        QCOMPARE(F.windowTitle(), QStringLiteral("Velmora"));
        QCOMPARE(F.Label1->text(), QStringLiteral("Drag and drop a file to play"));
        QVERIFY(!F.TrackBar()->isEnabled());
        QCOMPARE(F.TrackBar()->value(), 0);
        QVERIFY(!F.ctnStop->isEnabled());
        // Placed for its new, wider text.
        const auto Place = TfrmMain::PlaceholderPlace(F.frameGeometry().size(), F.Label1->size(),
                                                      F.Image1->size());
        QCOMPARE(F.Label1->pos(), Place.Label);
        QCOMPARE(F.Image1->pos(), Place.Image);
        QVERIFY(F.Label1->pos() != Playing);
        QCOMPARE(F.TrackMode(), tmVolume); // kept for the next medium
    }

    // Idle passes that find nothing new are cut short; anything that changes
    // an action or the player's state must still reach the actions.
    void IdleUpdateCatchesEveryChange() {
        TFakeWindow T(VideoAudioScript);
        TfrmMain &F = *T.F;
        QVERIFY(T.Show());

        // While playing: a track-mode item picked again unchecks itself.
        QVERIFY(T.Play());
        Pump(50);
        QVERIFY(F.miPosition->isChecked());
        // Triggering a checkable action flips its mark, so the item of the current mode loses it
        // while the mode stays the same. An update that only watched the mode would miss this.
        F.miPosition->trigger();
        Pump(50);
        QVERIFY(F.miPosition->isChecked());
        QCOMPARE(F.TrackMode(), tmPosition);
        F.DoStop(nullptr);
        QVERIFY(T.WaitIdle());
        Pump(50);
        QVERIFY(!F.ctnPause->isChecked() && !F.ctnStop->isEnabled());

        // Changed behind the update's back: the next pass puts it back.
        F.ctnPause->setChecked(true);
        F.ctnStop->setEnabled(true);
        Pump(50);
        QVERIFY(!F.ctnPause->isChecked());
        QVERIFY(!F.ctnStop->isEnabled());

        // The player's state alone changes.
        T.P().SetAspect(mpa40_30);
        Pump(50);
        QVERIFY(F.ctnAspect40_30->isChecked() && !F.ctnAspectAutodetect->isChecked());
        QVERIFY(F.ctnPlay->isEnabled());
        T.Dir.RemovePlayer(); // nothing in the program changes, only the disk
        Pump(50);
        QVERIFY(!F.ctnPlay->isEnabled());
    }

    // Only the player has a window of its own: the widgets around it are
    // drawn into the main window's.
    void OnlyThePlayerIsNative() {
        TFakeWindow T;
        TfrmMain &F = *T.F;
        QVERIFY(T.Show());
        // internalWinId only reports a native window. winId would create one when it is missing
        // and so spoil the very thing that is tested.
        QVERIFY(F.Player()->internalWinId() != 0);
        for (QWidget *W : {static_cast<QWidget *>(F.Label1), static_cast<QWidget *>(F.Image1),
                           static_cast<QWidget *>(F.TrackBar()), static_cast<QWidget *>(F.pnl)})
            QVERIFY2(W->internalWinId() == 0, qPrintable(W->objectName()));
    }

    // ---- Commands -------------------------------------------------------------

    void PlayingCommands() {
        TFakeWindow T(VideoAudioScript);
        TfrmMain &F = *T.F;
        QVERIFY(T.Play());
        using H = void (TfrmMain::*)(QObject *);
        const struct {
            const char *Name;
            H Handler;
            QStringList Lines;
        } Cases[] = {
            {"back 1", &TfrmMain::DoBack01, {"seek -1.00", "get_time_pos"}},
            {"back 10", &TfrmMain::DoBack10, {"seek -10.00", "get_time_pos"}},
            {"back 60", &TfrmMain::DoBack60, {"seek -60.00", "get_time_pos"}},
            {"forward 1", &TfrmMain::DoForward01, {"seek +1.00", "get_time_pos"}},
            {"forward 10", &TfrmMain::DoForward10, {"seek +10.00", "get_time_pos"}},
            {"forward 60", &TfrmMain::DoForward60, {"seek +60.00", "get_time_pos"}},
            {"speed dec", &TfrmMain::DoSpeedDec, {"speed_mult +0.50", "get_property speed"}},
            {"speed inc", &TfrmMain::DoSpeedInc, {"speed_mult +2.00", "get_property speed"}},
            {"speed def", &TfrmMain::DoSpeedDef, {"speed_set +1.00", "get_property speed"}},
            {"mute", &TfrmMain::DoMuteToogle, {"mute", "get_property mute"}},
            {"osd", &TfrmMain::DoOsdToogle, {"osd"}},
            {"frame drop",
             &TfrmMain::DoFrameDropToogle,
             {"frame_drop", "get_property framedropping"}},
            {"frame step", &TfrmMain::DoFrameStep, {"get_time_pos", "frame_step"}},
            {"play after a frame step",
             &TfrmMain::DoPlay,
             {"pausing_keep_force get_time_pos", "pause"}},
            {"play while playing", &TfrmMain::DoPlay, {}},
            {"pause", &TfrmMain::DoPause, {"get_time_pos", "pause"}},
            {"play while paused", &TfrmMain::DoPlay, {"pausing_keep_force get_time_pos", "pause"}},
            {"reset colours at defaults", &TfrmMain::DoResetColor, {}},
        };
        for (const auto &C : Cases) {
            const QStringList Lines =
                T.Sent([&] { (F.*C.Handler)(nullptr); }, static_cast<int>(C.Lines.size()));
            QVERIFY2(Lines == C.Lines, qPrintable(QStringLiteral("%1: %2").arg(
                                           QLatin1String(C.Name), Lines.join(QLatin1Char('|')))));
        }
        QVERIFY(!T.P().Paused());

        // Settings for the next start are refused quietly while playing.
        const std::string Params = T.P().Params();
        F.DoAspect40_30(nullptr);
        F.DoAudioOutNull(nullptr);
        F.DoReIndex(nullptr);
        F.DoParams(nullptr);
        QCOMPARE(T.P().Aspect(), mpaAutoDetect);
        QCOMPARE(T.P().AudioOut(), maoWin32);
        QVERIFY(!T.P().ReIndex());
        QCOMPARE(T.P().Params(), Params);
        QVERIFY(Reported.isEmpty());
    }

    void IdleCommands() {
        TFakeWindow T;
        TfrmMain &F = *T.F;
        // Commands for a playing medium do nothing while idle.
        for (auto H : {&TfrmMain::DoBack01, &TfrmMain::DoForward60, &TfrmMain::DoSpeedDec,
                       &TfrmMain::DoSpeedDef, &TfrmMain::DoSpeedInc, &TfrmMain::DoMuteToogle,
                       &TfrmMain::DoResetColor, &TfrmMain::DoStop, &TfrmMain::DoPlay})
            (F.*H)(nullptr);
        QVERIFY(Reported.isEmpty());
        QVERIFY(!T.P().Active());
        // Frame step has no guard of its own: run while idle, the player
        // refuses it and the error reaches the standard report.
        F.ctnFramStep->setEnabled(true);
        F.ctnFramStep->trigger();
        QCOMPARE(Reported.size(), 1);
        QVERIFY(Reported[0].startsWith(QStringLiteral("mplayer not active, can't send command")));
    }

    void ResetColorResyncsTheTrackBar() {
        TFakeWindow T(VideoAudioScript);
        TfrmMain &F = *T.F;
        QVERIFY(T.Play());
        F.DoTrackMenuItemClick(F.miBrightness);
        QCOMPARE(F.TrackMode(), tmBrightness);
        // The thumb stands at (-85 + 100) / 2 = 7 with the half dropped.
        QCOMPARE(F.TrackBar()->value(), 7); // -85 after the start
        T.P().SetBrightness(40);
        QCOMPARE(F.TrackBar()->value(), 7); // no change event for colours
        // Two lines are expected and both are for brightness: contrast and saturation are still at
        // their defaults, and a colour that has not changed is not sent.
        const QStringList Lines = T.Sent([&] { F.DoResetColor(nullptr); }, 2);
        QCOMPARE(Lines, (QStringList{"set_property brightness -85",
                                     "osd_show_property_text brightness:-85"}));
        QCOMPARE(F.TrackBar()->value(), 7);
        F.DoTrackMenuItemClick(F.miContrast);
        // Contrast 0 lies in the middle of its scale: (0 + 100) / 2 = 50.
        QCOMPARE(F.TrackBar()->value(), 50);
    }

    void PauseWhileIdleStartsTheNextMediumPaused() {
        TFakeWindow T;
        TfrmMain &F = *T.F;
        F.DoPause(nullptr);
        QVERIFY(T.P().Paused());
        F.WMDropFiles({T.Media(QStringLiteral("clip.avi"))});
        QVERIFY(T.P().Active());
        // The pause follows the player's first commands.
        QVERIFY(T.Dir.WaitStdinLines(PlayerStartLines.size() + 1));
        QCOMPARE(T.Dir.StdinLines(), PlayerStartLines + QStringList{"pause"});
        // Play while paused resumes.
        QCOMPARE(T.Sent([&] { F.DoPlay(nullptr); }, 2),
                 (QStringList{"pausing_keep_force get_time_pos", "pause"}));
        QVERIFY(!T.P().Paused());
    }

    void PlayWhileIdleRestartsTheMedium() {
        TFakeWindow T;
        TfrmMain &F = *T.F;
        // The address is stored with quotes because of its blank. They hold the name together and
        // are taken off again, so the player sees one argument without them.
        T.P().SetMediaAddr("\"/media/a b.avi\"");
        F.DoPlay(nullptr);
        QVERIFY(T.P().Active());
        QVERIFY(T.Dir.WaitArgv());
        QCOMPARE(T.Dir.Argv().back(), QByteArray("/media/a b.avi"));
    }

    void FileOpen() {
        TFakeWindow T(VideoAudioScript);
        TfrmMain &F = *T.F;
        QVERIFY(T.Play());
        const QByteArray Pid = [&] {
            QFile P(T.Dir.File(QStringLiteral("pid.txt")));
            P.open(QIODevice::ReadOnly);
            return P.readAll().trimmed();
        }();

        // Cancelled: what plays goes on.
        WhenModal<QFileDialog>([](QFileDialog *D) { D->reject(); });
        F.DoFileOpen(nullptr);
        QVERIFY(T.P().Active());
        QVERIFY(!T.Dir.StdinLines().contains(QStringLiteral("quit")));

        // Chosen: the running player ends first, then the new medium starts.
        const QString Name = T.Dir.File(QStringLiteral("my clip.avi"));
        QFile(Name).open(QIODevice::WriteOnly);
        T.Dir.ClearRecords();
        QStringList Filters;
        QFileDialog::FileMode Mode = QFileDialog::AnyFile;
        WhenModal<QFileDialog>([Name, &Filters, &Mode](QFileDialog *D) {
            Filters = D->nameFilters();
            Mode = D->fileMode();
            // Typed in, as the list of a folder still loading may lag behind.
            auto *Edit = D->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            QVERIFY(Edit);
            Edit->setText(Name);
            static_cast<QDialog *>(D)->accept();
        });
        F.DoFileOpen(nullptr);
        // Media files first (the desktop entry's types), then all files; only
        // existing files are taken, several at once.
        QCOMPARE(Mode, QFileDialog::ExistingFiles);
        QCOMPARE(Filters.size(), 2);
        QVERIFY(Filters[0].startsWith(QLatin1String("Media files (")));
        for (const char *Glob : {"*.mp4", "*.avi", "*.mkv", "*.webm", "*.mp3", "*.ogg", "*.flac"})
            QVERIFY2(Filters[0].contains(QLatin1String(Glob)), Glob);
        QCOMPARE(Filters[1], QStringLiteral("All files (*)"));
        QVERIFY(T.P().Active());
        QCOMPARE(T.P().MediaAddr(), "\"" + Name.toStdString() + "\"");
        QVERIFY(T.Dir.WaitArgv());
        QCOMPARE(T.Dir.Argv().back(), Name.toUtf8());
        QFile P(T.Dir.File(QStringLiteral("pid.txt")));
        QVERIFY(P.open(QIODevice::ReadOnly));
        QVERIFY(P.readAll().trimmed() != Pid);
        QVERIFY(!ProcessExists(Pid.toLong()));
        QVERIFY(Reported.isEmpty());
    }

    // Several media become the queue: each one that ends by itself is
    // followed by the next, one that fails is told once and skipped (then and
    // later), Next and Previous move by key, menu and rule, a stop stays
    // stopped, and a new drop replaces the queue.
    void PlayQueue() {
        // Each run plays until the test says "go", then ends as it was told.
        const QString Plays = QStringLiteral("print ID_VIDEO_ID=0\nprint ID_LENGTH=2.00\n"
                                             "print Starting playback...\nwaitfor go\nexit 0\n");
        const QString Fails = QStringLiteral("print Cannot open file\nwaitfor go\nexit 1\n");
        TFakeWindow T(Plays, {}, TFakeWindow::PollRunning);
        TfrmMain &F = *T.F;
        QVERIFY(T.Show());
        const std::string A = T.Media("a.avi"), B = T.Media("b.avi"), C = T.Media("c.avi");
        // The medium the fake plays now, once a run has started.
        const auto Playing = [&T]() -> QByteArray {
            if (!T.Dir.WaitArgv() || !QTest::qWaitFor([&T] { return T.P().Active(); }))
                return QByteArray();
            return T.Dir.Argv().back();
        };
        // Runs Step and returns the medium the next run plays.
        const auto Then = [&](const std::function<void()> &Step) {
            T.Dir.ClearRecords();
            Step();
            return Playing();
        };
        const auto Go = [&T](const QString &NextScript) {
            T.Dir.SetScript(NextScript);
            T.P().SendCommand("go");
        };
        const auto States = [&F] {
            F.ActionManager->UpdateActions();
            return QStringLiteral("%1%2").arg(F.ctnPrevious->isEnabled() ? "p" : "-",
                                              F.ctnNext->isEnabled() ? "n" : "-");
        };

        QCOMPARE(Then([&] { F.WMDropFiles({A, B, C}); }), QByteArray(A.c_str()));
        QCOMPARE(States(), QStringLiteral("-n"));
        // The end of a, by itself: b follows; b fails: told, and c follows.
        QCOMPARE(Then([&] { Go(Fails); }), QByteArray(B.c_str()));
        QCOMPARE(Then([&] { Go(Plays); }), QByteArray(C.c_str()));
        QCOMPARE(Reported.size(), 1);
        QVERIFY2(Reported[0].contains(QLatin1String("b.avi")), qPrintable(Reported[0]));
        QCOMPARE(F.Queue().Current(), std::size_t(2));
        // b stays skipped: back from c is a, by the key and by the menu's action.
        QCOMPARE(States(), QStringLiteral("p-"));
        QCOMPARE(Then([&] { QTest::keyClick(&F, Qt::Key_Less); }), QByteArray(A.c_str()));
        QCOMPARE(States(), QStringLiteral("-n"));
        QCOMPARE(Then([&] { QTest::keyClick(&F, Qt::Key_N); }), QByteArray(C.c_str()));
        QCOMPARE(Then([&] { F.ctnPrevious->trigger(); }), QByteArray(A.c_str()));
        QCOMPARE(Then([&] { QTest::keyClick(&F, Qt::Key_Greater); }), QByteArray(C.c_str()));
        QCOMPARE(Then([&] { QTest::keyClick(&F, Qt::Key_P); }), QByteArray(A.c_str()));
        QCOMPARE(Reported.size(), 1);

        // A stop is no end by itself: nothing follows, and Play plays a again.
        QVERIFY(T.Stop());
        // The queue would move on from the event loop's next turn.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY(!T.P().Active());
        QCOMPARE(F.Queue().Current(), std::size_t(0));
        QCOMPARE(States(), QStringLiteral("-n"));
        QCOMPARE(Then([&] { F.ctnPlay->trigger(); }), QByteArray(A.c_str()));

        // A drop while playing replaces the queue; at its end the last stays.
        const std::string D = T.Media("d.avi"), E = T.Media("e.avi");
        QCOMPARE(Then([&] { F.WMDropFiles({D, E}); }), QByteArray(D.c_str()));
        QCOMPARE(F.Queue().Count(), std::size_t(2));
        QCOMPARE(States(), QStringLiteral("-n"));
        QCOMPARE(Then([&] { Go(Plays); }), QByteArray(E.c_str()));
        QCOMPARE(States(), QStringLiteral("p-"));
        Go(Plays);
        QVERIFY(T.WaitIdle());
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY(!T.P().Active());
        QCOMPARE(F.Queue().Current(), std::size_t(1));
        QCOMPARE(Reported.size(), 1);
    }

    // Open URL takes what the bus takes; a refusal is said in the box, which
    // stays open for another try.
    void OpenUrl_data() {
        QTest::addColumn<QStringList>("Typed"); // one text per showing; "" cancels
        QTest::addColumn<QString>("Said");      // in the box after the first try
        QTest::addColumn<QByteArray>("Played"); // empty: nothing
        QTest::newRow("address") << QStringList{" http://127.0.0.1:9/a%20b.mp4 "} << ""
                                 << QByteArray("http://127.0.0.1:9/a%20b.mp4");
        QTest::newRow("refused, then fixed")
            << QStringList{"udp://@:1234", "rtsp://cam/live"} << "begin with \"udp:\""
            << QByteArray("rtsp://cam/live");
        QTest::newRow("a bare path, then cancelled")
            << QStringList{"/tmp/x.avi", ""} << "neither a file address" << QByteArray();
    }
    void OpenUrl() {
        QFETCH(QStringList, Typed);
        QFETCH(QString, Said);
        QFETCH(QByteArray, Played);
        TFakeWindow T;
        TfrmMain &F = *T.F;
        int Shown = 0;
        QString Label;
        // The same box shows again at once: one watch answers every showing.
        WhenModal<QInputDialog>([&](QInputDialog *D) {
            if (Shown == 1)
                Label = D->labelText();
            const QString Text = Typed.value(Shown++);
            if (Text.isEmpty())
                return D->reject();
            D->setTextValue(Text);
            D->accept();
        });
        F.DoOpenUrl(nullptr);
        QCOMPARE(Shown, int(Typed.size()));
        QVERIFY2(Label.contains(Said), qPrintable(Label));
        QCOMPARE(T.P().Active(), !Played.isEmpty());
        if (!Played.isEmpty()) {
            QVERIFY(T.Dir.WaitArgv());
            QCOMPARE(T.Dir.Argv().back(), Played);
        }
        QVERIFY(Reported.isEmpty());
    }

    void Params() {
        TFakeWindow T;
        TfrmMain &F = *T.F;
        T.P().SetParams("-vo x11");
        QString Shown;
        WhenModal<QInputDialog>([&Shown](QInputDialog *D) {
            Shown = D->windowTitle() + "|" + D->labelText() + "|" + D->textValue();
            // The text is changed and the dialog then cancelled, so taking the text regardless of
            // the answer would show up in the next check.
            D->setTextValue(QStringLiteral("-fs"));
            D->reject();
        });
        F.DoParams(nullptr);
        QCOMPARE(Shown, QStringLiteral("Options|aditional params|-vo x11"));
        QCOMPARE(T.P().Params(), std::string("-vo x11"));
        // An accepted empty text clears the parameters; it must not be mistaken for a cancelled
        // dialog.
        WhenModal<QInputDialog>([](QInputDialog *D) {
            D->setTextValue(QString());
            D->accept();
        });
        F.DoParams(nullptr);
        QCOMPARE(T.P().Params(), std::string());
    }

    void AboutCommand() {
        TFakeWindow T;
        TfrmMain &F = *T.F;
        // About starts disabled like the other actions, and trigger would do nothing without this
        // update.
        F.ActionManager->UpdateActions();
        int Shown = 0;
        WhenModal<TfrmAbout>([&Shown](TfrmAbout *D) {
            // Counts the openings, so the check below fails when no dialog appeared, or when it
            // appeared twice.
            ++Shown;
            D->reject();
        });
        F.ctnAbout->trigger();
        QCOMPARE(Shown, 1);
    }

    // The Audio, Subtitles and Chapters menus list what the medium
    // announced (the clip's own text left out), check the current ones, and
    // switch with the player's commands; so do their keys.
    void TrackMenus() {
        TFakeWindow T(TracksScript, {}, TFakeWindow::PollRunning);
        TfrmMain &F = *T.F;
        QVERIFY(T.Show());
        QVERIFY(T.Play());
        // The start asks which tracks play.
        QVERIFY(QTest::qWaitFor([&] { return T.P().Tracks().CurrentSubtitle() == 0; }));
        for (const char *Asked :
             {"get_property switch_audio", "get_property sub_demux", "get_property sub_file"})
            QVERIFY2(T.Dir.StdinLines().contains(QLatin1String(Asked)), Asked);
        QVERIFY(QTest::qWaitFor([&] { return T.P().TimePos() >= 4.0; }));
        const auto Items = [&F](QMenu *Menu) {
            F.FillTrackMenu(Menu);
            QStringList R;
            for (QAction *A : Menu->actions())
                R << (A->isSeparator() ? QStringLiteral("-")
                                       : (A->isChecked() ? "*" : "") + A->text());
            return R;
        };
        QCOMPARE(Items(F.AudioMenu()),
                 (QStringList{"*0: eng, English", "1: deu, Deutsch", "-", "Next audio track"}));
        QCOMPARE(Items(F.SubtitleMenu()),
                 (QStringList{"Off", "*0: eng", "1: fra", "-", "Next subtitle", "*Subtitles on/off",
                              "Load subtitles..."}));
        QCOMPARE(Items(F.ChapterMenu()),
                 (QStringList{"1: Alpha Part", "*2: Beta && Part", "3: 0:00:06"}));

        // A choice in a menu, and a key: what reaches the player.
        const auto Choose = [&F](QMenu *Menu, int Index) {
            F.FillTrackMenu(Menu);
            Menu->actions().at(Index)->trigger();
        };
        const struct {
            std::function<void()> Do;
            QStringList Sent;
        } Cases[] = {
            {[&] { Choose(F.AudioMenu(), 1); }, {"switch_audio 1", "get_property switch_audio"}},
            {[&] { Choose(F.SubtitleMenu(), 2); },
             {"set_property sub_demux 1", "get_property sub_demux", "get_property sub_file"}},
            {[&] { Choose(F.SubtitleMenu(), 0); },
             {"sub_select -1", "get_property sub_demux", "get_property sub_file"}},
            {[&] { Choose(F.ChapterMenu(), 2); }, {"seek_chapter 2 1", "get_time_pos"}},
            {[&] { QTest::keyClick(&F, Qt::Key_NumberSign); },
             {"switch_audio 1", "get_property switch_audio"}},
            {[&] { QTest::keyClick(&F, Qt::Key_J); },
             {"set_property sub_demux 1", "get_property sub_demux", "get_property sub_file"}},
            {[&] { QTest::keyClick(&F, Qt::Key_V); },
             {"sub_select -1", "get_property sub_demux", "get_property sub_file"}},
            {[&] { QTest::keyClick(F.Player(), Qt::Key_PageDown); },
             {"seek_chapter 1 0", "get_time_pos"}},
            {[&] { QTest::keyClick(F.Player(), Qt::Key_PageUp); },
             {"seek_chapter -1 0", "get_time_pos"}},
        };
        for (const auto &C : Cases) {
            QStringList Lines = T.Sent(C.Do, C.Sent.size());
            QCOMPARE(Lines, C.Sent);
        }
        // With the track bar focused, Page Up and Down are its own: they
        // move the position by its page (a seek), not by a chapter.
        F.TrackBar()->setFocus();
        const QStringList ByBar =
            T.Sent([&] { QTest::keyClick(F.TrackBar(), Qt::Key_PageDown); }, 2);
        QVERIFY2(ByBar.value(0).startsWith(QLatin1String("seek ")), qPrintable(ByBar.join('|')));
        QVERIFY(Reported.isEmpty());
    }

    void ShortcutKeys() {
        TFakeWindow T(VideoAudioScript);
        TfrmMain &F = *T.F;
        QVERIFY(T.Show());
        // Right after construction every action is disabled as stored; the
        // key's fresh update enables Pause.
        QVERIFY(!F.ctnPause->isEnabled());
        QTest::keyClick(&F, Qt::Key_P, Qt::ControlModifier);
        QVERIFY(T.P().Paused());
        QTest::keyClick(&F, Qt::Key_P, Qt::ControlModifier);
        QVERIFY(!T.P().Paused());
        // Frame step is disabled while idle: the key does nothing (run, it
        // would be refused by the idle player).
        QTest::keyClick(&F, Qt::Key_R, Qt::ControlModifier);
        QVERIFY(Reported.isEmpty());

        QVERIFY(T.Play());
        const struct {
            Qt::Key Key;
            Qt::KeyboardModifiers Shift;
            const char *First;
        } Keys[] = {{Qt::Key_F2, Qt::NoModifier, "seek -1.00"},
                    {Qt::Key_F2, Qt::ShiftModifier, "seek -10.00"},
                    {Qt::Key_F2, Qt::ControlModifier, "seek -60.00"},
                    {Qt::Key_F3, Qt::NoModifier, "seek +1.00"},
                    {Qt::Key_F3, Qt::ShiftModifier, "seek +10.00"},
                    {Qt::Key_F3, Qt::ControlModifier, "seek +60.00"},
                    {Qt::Key_R, Qt::ControlModifier, "get_time_pos"},
                    // Paused by the frame step: asked so that it stays so.
                    {Qt::Key_P, Qt::ControlModifier, "pausing_keep_force get_time_pos"}};
        for (const auto &K : Keys) {
            const QStringList Lines = T.Sent([&] { QTest::keyClick(&F, K.Key, K.Shift); }, 2);
            QVERIFY2(Lines.value(0) == QLatin1String(K.First), qPrintable(Lines.join('|')));
        }
        QCOMPARE(T.Dir.StdinLines().mid(T.Dir.StdinLines().size() - 2),
                 (QStringList{"pausing_keep_force get_time_pos", "pause"}));
        // Ctrl+L shows the player's log (its menu item stays hidden) and
        // hides it again, as the command does.
        QVERIFY(!T.P().LogVisible());
        QTest::keyClick(&F, Qt::Key_L, Qt::ControlModifier);
        QVERIFY(T.P().LogVisible());
        QTest::keyClick(&F, Qt::Key_L, Qt::ControlModifier);
        QVERIFY(!T.P().LogVisible());
        QVERIFY(Reported.isEmpty());
    }

    // Space pauses and resumes as Pause does, a double-click on the picture
    // toggles full screen as the command does; neither does anything while
    // idle, nor on a medium without the picture. A focused button keeps
    // its Space; a focused track bar passes it on and does not move.
    void SpaceAndDoubleClick_data() {
        QTest::addColumn<QString>("Script");
        QTest::addColumn<bool>("Picture");
        QTest::newRow("video") << QString::fromLatin1(VideoAudioScript) << true;
        QTest::newRow("audio only") << QString::fromLatin1(AudioOnlyScript) << false;
    }
    void SpaceAndDoubleClick() {
        QFETCH(QString, Script);
        QFETCH(bool, Picture);
        TFakeWindow T(Script);
        TfrmMain &F = *T.F;
        QVERIFY(T.Show());
        QWidget *Video = F.Player();
        QTest::keyClick(&F, Qt::Key_Space);
        QTest::mouseDClick(Video, Qt::LeftButton);
        QVERIFY(!T.P().Paused());
        QVERIFY(!T.P().FullScreen());

        QVERIFY(T.Play());
        QCOMPARE(T.Sent([&] { QTest::keyClick(&F, Qt::Key_Space); }, 2),
                 (QStringList{"get_time_pos", "pause"}));
        QVERIFY(T.P().Paused());
        F.TrackBar()->setFocus();
        const int Thumb = F.TrackBar()->value();
        QCOMPARE(T.Sent([&] { QTest::keyClick(F.TrackBar(), Qt::Key_Space); }, 2),
                 (QStringList{"pausing_keep_force get_time_pos", "pause"}));
        QVERIFY(!T.P().Paused());
        QCOMPARE(F.TrackBar()->value(), Thumb);
        QToolButton Button(F.pnlBottom);
        int Clicks = 0;
        connect(&Button, &QToolButton::clicked, [&Clicks] { ++Clicks; });
        Button.setFocusPolicy(Qt::StrongFocus);
        Button.show();
        Button.setFocus();
        QTest::keyClick(&Button, Qt::Key_Space);
        QCOMPARE(Clicks, 1);
        QVERIFY(!T.P().Paused());

        QTest::mouseDClick(Video, Qt::LeftButton);
        QCOMPARE(T.P().FullScreen(), Picture);
        QCOMPARE(T.P().FullScreenApplied(), Picture);
        QTest::mouseDClick(Video, Qt::LeftButton);
        QVERIFY(!T.P().FullScreen());
        QVERIFY(!T.P().FullScreenApplied());
        QVERIFY(Reported.isEmpty());
    }

    // The keys a person tries first, as the keyboard delivers them to the
    // window: what each sends to the player, with the focus on the window
    // and with the focus moved to the track bar by Tab, where the arrows
    // move the thumb (the release seeks there) instead of seeking by 10 and
    // 60 seconds. The position is half-way (60 of 120 s): thumb 50.
    void Keys_data() {
        QTest::addColumn<int>("Key");
        QTest::addColumn<int>("Shift");
        QTest::addColumn<bool>("OnBar");
        QTest::addColumn<bool>("SpeedChanged");
        QTest::addColumn<int>("Count");
        QTest::addColumn<QString>("Sent"); // a pattern of the lines, "|" between them
        QTest::addColumn<bool>("FullScreen");
        const int None = int(Qt::NoModifier), Pad = int(Qt::KeypadModifier);
        const QString Seek = QStringLiteral("^seek %1\\|get_time_pos$");
        const QString Volume = QStringLiteral("^volume %1\\|get_property volume$");
        QTest::newRow("Left") << +Qt::Key_Left << None << false << false << 2
                              << Seek.arg("-10\\.00") << false;
        QTest::newRow("Right") << +Qt::Key_Right << None << false << false << 2
                               << Seek.arg("\\+10\\.00") << false;
        QTest::newRow("Up") << +Qt::Key_Up << None << false << false << 2 << Seek.arg("\\+60\\.00")
                            << false;
        QTest::newRow("Down") << +Qt::Key_Down << None << false << false << 2
                              << Seek.arg("-60\\.00") << false;
        QTest::newRow("M") << +Qt::Key_M << None << false << false << 2
                           << QStringLiteral("^mute\\|get_property mute$") << false;
        QTest::newRow("9") << +Qt::Key_9 << None << false << false << 2 << Volume.arg("-1")
                           << false;
        QTest::newRow("/") << +Qt::Key_Slash << None << false << false << 2 << Volume.arg("-1")
                           << false;
        QTest::newRow("0") << +Qt::Key_0 << None << false << false << 2 << Volume.arg("\\+1")
                           << false;
        QTest::newRow("*") << +Qt::Key_Asterisk << None << false << false << 2 << Volume.arg("\\+1")
                           << false;
        QTest::newRow("* on the keypad")
            << +Qt::Key_Asterisk << Pad << false << false << 2 << Volume.arg("\\+1") << false;
        QTest::newRow("/ on the keypad")
            << +Qt::Key_Slash << Pad << false << false << 2 << Volume.arg("-1") << false;
        QTest::newRow("[") << +Qt::Key_BracketLeft << None << false << false << 2
                           << QStringLiteral("^speed_mult \\+0\\.50\\|get_property speed$")
                           << false;
        QTest::newRow("]") << +Qt::Key_BracketRight << None << false << false << 2
                           << QStringLiteral("^speed_mult \\+2\\.00\\|get_property speed$")
                           << false;
        QTest::newRow("Backspace, speed changed")
            << +Qt::Key_Backspace << None << false << true << 2
            << QStringLiteral("^speed_set \\+1\\.00\\|get_property speed$") << false;
        QTest::newRow("Backspace, normal speed")
            << +Qt::Key_Backspace << None << false << false << 0 << QStringLiteral("^$") << false;
        QTest::newRow(".") << +Qt::Key_Period << None << false << false << 2
                           << QStringLiteral("^get_time_pos\\|frame_step$") << false;
        QTest::newRow("F") << +Qt::Key_F << None << false << false << 0 << QStringLiteral("^$")
                           << true;
        QTest::newRow("Shift+F3 as before") << +Qt::Key_F3 << int(Qt::ShiftModifier) << false
                                            << false << 2 << Seek.arg("\\+10\\.00") << false;
        // On the focused track bar: a step of the thumb, about a second here,
        // to the place it points at (the player at 60 s of 120).
        QTest::newRow("Left on the bar") << +Qt::Key_Left << None << true << false << 2
                                         << Seek.arg("\\+5[89]\\.[0-9][0-9] 2") << false;
        QTest::newRow("Right on the bar") << +Qt::Key_Right << None << true << false << 2
                                          << Seek.arg("\\+6[01]\\.[0-9][0-9] 2") << false;
        QTest::newRow("Up on the bar") << +Qt::Key_Up << None << true << false << 2
                                       << Seek.arg("\\+6[01]\\.[0-9][0-9] 2") << false;
        QTest::newRow("Down on the bar") << +Qt::Key_Down << None << true << false << 2
                                         << Seek.arg("\\+5[89]\\.[0-9][0-9] 2") << false;
        QTest::newRow("End on the bar")
            << +Qt::Key_End << None << true << false << 2 << Seek.arg("\\+118\\.80 2") << false;
        // The window's other keys still work there.
        QTest::newRow("M on the bar") << +Qt::Key_M << None << true << false << 2
                                      << QStringLiteral("^mute\\|get_property mute$") << false;
        QTest::newRow("0 on the bar")
            << +Qt::Key_0 << None << true << false << 2 << Volume.arg("\\+1") << false;
        QTest::newRow("F on the bar")
            << +Qt::Key_F << None << true << false << 0 << QStringLiteral("^$") << true;
    }
    void Keys() {
        QFETCH(int, Key);
        QFETCH(int, Shift);
        QFETCH(bool, OnBar);
        QFETCH(bool, SpeedChanged);
        QFETCH(int, Count);
        QFETCH(QString, Sent);
        QFETCH(bool, FullScreen);
        TFakeWindow T(QStringLiteral("time 60.0\n") + QLatin1String(VideoAudioScript));
        TfrmMain &F = *T.F;
        QVERIFY(T.Show());
        QVERIFY(T.Play());
        T.P().TimerTick();
        QVERIFY(T.DispatchUntil([&] { return F.TrackBar()->value() == 50; }));
        if (SpeedChanged)
            T.P().SpeedMult(2.0);
        QWindow *Window = F.windowHandle();
        if (OnBar) {
            QTest::keyClick(Window, Qt::Key_Tab);
            QVERIFY(F.TrackBar()->hasFocus());
        }
        const QStringList Lines = T.Sent(
            [&] { QTest::keyClick(Window, Qt::Key(Key), Qt::KeyboardModifiers(Shift)); }, Count);
        const QString Joined = Lines.join(QLatin1Char('|'));
        QVERIFY2(QRegularExpression(Sent).match(Joined).hasMatch(), qPrintable(Joined));
        QCOMPARE(T.P().FullScreen(), FullScreen);
        // In full screen the track bar is away, and with it the focus.
        QCOMPARE(F.TrackBar()->hasFocus(), OnBar && !FullScreen);
        QVERIFY(Reported.isEmpty());
    }

    // The track bar has the arrows only while the person keeps the focus
    // there: Esc or a click on it gives them back to the window; nothing
    // but Tab gives them to it (not a click, not the window's activation).
    void TrackBarTakesTheKeysOnlyByTab() {
        TFakeWindow T(VideoAudioScript);
        TfrmMain &F = *T.F;
        QVERIFY(T.Show());
        QVERIFY(T.Play());
        TMZTrackBar *Bar = F.TrackBar();
        QWindow *Window = F.windowHandle();
        const auto Left = [&] {
            return T.Sent([&] { QTest::keyClick(Window, Qt::Key_Left); }, 2).value(0);
        };
        QVERIFY(!Bar->hasFocus());
        QCOMPARE(Left(), QStringLiteral("seek -10.00"));
        QTest::mouseClick(Bar, Qt::LeftButton, Qt::NoModifier, Bar->rect().center());
        QVERIFY(!Bar->hasFocus());
        QCOMPARE(Left(), QStringLiteral("seek -10.00"));

        QTest::keyClick(Window, Qt::Key_Tab);
        QVERIFY(Bar->hasFocus());
        QTest::keyClick(Window, Qt::Key_Escape);
        QVERIFY(!Bar->hasFocus());
        QCOMPARE(Left(), QStringLiteral("seek -10.00"));
        QTest::keyClick(Window, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(Bar->hasFocus());
        QTest::mouseClick(Bar, Qt::LeftButton, Qt::NoModifier, Bar->rect().center());
        QVERIFY(!Bar->hasFocus());
        QCOMPARE(Left(), QStringLiteral("seek -10.00"));

        // The picture, clicked, takes the focus; Tab from there goes to the
        // track bar, and the window's activation brings it back there.
        QTest::mouseClick(F.Player(), Qt::LeftButton);
        QTest::keyClick(Window, Qt::Key_Tab);
        QVERIFY(Bar->hasFocus());
        QVERIFY(Reported.isEmpty());
    }

    // The mouse on the picture and on the black around it: the wheel steps
    // the volume (the readout shows it), the right button opens the Play
    // and Options menus with Full screen, a double-click toggles full
    // screen, a click opens nothing. Idle, the placeholder shows (nothing
    // covers it) and a click on it shows the about box.
    void MouseOnThePicture() {
        TFakeWindow T(VideoAudioScript);
        TfrmMain &F = *T.F;
        QVERIFY(T.Show());
        int Abouts = 0;
        const auto CountAbout = [&Abouts] {
            WhenModal<TfrmAbout>([&Abouts](TfrmAbout *D) {
                ++Abouts;
                D->reject();
            });
        };
        QVERIFY(PumpUntil([&] { return F.ctnFileOpen->isEnabled(); }));
        QVERIFY(F.Player()->isHidden());
        QVERIFY(!F.pnl->autoFillBackground());
        QVERIFY(F.Label1->isVisible() && F.Image1->isVisible());
        QCOMPARE(F.pnl->childAt(F.Label1->geometry().center()), F.Label1);
        CountAbout();
        QTest::mouseClick(F.Label1, Qt::LeftButton);
        QCOMPARE(Abouts, 1);
        CountAbout();
        QTest::mouseClick(F.Image1, Qt::LeftButton);
        QCOMPARE(Abouts, 2);
        // The bare panel beside it is no placeholder.
        QTest::mouseClick(F.pnl, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
        QCOMPARE(Abouts, 2);

        QVERIFY(T.Play());
        QVERIFY(F.Player()->isVisible());
        QVERIFY(F.pnl->autoFillBackground());
        // Wider than the picture: black bars left and right.
        F.resize(F.width() + 300, F.height());
        QVERIFY(PumpUntil([&] { return F.Player()->x() > 50; }));
        const QPoint Bar(F.Player()->x() / 2, F.pnl->height() / 2);
        QCOMPARE(F.pnl->childAt(Bar), nullptr);

        QTest::mouseClick(F.pnl, Qt::LeftButton, Qt::NoModifier, Bar);
        QTest::mouseClick(F.Player(), Qt::LeftButton);
        QCOMPARE(Abouts, 2);
        QTest::mouseDClick(F.pnl, Qt::LeftButton, Qt::NoModifier, Bar);
        QVERIFY(T.P().FullScreen());
        QTest::mouseDClick(F.pnl, Qt::LeftButton, Qt::NoModifier, Bar);
        QVERIFY(!T.P().FullScreen());

        const auto Wheel = [&](QWidget *W, QPoint At, int Angle) {
            QWheelEvent E(At, W->mapToGlobal(At), QPoint(), QPoint(0, Angle), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(W, &E);
        };
        const QPoint Middle = F.Player()->rect().center();
        QCOMPARE(T.Sent([&] { Wheel(F.Player(), Middle, 120); }, 2),
                 (QStringList{"volume +1", "get_property volume"}));
        QCOMPARE(F.lblTime->text(), QStringLiteral("Volume 10"));
        QCOMPARE(
            T.Sent([&] { Wheel(F.pnl, Bar, -240); }, 4),
            (QStringList{"volume -1", "get_property volume", "volume -1", "get_property volume"}));
        // A fine wheel: a step once its turns make a notch.
        QCOMPARE(T.Sent([&] { Wheel(F.Player(), Middle, 60); }, 0), QStringList());
        QCOMPARE(T.Sent([&] { Wheel(F.Player(), Middle, 60); }, 2),
                 (QStringList{"volume +1", "get_property volume"}));
        // The readout goes back to the time.
        QTRY_VERIFY_WITH_TIMEOUT(F.lblTime->text().contains(QLatin1String(" / 2:00")),
                                 TfrmMain::VolumeShownMs * 3);

        QContextMenuEvent Menu(QContextMenuEvent::Mouse, Middle, F.Player()->mapToGlobal(Middle));
        QCoreApplication::sendEvent(F.Player(), &Menu);
        QVERIFY(Menu.isAccepted());
        QTRY_VERIFY(F.pppPicture->isVisible());
        QCOMPARE(Shown(F.pppPicture),
                 (QStringList{"Pla&y", "&Options", "&Audio", "&Subtitles", "&Chapters", "-",
                              "&Full screen\t" +
                                  QKeySequence(Qt::Key_F).toString(QKeySequence::NativeText)}));
        QCOMPARE(Shown(F.pppPicture->actions()[0]->menu()), Shown(MenuOf(F, "Pla&y")));
        QCOMPARE(Shown(F.pppPicture->actions()[1]->menu()), Shown(MenuOf(F, "&Options")));
        F.pppPicture->close();
        QCOMPARE(Abouts, 2);
        QVERIFY(Reported.isEmpty());
    }

    // Dragging the thumb in Position mode: a tip with the time a release
    // there goes to; in other modes none.
    void DragShowsTheTime() {
        TFakeWindow T(VideoAudioScript);
        TfrmMain &F = *T.F;
        QVERIFY(T.Show());
        QVERIFY(T.Play());
        TMZTrackBar *Bar = F.TrackBar();
        const auto Drag = [&](int X) {
            const QPoint At(X, Bar->height() / 2);
            QCursor::setPos(Bar->mapToGlobal(At));
            QMouseEvent E(QEvent::MouseMove, QPointF(At), Bar->mapToGlobal(QPointF(At)),
                          Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(Bar, &E);
        };
        // Where a release goes (of 2:00): the same arithmetic as the release.
        const int X = Bar->width() / 4;
        const int P = TrackBarMouseValue(X, 0, Bar->maximum(), Bar->width());
        Drag(X);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(),
                 QString::fromStdString(TfrmMain::TimeText(120.0 * P / 100, false)));
        Drag(Bar->width() + 40);
        QTRY_COMPARE(QToolTip::text(), QStringLiteral("1:58"));
        QMouseEvent Up(QEvent::MouseButtonRelease, QPointF(4, 4), Bar->mapToGlobal(QPointF(4, 4)),
                       Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Bar, &Up);
        QTRY_VERIFY(!QToolTip::isVisible());
        F.DoTrackMenuItemClick(F.miVolume);
        Drag(X);
        QVERIFY(!QToolTip::isVisible());
    }

    // The readout follows the player's position; in any mode but Position
    // a label says what the track bar adjusts; an audio medium's bottom bar
    // says what plays.
    void Readout() {
        TFakeWindow T(QStringLiteral("time 62.5\n") + QLatin1String(VideoAudioScript));
        TfrmMain &F = *T.F;
        QVERIFY(T.Show());
        QCOMPARE(F.lblTime->text(), QString());
        QVERIFY(T.Play());
        T.P().TimerTick();
        QVERIFY(T.DispatchUntil([&] { return T.P().TimePos() >= 62.5; }));
        // The readout follows in the window's idle update.
        QVERIFY2(PumpUntil([&] { return F.lblTime->text() == QLatin1String("1:02 / 2:00"); }),
                 qPrintable(F.lblTime->text()));
        QVERIFY(!F.lblTrackMode->isVisible());
        QVERIFY(!F.lblTitle->isVisible());
        // A window too narrow for both shows the elapsed time alone.
        const QSize Wide = F.size();
        F.resize(300, Wide.height());
        QVERIFY2(PumpUntil([&] { return F.lblTime->text() == QLatin1String("1:02"); }),
                 qPrintable(F.lblTime->text()));
        QVERIFY(F.TrackBar()->width() >= MinTrackBarWidth);
        F.resize(Wide);
        QVERIFY(PumpUntil([&] { return F.lblTime->text() == QLatin1String("1:02 / 2:00"); }));
        F.DoTrackMenuItemClick(F.miVolume);
        QVERIFY(F.lblTrackMode->isVisible());
        QCOMPARE(F.lblTrackMode->text(), QStringLiteral("Volume 10"));
        F.TrackBar()->setValue(91);
        QCOMPARE(F.lblTrackMode->text(), QStringLiteral("Volume 91"));
        // The popup shows the one mode checked.
        QVERIFY(PumpUntil([&] { return F.miVolume->isChecked(); }));
        F.miAudioDelay->trigger();
        QCOMPARE(F.TrackMode(), tmAudioDelay);
        QVERIFY(F.miAudioDelay->isChecked() && !F.miVolume->isChecked());
        QCOMPARE(F.lblTrackMode->text(), QStringLiteral("Audio delay 0.0 seconds"));
        F.DoTrackMenuItemClick(F.miPosition);
        QVERIFY(!F.lblTrackMode->isVisible());
        QVERIFY(T.Stop());
        QVERIFY(PumpUntil([&] { return F.lblTime->text().isEmpty(); }));

        TFakeWindow A(QStringLiteral("print ID_CLIP_INFO_NAME0=Title\n"
                                     "print ID_CLIP_INFO_VALUE0=Night Song\n") +
                      QLatin1String(AudioOnlyScript));
        QVERIFY(A.Show());
        QVERIFY(A.Play());
        QVERIFY(PumpUntil([&] { return A.F->lblTitle->isVisible(); }));
        QCOMPARE(A.F->lblTitle->text(), QStringLiteral("Night Song"));
        QCOMPARE(A.F->lblTime->text(), QStringLiteral("0:00 / 1:00"));
        QVERIFY(A.Stop());
        QVERIFY(PumpUntil([&] { return !A.F->lblTitle->isVisible(); }));
        QVERIFY(Reported.isEmpty());
    }

    // At the poll's tick the readout shows a second the position is within
    // 40 ms of (what the tick's answer moved a little later), never one
    // further ahead, and never while paused.
    void ReadoutAtTheTick_data() {
        QTest::addColumn<double>("speed");
        QTest::addColumn<int>("after"); // ms from the answer 61.9 to the tick
        QTest::addColumn<bool>("paused");
        QTest::addColumn<QString>("expected");
        QTest::newRow("40 ms before the second") << 1.0 << 60 << false << "1:02 / 2:00";
        QTest::newRow("50 ms before the second") << 1.0 << 50 << false << "1:01 / 2:00";
        QTest::newRow("at speed 2, 40 ms (0.08 s of it) before")
            << 2.0 << 10 << false << "1:02 / 2:00";
        QTest::newRow("at speed 2, 50 ms before") << 2.0 << 0 << false << "1:01 / 2:00";
        QTest::newRow("paused 40 ms before") << 1.0 << 60 << true << "1:01 / 2:00";
    }

    void ReadoutAtTheTick() {
        QFETCH(double, speed);
        QFETCH(int, after);
        QFETCH(bool, paused);
        QFETCH(QString, expected);
        TFakeWindow T(QStringLiteral("time 61.9\nanswer speed %1\n").arg(speed, 0, 'f', 6) +
                      QLatin1String(VideoAudioScript));
        TfrmMain &F = *T.F;
        QVERIFY(T.Show());
        QVERIFY(T.Play());
        if (speed != 1.0) {
            T.P().SpeedSet(speed);
            QVERIFY(T.DispatchUntil([&] { return T.P().Speed() == speed; }));
        }
        std::atomic<std::uint32_t> Clock{5000};
        platform::SetTickCountSource([&] { return Clock.load(); });
        T.P().TimerTick();
        QVERIFY(T.DispatchUntil([&] { return T.P().TimePos() == 61.9; }));
        Clock = 5000 + after;
        if (paused) {
            T.P().SetPaused(true);
            QVERIFY(T.DispatchUntil([&] { return !T.P().TimePosPending(); }));
        }
        T.P().TimerTick();
        QCOMPARE(F.lblTime->text(), expected);
        // The second shown early stays shown while the position comes to it.
        Clock = 5000 + after + 5;
        const unsigned Pass = F.ActionManager->UpdatePass();
        QVERIFY(PumpUntil([&] { return F.ActionManager->UpdatePass() > Pass; }));
        QCOMPARE(F.lblTime->text(), expected);
        platform::SetTickCountSource({});
        QVERIFY(Reported.isEmpty());
    }

    // In full screen the bottom controls come over the lower edge of the
    // picture when the pointer moves and go, with the pointer, once it has
    // rested; Esc brings the window back as it was.
    void ControlsInFullScreen() {
        TFakeWindow T(VideoAudioScript);
        TfrmMain &F = *T.F;
        QVERIFY(T.Show());
        QVERIFY(T.Play());
        const QRect Bottom = F.pnlBottom->geometry();
        QTest::mouseDClick(F.Player(), Qt::LeftButton);
        QVERIFY(T.P().FullScreenApplied());
        QVERIFY(F.isFullScreen());
        QVERIFY(!F.pnlBottom->isVisible());
        QVERIFY(!F.ControlsOverPicture());
        const auto Move = [&](QPoint At) {
            QCursor::setPos(F.Player()->mapToGlobal(At));
            QMouseEvent E(QEvent::MouseMove, QPointF(At), F.Player()->mapToGlobal(QPointF(At)),
                          Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(F.Player(), &E);
        };
        // No move of the pointer: nothing comes.
        Move(F.Player()->mapFromGlobal(QCursor::pos()));
        QVERIFY(!F.ControlsOverPicture());
        Move(QPoint(20, 20));
        QVERIFY(F.ControlsOverPicture());
        QElapsedTimer Clock;
        Clock.start();
        QVERIFY(F.pnlBottom->isVisible());
        QVERIFY(F.TrackBar()->isVisible() && F.lblTime->isVisible());
        const QRect Over(F.pnlBottom->mapTo(&F, QPoint(0, 0)), F.pnlBottom->size());
        QCOMPARE(Over.bottom(), F.height() - 1);
        QCOMPARE(Over.width(), F.width());
        QVERIFY(QRect(F.pnl->mapTo(&F, QPoint(0, 0)), F.pnl->size()).contains(Over));
        QCOMPARE(F.Player()->cursor().shape(), Qt::ArrowCursor);
        QTRY_VERIFY_WITH_TIMEOUT(!F.ControlsOverPicture(), TfrmMain::ControlsShownMs * 3);
        QVERIFY(Clock.elapsed() >= TfrmMain::ControlsShownMs * 95 / 100);
        QCOMPARE(F.Player()->cursor().shape(), Qt::BlankCursor);
        // Keys work as in the window.
        QCOMPARE(T.Sent([&] { QTest::keyClick(F.windowHandle(), Qt::Key_Right); }, 2).value(0),
                 QStringLiteral("seek +10.00"));
        Move(QPoint(40, 40));
        QVERIFY(F.ControlsOverPicture());
        QTest::keyClick(F.windowHandle(), Qt::Key_Escape);
        QVERIFY(!T.P().FullScreen());
        QTRY_VERIFY(!F.isFullScreen());
        QVERIFY(!F.ControlsOverPicture());
        QCOMPARE(F.pnlBottom->parentWidget(), F.ClientArea);
        QTRY_COMPARE(F.pnlBottom->geometry(), Bottom);
        QVERIFY(F.pnlBottom->isVisible());
        QCOMPARE(F.Player()->cursor().shape(), Qt::ArrowCursor);
        QVERIFY(Reported.isEmpty());
    }

    // ---- Drops and the command line -------------------------------------------

    void Drops() {
        TFakeWindow T(QStringLiteral("ignorequit\nprint READY\n"));
        TfrmMain &F = *T.F;
        // Two files: the first plays.
        const std::string First = T.Media(QStringLiteral("first one.avi"));
        F.WMDropFiles({First, T.Media(QStringLiteral("second.avi"))});
        QVERIFY(T.P().Active());
        QCOMPARE(T.P().MediaAddr(), "\"" + First + "\"");
        QVERIFY(T.Dir.WaitArgv());
        QCOMPARE(T.Dir.Argv().back(), QByteArray::fromStdString(First));
        const long FirstPid = T.P().ProcessId();

        // A drop on a playing window ends the player at once, even one that
        // ignores quit, and starts the new medium.
        T.Dir.ClearRecords();
        const std::string Third = T.Media(QStringLiteral("third.avi"));
        F.WMDropFiles({Third});
        QVERIFY(T.P().Active());
        QVERIFY(T.P().ProcessId() != FirstPid);
        QVERIFY(!ProcessExists(FirstPid));
        QVERIFY(T.Dir.WaitArgv());
        QCOMPARE(T.Dir.Argv().back(), QByteArray::fromStdString(Third));

        // A drop without files stops what plays and starts nothing.
        F.WMDropFiles({});
        QVERIFY(T.Dir.WaitStdinLines(PlayerStartLines.size() + 1));
        QCOMPARE(T.Dir.StdinLines(), PlayerStartLines + QStringList{"quit"});
        QVERIFY(T.Stop());

        // A name with double quotes plays; it reaches the player as exactly
        // one argument.
        const std::string Quoted = T.Media(QStringLiteral("say \"hi\".avi"));
        T.Dir.ClearRecords();
        F.WMDropFiles({Quoted});
        QVERIFY(T.P().Active());
        QVERIFY(T.Dir.WaitArgv());
        QCOMPARE(T.Dir.Argv().back(), QByteArray::fromStdString(Quoted));
        const std::vector<QByteArray> Args = T.Dir.Argv();
        QCOMPARE(std::count(Args.begin(), Args.end(), QByteArray::fromStdString(Quoted)), 1);
        QVERIFY(T.Stop());
        QVERIFY(Reported.isEmpty());

        // Refused, nothing starts, the person is told once: a file that does
        // not exist.
        const std::string Missing = T.Media(QStringLiteral("gone.avi"));
        QFile::remove(QString::fromStdString(Missing));
        F.WMDropFiles({Missing});
        QVERIFY(!T.P().Active());
        QCOMPARE(Reported.size(), 1);
        // Named whole.
        QVERIFY2(Reported.back().contains(
                     QString::fromStdString("\"" + Missing + "\": there is no such file")),
                 qPrintable(Reported.back()));

        // A long path goes to the player whole (a cut one would name another
        // file, or none).
        const QString Folder = QString(200, QLatin1Char('d'));
        const std::string Long =
            T.Media(Folder + "/" + Folder + "/" + Folder + "/" + QString(200, QLatin1Char('x')));
        QVERIFY(Long.size() > 800);
        T.Dir.ClearRecords();
        F.WMDropFiles({Long});
        QVERIFY(T.P().Active());
        QCOMPARE(T.P().MediaAddr(), Long);
        QVERIFY(T.Dir.WaitArgv());
        QCOMPARE(T.Dir.Argv().back(), QByteArray::fromStdString(Long));
        QCOMPARE(Reported.size(), 1);
    }

    // Opening one medium after another leaves the window's memory where it
    // was: RSS after 1,000 opens (each replacing the playing medium, as a
    // drop does) stays within 1 MB of what it was after the first 50. The
    // log keeps every run's lines by design; it is cleared at each open,
    // so that what is measured is everything else.
    void OpensKeepMemoryFlat() {
        TFakeWindow T(QStringLiteral("print ID_VIDEO_ID=0\nprint ID_LENGTH=12.50\n"
                                     "print Starting playback...\nprint READY\n"));
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        // The sanitizers' allocators keep freed memory aside: the resident
        // size says nothing there (LeakSanitizer checks for leaks).
        constexpr bool Sanitized = true;
#else
        constexpr bool Sanitized = false;
#endif
        const int Opens = qEnvironmentVariableIntValue("VELMORA_OPENS") > 0
                              ? qEnvironmentVariableIntValue("VELMORA_OPENS")
                          : Sanitized ? 200
                                      : 1000;
        const std::string Names[] = {T.Media(QStringLiteral("a.avi")),
                                     T.Media(QStringLiteral("b b.avi"))};
        long Rss0 = 0;
        QElapsedTimer Clock;
        Clock.start();
        for (int I = 0; I < Opens; ++I) {
            T.P().LogForm()->DoClearClick();
            QVERIFY2(T.Play(Names[I % 2]), qPrintable(QStringLiteral("open %1").arg(I)));
            if (I == 49)
                Rss0 = RssKb();
        }
        QVERIFY(T.Stop());
        const long Rss = RssKb();
        qInfo("%d opens in %lld ms; RSS %ld kB after 50, %ld kB after all (%+ld kB)", Opens,
              Clock.elapsed(), Rss0, Rss, Rss - Rss0);
        QVERIFY(Rss0 > 0);
        if (!Sanitized)
            QVERIFY2(Rss - Rss0 < 1024,
                     qPrintable(QStringLiteral("RSS grew by %1 kB").arg(Rss - Rss0)));
        QVERIFY(Reported.isEmpty());
    }

    // A second request to open a medium that comes while the first one is
    // still under way (while the running player ends): the last request
    // wins, and only one run starts for the two. After a run nothing is
    // waited for: the first request starts its run at once, and the second
    // replaces it.
    void OverlappingOpens_data() {
        QTest::addColumn<bool>("Playing");
        QTest::addColumn<bool>("SecondByFileOpen");
        QTest::addColumn<int>("Runs"); // runs started for the two requests
        QTest::newRow("after a run, two drops") << false << false << 2;
        QTest::newRow("after a run, drop then File open") << false << true << 2;
        QTest::newRow("playing, two drops") << true << false << 1;
    }
    void OverlappingOpens() {
        QFETCH(bool, Playing);
        QFETCH(bool, SecondByFileOpen);
        QFETCH(int, Runs);
        TFakeWindow T(QStringLiteral("ignorequit\nprint READY\n"));
        TfrmMain &F = *T.F;
        QVERIFY(T.Play());
        if (!Playing) {
            // Idle again: the next open has nothing to wait for.
            QVERIFY(T.Stop());
        }
        const int RunsBefore = T.P().LogForm()->Text().count(QStringLiteral("command line:"));
        const std::string A = T.Media(QStringLiteral("a.avi"));
        const std::string B = T.Media(QStringLiteral("b.avi"));
        T.Dir.ClearRecords();
        // The second request arrives while the first handler lets events in.
        QTimer::singleShot(0, &F, [&] {
            if (SecondByFileOpen) {
                WhenModal<QFileDialog>([&](QFileDialog *D) {
                    D->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))
                        ->setText(QString::fromStdString(B));
                    static_cast<QDialog *>(D)->accept();
                });
                F.DoFileOpen(nullptr);
            } else {
                F.WMDropFiles({B});
            }
        });
        F.WMDropFiles({A});
        QVERIFY(T.Dir.WaitArgv());
        QTest::qWait(200);
        QVERIFY(T.P().Active());
        QCOMPARE(T.P().MediaAddr(), B);
        QCOMPARE(T.Dir.Argv().back(), QByteArray::fromStdString(B));
        QCOMPARE(T.P().LogForm()->Text().count(QStringLiteral("command line:")), RunsBefore + Runs);
        QVERIFY(Reported.isEmpty());
    }

    void DropEvent() {
        TFakeWindow T;
        TfrmMain &F = *T.F;
        QMimeData Data;
        const std::string Name = T.Media(QStringLiteral("dropped clip.avi"));
        Data.setUrls({QUrl::fromLocalFile(QString::fromStdString(Name))});
        // A drop is accepted only after its enter event, so both are sent in the order in which a
        // real drag delivers them.
        QDragEnterEvent Enter(QPoint(10, 10), Qt::CopyAction, &Data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(&F, &Enter);
        QVERIFY(Enter.isAccepted());
        QDropEvent Drop(QPointF(10, 10), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&F, &Drop);
        // Opened once the drop's handler has returned: the drag source
        // waits for nothing.
        QVERIFY(!T.P().Active());
        QTRY_VERIFY(T.P().Active());
        QCOMPARE(T.P().MediaAddr(), "\"" + Name + "\"");

        // An error inside the drop goes to the report, and the drop ends.
        QVERIFY(T.Stop());
        // The player is removed only after the earlier run has ended, so the next start fails for
        // this reason alone.
        T.Dir.RemovePlayer();
        QDragEnterEvent EnterAgain(QPoint(10, 10), Qt::CopyAction, &Data, Qt::LeftButton,
                                   Qt::NoModifier);
        QCoreApplication::sendEvent(&F, &EnterAgain);
        QDropEvent Again(QPointF(10, 10), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&F, &Again);
        // The opening is put off until the handler has returned, so its error cannot have been
        // reported yet; the wait below lets it arrive.
        QVERIFY(Reported.isEmpty());
        // Plain words, the file and the packages; the engine's own words stay.
        QTRY_COMPARE(Reported.size(), 1);
        for (const char *Part : {"\"dropped clip.avi\"", "(mplayer not found)",
                                 "package \"velmora\"", "package \"mplayer\""})
            QVERIFY2(Reported.front().contains(QLatin1String(Part)), qPrintable(Reported.front()));
        QVERIFY(!T.P().Active());

        // A player program that cannot be run says so too.
        Reported.clear();
        QFile Blocked(T.Dir.File(QStringLiteral("VideoPlayer.DLL")));
        QVERIFY(Blocked.open(QIODevice::WriteOnly));
        Blocked.close();
        // The file is there but has no execute permission, which makes this a different failure
        // from a missing program.
        QVERIFY(Blocked.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        ui::Guarded([&] { F.WMDropFiles({Name}); });
        QCOMPARE(Reported.size(), 1);
        QVERIFY2(Reported.front().contains(QLatin1String("VideoPlayer.DLL cannot be started")),
                 qPrintable(Reported.front()));
        QVERIFY(!T.P().Active());
    }

    // A refused drop answers the drag source at once and stops nothing;
    // the report comes after, in one box that a later report joins.
    void RefusedDropReportsLater() {
        TFakeWindow T(QStringLiteral("print READY\n"));
        TfrmMain &F = *T.F;
        QVERIFY(T.Play());
        // init had installed the collecting handler. This test looks at the boxes themselves, so
        // Reported stays out of it.
        ui::SetExceptionHandler(nullptr); // the real message box
        // Searches the application's top-level windows anew at each call, so no pointer to a box
        // that has closed in the meantime is kept.
        const auto Boxes = [] {
            QList<QMessageBox *> Shown;
            for (QWidget *W : QApplication::topLevelWidgets())
                if (auto *Box = qobject_cast<QMessageBox *>(W); Box && Box->isVisible())
                    Shown << Box;
            return Shown;
        };
        const auto DropUri = [&](const QByteArray &Uri) {
            QMimeData Data;
            // The list is given as raw bytes, each address ended by CR LF as the text/uri-list
            // format asks, so the address arrives exactly as written here.
            Data.setData(QStringLiteral("text/uri-list"), Uri + "\r\n");
            QDragEnterEvent Enter(QPoint(10, 10), Qt::CopyAction, &Data, Qt::LeftButton,
                                  Qt::NoModifier);
            QCoreApplication::sendEvent(&F, &Enter);
            QDropEvent Drop(QPointF(10, 10), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
            QElapsedTimer Clock;
            Clock.start();
            QCoreApplication::sendEvent(&F, &Drop);
            // The time covers the drop event alone, because the clock starts after the enter event
            // has been handled.
            return Clock.elapsed();
        };
        // A box inside the handler would hold it until someone answers; a
        // busy machine may still preempt it for a while.
        QVERIFY(DropUri("file:udp://@:12345") < 1000);
        QVERIFY(Boxes().isEmpty());
        QTRY_COMPARE(Boxes().size(), 1);
        // A modal box would block the window while the medium goes on playing, so the report must
        // leave the window usable.
        QVERIFY(!Boxes().front()->isModal());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);

        QVERIFY(DropUri("file:///nonexistent/my%20holiday%20clip.mkv") < 1000);
        QTRY_VERIFY(Boxes().size() == 1 &&
                    Boxes().front()->text().contains(QStringLiteral(
                        "\"/nonexistent/my holiday clip.mkv\": there is no such file")));
        // Lets events run once more, so a second box that opens a little later would still be
        // counted.
        Pump(50);
        QCOMPARE(Boxes().size(), 1);
        // The first message has to remain readable after the second one joined it.
        QVERIFY(Boxes().front()->text().contains(QStringLiteral("\"file:udp://@:12345\"")));
        // The address is checked before the running player is touched, so a refused drop sends no
        // quit.
        QVERIFY(T.P().Active());
        QVERIFY(T.Dir.StdinLines().filter(QStringLiteral("quit")).isEmpty());

        // What closing the window does to the report.
        ui::CloseReports();
        QTRY_VERIFY(Boxes().isEmpty());
    }

    void CommandLine_data() {
        // CWD in the rows stands for the temporary folder, whose path is known only when the test
        // runs; CommandLine puts it in.
        QTest::addColumn<QByteArray>("Argument");
        QTest::addColumn<QByteArray>("MediaAddr"); // empty: nothing starts
        QTest::addColumn<QByteArray>("Last");      // the player's last argument
        QTest::addColumn<int>("Reports");
        QTest::newRow("none") << QByteArray() << QByteArray() << QByteArray() << 0;
        QTest::newRow("absolute with blank")
            << QByteArray("CWD/rel clip.avi") << QByteArray("\"CWD/rel clip.avi\"")
            << QByteArray("CWD/rel clip.avi") << 0;
        QTest::newRow("player fragment")
            << QByteArray(" -dvd-device /dev/sr0 dvd://1")
            << QByteArray(" -dvd-device /dev/sr0 dvd://1") << QByteArray("dvd://1") << 0;
        QTest::newRow("short") << QByteArray("x.avi") << QByteArray("CWD/x.avi")
                               << QByteArray("CWD/x.avi") << 0;
        // A relative name is completed with the working folder of the start, so the stored address
        // still fits after the folder changes.
        QTest::newRow("relative existing file")
            << QByteArray("rel clip.avi") << QByteArray("\"CWD/rel clip.avi\"")
            << QByteArray("CWD/rel clip.avi") << 0;
        QTest::newRow("missing file")
            << QByteArray("gone.avi") << QByteArray() << QByteArray() << 1;
        QTest::newRow("double quote")
            << QByteArray("/media/say \"hi\".avi") << QByteArray() << QByteArray() << 1;
        // URIs: a file's is decoded byte for byte, a network address stays.
        QTest::newRow("file URI") << QByteArray("file://CWD/rel%20clip.avi")
                                  << QByteArray("\"CWD/rel clip.avi\"")
                                  << QByteArray("CWD/rel clip.avi") << 0;
        // The scheme is recognised in capitals too, localhost counts as this machine, and %2E
        // decodes to the dot of x.avi. Another host in the same place is refused in the next row.
        QTest::newRow("file URI, localhost")
            << QByteArray("FILE://localhostCWD/x%2Eavi") << QByteArray("CWD/x.avi")
            << QByteArray("CWD/x.avi") << 0;
        QTest::newRow("file URI of another host")
            << QByteArray("file://elsewhere/media/a.avi") << QByteArray() << QByteArray() << 1;
        // Without this refusal the text behind "file:" could reach the player as a network
        // address.
        QTest::newRow("file URI wrapping an address")
            << QByteArray("file:udp://@:12345") << QByteArray() << QByteArray() << 1;
        // The %20 stays encoded and the query is kept, unlike in a file address: the server needs
        // the address as it was written.
        QTest::newRow("http") << QByteArray("http://127.0.0.1:8080/a%20b.mp4?x=1")
                              << QByteArray("http://127.0.0.1:8080/a%20b.mp4?x=1")
                              << QByteArray("http://127.0.0.1:8080/a%20b.mp4?x=1") << 0;
        QTest::newRow("rtsp") << QByteArray("rtsp://cam/live") << QByteArray("rtsp://cam/live")
                              << QByteArray("rtsp://cam/live") << 0;
        QTest::newRow("udp listener")
            << QByteArray("udp://@:12345") << QByteArray() << QByteArray() << 1;
    }
    void CommandLine() {
        QFETCH(QByteArray, Argument);
        QFETCH(QByteArray, MediaAddr);
        QFETCH(QByteArray, Last);
        QFETCH(int, Reports);
        QTemporaryDir Cwd;
        const QString Old = QDir::currentPath();
        // The window resolves relative names while it is being built, so the working folder has to
        // be changed before that and the two files have to be there.
        QVERIFY(QDir::setCurrent(Cwd.path()));
        QFile(QStringLiteral("rel clip.avi")).open(QIODevice::WriteOnly);
        QFile(QStringLiteral("x.avi")).open(QIODevice::WriteOnly);
        // Asked from the system again and not taken from Cwd, because the two can differ in
        // spelling when the temporary folder lies behind a symbolic link.
        const QByteArray Here = QFile::encodeName(QDir::currentPath());
        Argument.replace("CWD", Here);
        MediaAddr.replace("CWD", Here);
        Last.replace("CWD", Here);

        TFakeWindow T(QString(), Argument.toStdString());
        // The working folder belongs to the whole process; it is put back as soon as the window is
        // built, before a check can leave the function.
        QDir::setCurrent(Old);
        QCOMPARE(Reported.size(), Reports);
        // An empty address in the row means that nothing may run and that the stored address stays
        // empty.
        QCOMPARE(T.P().Active(), !MediaAddr.isEmpty());
        QCOMPARE(QByteArray::fromStdString(T.P().MediaAddr()), MediaAddr);
        if (!Last.isEmpty()) {
            QVERIFY(T.Dir.WaitArgv());
            QCOMPARE(T.Dir.Argv().back(), Last);
        }
    }

    void CommandLineErrorStillOpensTheWindow() {
        QTemporaryDir Empty;
        // Points the search for the player at an empty folder. The setting is shared by the whole
        // process, so it is reset right after the window is built.
        platform::SetExecutableDir(Empty.path().toStdString());
        QTemporaryDir Media;
        const std::string Clip = QFile::encodeName(Media.path()).toStdString() + "/clip.avi";
        QVERIFY(QFile(QString::fromStdString(Clip)).open(QIODevice::WriteOnly));
        // Builds the window directly and not through TFakeWindow, because here no player may be
        // found.
        TfrmMain F(Clip);
        platform::SetExecutableDir(std::string());
        QCOMPARE(Reported.size(), 1);
        QVERIFY(Reported.front().startsWith(
            QLatin1String("Velmora could not play \"clip.avi\": its player program is missing "
                          "(mplayer not found).")));
        QVERIFY(!F.Player()->Active());
        // The medium is remembered although the start failed.
        QCOMPARE(F.Player()->MediaAddr(), Clip);
        F.show();
        QVERIFY(QTest::qWaitForWindowExposed(&F));
    }

    // A medium given on the command line starts before the rest of the
    // window is built; what went wrong is told once, over the whole window.
    void CommandLineProblemToldOverTheWholeWindow_data() {
        // The two rows fail at different points, one on the file and one on the player program,
        // and both have to wait until the window is complete.
        QTest::addColumn<bool>("PlayerThere");
        QTest::addColumn<QString>("Name");
        QTest::addColumn<QString>("Told");
        QTest::newRow("missing file") << true << "gone.avi"
                                      << "gone.avi";
        QTest::newRow("missing player") << false << "clip.avi"
                                        << "mplayer not found";
    }
    void CommandLineProblemToldOverTheWholeWindow() {
        QFETCH(bool, PlayerThere);
        QFETCH(QString, Name);
        QFETCH(QString, Told);
        QTemporaryDir Empty;
        if (!PlayerThere)
            platform::SetExecutableDir(Empty.path().toStdString());
        QTemporaryDir Media;
        QVERIFY(QFile(Media.filePath(QStringLiteral("clip.avi"))).open(QIODevice::WriteOnly));
        // What the window has at the moment it tells.
        QStringList Seen;
        // Replaces the handler from init for this test: besides collecting the message it notes
        // how complete the window is at that moment. cleanup takes it away again.
        ui::SetExceptionHandler([&](const std::string &M) {
            Reported << QString::fromStdString(M);
            for (QWidget *W : QApplication::topLevelWidgets())
                if (auto *F = qobject_cast<TfrmMain *>(W))
                    Seen << QStringLiteral("menus %1, pause key %2")
                                .arg(F->ActionMainMenuBar->actions().size())
                                .arg(F->ctnPause->shortcut().toString());
        });
        TfrmMain F(QFile::encodeName(Media.filePath(Name)).toStdString());
        platform::SetExecutableDir(std::string());
        QCOMPARE(Reported.size(), 1);
        QVERIFY2(Reported.front().contains(Told), qPrintable(Reported.front()));
        QCOMPARE(Seen.size(), 1);
        // Needed for the next comparison to mean something: two windows without menus would also
        // agree.
        QVERIFY2(F.ActionMainMenuBar->actions().size() > 0, "the window has its menus");
        // What was seen at the time of the report has to equal the finished window; a report that
        // came too early would have counted fewer menus or found no shortcut.
        QCOMPARE(Seen.front(), QStringLiteral("menus %1, pause key %2")
                                   .arg(F.ActionMainMenuBar->actions().size())
                                   .arg(F.ctnPause->shortcut().toString()));
        QVERIFY(!F.Player()->Active());
        // The first update sets the idle window up as ever.
        F.show();
        F.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&F));
        // The report must not have kept the idle update from running, and File open being enabled
        // shows that it ran.
        QVERIFY(PumpUntil([&] { return F.ctnFileOpen->isEnabled(); }));
        QVERIFY(!F.ctnStop->isEnabled());
        QCOMPARE(F.windowTitle(), QStringLiteral("Velmora"));
    }

    // ---- Track bar ------------------------------------------------------------

    void TrackBarInput() {
        TFakeWindow T(VideoAudioScript);
        TfrmMain &F = *T.F;
        QVERIFY(T.Show());
        QVERIFY(T.Play());
        F.DoTrackMenuItemClick(F.miVolume);
        QCOMPARE(F.TrackBar()->value(), 10); // the volume at the start
        TMZTrackBar *Bar = F.TrackBar();

        // The release point decides, in the window's client coordinates.
        const int Y = Bar->mapTo(&F, QPoint(0, Bar->height() / 2)).y();
        const auto ReleaseAt = [&](int X, Qt::MouseButton Button) {
            QCursor::setPos(F.mapToGlobal(QPoint(X, Y)));
            F.DoTrackBarMouseUp(Bar, Button, Qt::NoModifier, 0, 0);
        };
        const int Left = Bar->x();
        const int Width = Bar->width();
        const int Middle = Left + Width / 2;
        const int Expected = (Middle - Left + 4) * 99 / Width;
        QCOMPARE(T.Sent([&] { ReleaseAt(Middle, Qt::LeftButton); }, 2),
                 (QStringList{QStringLiteral("set_property volume +%1.00").arg(Expected),
                              "get_property volume"}));
        QCOMPARE(Bar->value(), Expected);

        // The right button opens the popup and applies nothing.
        QCOMPARE(T.Sent([&] { ReleaseAt(Left + 10, Qt::RightButton); }, 0), QStringList());
        QCOMPARE(Bar->value(), Expected);

        // Left of the bar gives 0, right of it 99.
        T.Sent([&] { ReleaseAt(Left - 50, Qt::LeftButton); }, 2);
        QCOMPARE(Bar->value(), 0);
        T.Sent([&] { ReleaseAt(Left + Width - 4, Qt::LeftButton); }, 2);
        QCOMPARE(Bar->value(), 99);

        // A key that moved the thumb applies it when released.
        Bar->setValue(30);
        Bar->setFocus();
        QCOMPARE(T.Sent([&] { QTest::keyClick(Bar, Qt::Key_Right); }, 2),
                 (QStringList{"set_property volume +31.00", "get_property volume"}));

        // The player's answer moves the thumb; the same mode chosen again
        // resynchronises it.
        T.P().ParseVolume("ANS_VOLUME=51.5");
        QCOMPARE(Bar->value(), 52);
        Bar->setValue(3);
        F.DoTrackMenuItemClick(F.miVolume);
        QCOMPARE(Bar->value(), 52);

        // The wheel moves the thumb at once; the value goes out once, when
        // the wheel has rested for a moment.
        const auto Notch = [&] {
            const QPointF At(Bar->width() / 2.0, Bar->height() / 2.0);
            QWheelEvent Wheel(At, Bar->mapToGlobal(At), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(Bar, &Wheel);
        };
        QElapsedTimer Clock;
        const QStringList Wheeled = T.Sent(
            [&] {
                Clock.start();
                Notch();
                Notch();
                // A report of the player meanwhile leaves the thumb alone.
                const int Wheeled = Bar->value();
                F.SyncTrackBar();
                QCOMPARE(Bar->value(), Wheeled);
            },
            2);
        QVERIFY(Bar->value() < 52);
        // A coarse timer may fire up to 5 % early.
        QVERIFY(Clock.elapsed() >= TMZTrackBar::WheelRestMs * 95 / 100);
        QCOMPARE(Wheeled,
                 (QStringList{QStringLiteral("set_property volume +%1.00").arg(Bar->value()),
                              "get_property volume"}));
        QVERIFY(Reported.isEmpty());
    }

    // A key released on the focused track bar applies it only when that key
    // moved the thumb, in every mode: a modifier, a key the bar does not
    // take, or a shortcut of the window never sends the bar's value (Ctrl+P
    // pauses, and nothing else). While the key is down, the player's reports
    // leave the thumb to the user.
    void TrackBarKeys_data() {
        QTest::addColumn<int>("Mode");
        QTest::addColumn<QString>("Command"); // what applying the bar sends first
        QTest::newRow("position") << int(tmPosition) << "seek ";
        QTest::newRow("audio delay") << int(tmAudioDelay) << "set_property audio_delay ";
        QTest::newRow("volume") << int(tmVolume) << "set_property volume ";
        QTest::newRow("speed") << int(tmSpeed) << "set_property speed ";
        QTest::newRow("brightness") << int(tmBrightness) << "set_property brightness ";
        QTest::newRow("contrast") << int(tmContrast) << "set_property contrast ";
        QTest::newRow("saturation") << int(tmSaturation) << "set_property saturation ";
    }
    void TrackBarKeys() {
        QFETCH(int, Mode);
        QFETCH(QString, Command);
        TFakeWindow T(VideoAudioScript);
        TfrmMain &F = *T.F;
        QVERIFY(T.Show());
        QVERIFY(T.Play());
        // The player somewhere that none of the keys below puts the bar.
        T.P().ParseTimePosition("ANS_TIME_POSITION=87.6");
        QCOMPARE(T.P().PercentPos(), 73);
        F.DoTrackMenuItemClick(F.*(TrackModeOf(TTrackMode(Mode))->Item));
        QCOMPARE(F.TrackMode(), TTrackMode(Mode));
        TMZTrackBar *Bar = F.TrackBar();
        Bar->setFocus();
        const struct {
            Qt::Key Key;
            Qt::KeyboardModifiers Shift;
            int Start; // the thumb before the key
            bool Moves;
        } Keys[] = {
            // None of these ends where the player already is.
            {Qt::Key_Right, Qt::NoModifier, 30, true},
            {Qt::Key_Left, Qt::NoModifier, 30, true},
            {Qt::Key_Up, Qt::NoModifier, 30, true},
            {Qt::Key_PageDown, Qt::NoModifier, 30, true},
            {Qt::Key_PageUp, Qt::NoModifier, 30, true},
            {Qt::Key_Home, Qt::NoModifier, 30, true},
            {Qt::Key_End, Qt::NoModifier, 30, true},
            {Qt::Key_Home, Qt::NoModifier, 0, false}, // already there
            {Qt::Key_End, Qt::NoModifier, 99, false},
            {Qt::Key_Shift, Qt::ShiftModifier, 40, false},
            {Qt::Key_Control, Qt::ControlModifier, 40, false},
            {Qt::Key_Alt, Qt::AltModifier, 40, false},
            {Qt::Key_A, Qt::NoModifier, 40, false},
            {Qt::Key_Tab, Qt::NoModifier, 40, false},
        };
        for (const auto &K : Keys) {
            Bar->setFocus();
            Bar->setValue(K.Start);
            const QStringList Lines =
                T.Sent([&] { QTest::keyClick(Bar, K.Key, K.Shift); }, K.Moves ? 1 : 0);
            const QString Row = QStringLiteral("key %1 from %2: %3")
                                    .arg(QKeySequence(K.Key).toString())
                                    .arg(K.Start)
                                    .arg(Lines.join('|'));
            if (K.Moves)
                QVERIFY2(!Lines.isEmpty() && Lines.front().startsWith(Command), qPrintable(Row));
            else
                QVERIFY2(Lines.isEmpty(), qPrintable(Row));
        }
        // Ctrl+P on the focused bar pauses and sends nothing of the bar.
        Bar->setFocus();
        Bar->setValue(40);
        QCOMPARE(T.Sent([&] { QTest::keyClick(Bar, Qt::Key_P, Qt::ControlModifier); }, 2),
                 (QStringList{"get_time_pos", "pause"}));
        QVERIFY(T.P().Paused());
        // A key held on the bar: a report of the player meanwhile leaves the
        // thumb where the key put it, and the release applies that.
        Bar->setValue(40);
        QTest::keyPress(Bar, Qt::Key_Right);
        QCOMPARE(Bar->value(), 41);
        F.SyncTrackBar();
        QCOMPARE(Bar->value(), 41);
        const QStringList Released = T.Sent([&] { QTest::keyRelease(Bar, Qt::Key_Right); }, 1);
        QVERIFY2(!Released.isEmpty() && Released.front().startsWith(Command),
                 qPrintable(Released.join('|')));
        QVERIFY(Reported.isEmpty());
    }

    // ---- Fitting --------------------------------------------------------------

    void FitsTheNativeVideoSize() {
        TFakeWindow T(VideoAudioScript);
        TfrmMain &F = *T.F;
        QVERIFY(T.Show());
        // Before a video has run there is no size, and -1 says so.
        QCOMPARE(F.GetNativeWidth(), -1);
        QVERIFY(T.Play());
        QCOMPARE(F.GetNativeWidth(), 640);
        QCOMPARE(F.GetNativeHeight(), 360);
        QCOMPARE(F.pnl->size(), QSize(640, 360));

        // While playing NativeSize cannot be switched off: it fits at once.
        F.resize(800, 700);
        QVERIFY(F.pnl->size() != QSize(640, 360));
        // False is asked for, yet the setting stays true and the panel returns to 640x360: while
        // playing the call means "fit now".
        F.SetNativeSize(false);
        QVERIFY(F.NativeSize());
        QCOMPARE(F.pnl->size(), QSize(640, 360));

        // Idle: it takes the value written, and the next medium does not fit.
        F.DoStop(nullptr);
        QVERIFY(T.WaitIdle());
        // Called while idle, so this one really changes the setting, from on to off.
        F.DoNativeSize(nullptr);
        QVERIFY(!F.NativeSize());
        F.resize(800, 700);
        // The fake player takes the script for its next run. Another size than before shows that
        // the new video was recognised but not fitted.
        T.Dir.SetScript(QString::fromLatin1(VideoOnlyScript));
        QVERIFY(T.Play());
        QCOMPARE(F.GetNativeWidth(), 320);
        QVERIFY(F.pnl->size() != QSize(320, 240));
    }

    // A video larger than the screen: the largest panel that fits the
    // screen's available area, with the video's aspect ratio; the window
    // stays on the screen.
    void FitStaysOnTheScreen() {
        // The video is taken to be larger than the screen of the test machine, so the fit has to
        // shrink it.
        TFakeWindow T(QStringLiteral("print ID_VIDEO_ID=0\n"
                                     "print VO: [xv] 3840x2160 => 3840x2160 Planar YV12\n"
                                     "print Starting playback...\nprint READY\n"));
        TfrmMain &F = *T.F;
        QVERIFY(T.Show());
        // From here a growing window would run over the right and lower edges, so the fit also has
        // to move it.
        F.move(300, 200);
        QVERIFY(T.Play());
        const QRect Area = F.screen()->availableGeometry();
        const QRect Outer = F.frameGeometry();
        QVERIFY2(Area.contains(Outer), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                      .arg(Outer.x())
                                                      .arg(Outer.y())
                                                      .arg(Outer.width())
                                                      .arg(Outer.height())));
        const QSize Panel = F.pnl->size();
        QVERIFY(Panel.width() > 0 && Panel.height() > 0);
        // 16:9 to the pixel, and one side takes all the room there is.
        QVERIFY2(std::abs(Panel.width() * 9 - Panel.height() * 16) < 16,
                 qPrintable(QStringLiteral("%1x%2").arg(Panel.width()).arg(Panel.height())));
        // Without this a needlessly small panel would pass as well.
        QVERIFY(Outer.width() == Area.width() || Outer.height() == Area.height());
    }

    // The player's window keeps the picture's shape in any panel: exact at
    // the native size, the largest place of the video's shape, centred, in
    // any other; the panel around it is black and the placeholder hidden.
    // After the run it fills the panel again. A very small video keeps a
    // window wide enough for the track bar, its picture at its own size.
    void PictureKeepsItsShape_data() {
        // VideoOut holds the decoded size and, after the arrow, the size to show. The second one
        // counts, as the row with 400x400 shown as 711x400 makes plain.
        QTest::addColumn<QString>("VideoOut");
        QTest::addColumn<QSize>("Native");
        QTest::addColumn<QSize>("Resized"); // the window, by the person
        QTest::newRow("4:3 in a wide window")
            << "480x360 => 480x360" << QSize(480, 360) << QSize(1100, 500);
        QTest::newRow("2.35:1 in a tall window")
            << "564x240 => 564x240" << QSize(564, 240) << QSize(600, 760);
        QTest::newRow("1:1 shown as 16:9")
            << "400x400 => 711x400" << QSize(711, 400) << QSize(700, 700);
        QTest::newRow("very small video") << "64x48 => 64x48" << QSize(64, 48) << QSize(900, 600);
    }
    void PictureKeepsItsShape() {
        QFETCH(QString, VideoOut);
        QFETCH(QSize, Native);
        QFETCH(QSize, Resized);
        TFakeWindow T(QStringLiteral("print ID_VIDEO_ID=0\n"
                                     "print VO: [x11] %1 Planar YV12\n"
                                     "print Starting playback...\nprint READY\n")
                          .arg(VideoOut));
        TfrmMain &F = *T.F;
        const TMPlayer &P = T.P();
        QVERIFY(T.Show());
        QVERIFY(F.Label1->isVisible());
        QVERIFY(T.Play());
        QCOMPARE(F.pnl->palette().color(QPalette::Window), QColor(Qt::black));
        QVERIFY(F.pnl->autoFillBackground());
        QVERIFY(!F.Label1->isVisible());
        QVERIFY(!F.Image1->isVisible());
        // Compares the left margin with the right and the upper with the lower. One pixel of
        // difference is allowed, since an odd remainder cannot be halved; the - 1 is there because
        // QRect::right and bottom are the last pixels inside.
        const auto Centred = [&](QSize Picture) {
            const QRect G = P.geometry();
            return G.size() == Picture &&
                   std::abs(G.left() - (F.pnl->width() - G.right() - 1)) <= 1 &&
                   std::abs(G.top() - (F.pnl->height() - G.bottom() - 1)) <= 1;
        };
        // 150 is the least width that the track bar keeps. The three larger videos leave room for
        // it, while the 64 pixels of the last one do not.
        if (Native.width() >= 150) {
            // Fitted exactly: no bars.
            QCOMPARE(F.pnl->size(), Native);
            QCOMPARE(P.geometry(), F.pnl->rect());
        } else {
            // Wider than the video, for the track bar; the picture stays at
            // its own size.
            QCOMPARE(F.pnl->height(), Native.height());
            QVERIFY2(F.TrackBar()->width() >= 150,
                     qPrintable(QString::number(F.TrackBar()->width())));
            QVERIFY(Centred(Native));
        }
        F.resize(Resized);
        QVERIFY(F.pnl->size() != Native);
        const QSize Space = F.pnl->size();
        // The same place worked out by Qt: the largest size of the video's shape within the panel,
        // in whole pixels.
        const QSize Fit = Native.scaled(Space, Qt::KeepAspectRatio);
        // scaled drops fractions where the window may round up, so one more pixel in either
        // direction is accepted. 711x400 at 700 wide is 393.8 high, which can become 393 or 394.
        QVERIFY2(Centred(Fit) || Centred(Fit + QSize(1, 0)) || Centred(Fit + QSize(0, 1)),
                 qPrintable(QStringLiteral("panel %1x%2, player %3,%4 %5x%6")
                                .arg(Space.width())
                                .arg(Space.height())
                                .arg(P.geometry().x())
                                .arg(P.geometry().y())
                                .arg(P.geometry().width())
                                .arg(P.geometry().height())));
        // The person cannot make the window narrower than the track bar needs.
        F.resize(100, F.height());
        QVERIFY(F.TrackBar()->width() >= 150);

        // With the run over there is no shape to keep, so the player covers the whole panel and
        // the placeholder returns.
        QVERIFY(T.Stop());
        QCOMPARE(P.geometry(), F.pnl->rect());
        QVERIFY(F.Label1->isVisible());
        QVERIFY(F.Image1->isVisible());
    }

    // After an audio-only medium took the panel away, a video with Native
    // size off gets the panel back.
    void PanelComesBackAfterAudioOnly() {
        TFakeWindow T(AudioOnlyScript);
        TfrmMain &F = *T.F;
        QVERIFY(T.Show());
        // The height before the audio run is what the window has to remember and restore.
        const int Panel = F.pnl->height();
        QVERIFY(T.Play());
        QCOMPARE(F.pnl->height(), 0);
        QVERIFY(T.Stop());
        // With the fit switched off, the video's size cannot bring the panel back; only the
        // remembered height can.
        F.SetNativeSize(false);
        T.Dir.SetScript(QString::fromLatin1(VideoOnlyScript));
        QVERIFY(T.Play());
        QCOMPARE(F.pnl->height(), Panel);
    }

    // What the child prints right before it ends belongs to its run: its
    // events fire while the run is current (so the window fits the video and
    // does not shrink as if there were none), and nothing of it reaches the
    // next run. Each row's run ends with lines still waiting to be handled
    // (the poll is stopped); an audio-only medium follows.
    void LateLines_data() {
        QTest::addColumn<QString>("Script"); // empty: a real 0.4 s clip, real player
        QTest::addColumn<bool>("Go");        // handle up to READY, then let the fake go on
        QTest::addColumn<QSize>("Native");
        const QString Video = QStringLiteral("print ID_VIDEO_ID=0\n"
                                             "print VO: [xv] 640x360 => 640x360 Planar YV12\n");
        // This row has no READY and no waiting point: the player says all its lines and ends at
        // once, so they are still unread when the process is gone.
        QTest::newRow("late identify lines, ends at once")
            << Video + "print ID_AUDIO_ID=0\nprint ID_LENGTH=0.40\nprint Starting playback...\n"
                       "print ID_EXIT=EOF\nexit 0"
            << false << QSize(640, 360);
        // "waitfor go" holds the fake until the test sends that word, which puts a known part of
        // the output at the very end of the run.
        QTest::newRow("late start of playback")
            << Video + "print READY\nwaitfor go\nprint Starting playback...\nexit 0" << true
            << QSize(640, 360);
        QTest::newRow("late ID_EXIT")
            << Video + "print Starting playback...\nprint READY\nwaitfor go\n"
                       "print ID_EXIT=EOF\nexit 0"
            << true << QSize(640, 360);
        QTest::newRow("real 0.4 s clip") << QString() << false << QSize(320, 180);
    }
    void LateLines() {
        QFETCH(QString, Script);
        QFETCH(bool, Go);
        QFETCH(QSize, Native);
        TFakeWindow T(Script);
        TfrmMain &F = *T.F;
        QVERIFY(T.Show());
        std::string Name = T.Media(QStringLiteral("clip.avi"));
        if (Script.isEmpty()) {
            Name = T.Media(QStringLiteral("short.avi"));
            // Makes a clip of 10 frames, 0.4 s at 25 a second. The test therefore needs ffmpeg,
            // and an exit code other than 0 fails it here.
            QCOMPARE(QProcess::execute(QStringLiteral("ffmpeg"),
                                       {"-v", "error", "-y", "-f", "lavfi", "-i",
                                        "testsrc=size=320x180:rate=25:duration=0.4", "-c:v",
                                        "mpeg4", QString::fromStdString(Name)}),
                     0);
            // Changes from the fake to the real player for this row; UseFake below changes back
            // before the second medium.
            T.Dir.UsePlayer(QStringLiteral(VELMORA_LAUNCHER));
            T.P().SetParams("-vo null -nolirc");
            T.P().SetAudioOut(maoNull);
        }
        // Counts the ends, because late lines must not make the same run end twice.
        int Ends = 0; // the window leaves this event unbound
        T.P().SetOnPlayEnd([&](TMPlayer *) { ++Ends; });
        F.resize(500, 300);
        if (Go) {
            // Play handles the lines up to READY. What the script says after "go" then waits
            // unread until the run ends, which is the case the test is about.
            QVERIFY(T.Play(Name));
            T.P().SendCommand("go");
        } else {
            F.WMDropFiles({Name});
            QVERIFY(T.P().Active());
        }
        QVERIFY(T.WaitIdle());
        QCOMPARE(Ends, 1);
        // The run's own events came while it was current: the window fitted
        // the video (its picture at the native size; a narrow one in a panel
        // that leaves the track bar its room).
        QCOMPARE(F.pnl->height(), Native.height());
        // The panel less the track bar is the width of the buttons, and 150 is the bar's minimum.
        // With buttons 208 wide the clip of 320 needs a panel of 358, while 640 is wide enough by
        // itself.
        QCOMPARE(F.pnl->width(),
                 std::max(Native.width(), F.pnl->width() - F.TrackBar()->width() + 150));
        // Nothing reaches the list after the end (it keeps the run's entries).
        const int Kept = T.P().MediaProps()->Count();
        // Asks for waiting lines once more after the end; an unchanged count shows that none were
        // left over for the next run.
        T.P().DispatchLines();
        QCOMPARE(T.P().MediaProps()->Count(), Kept);
        QVERIFY2(Reported.isEmpty(), qPrintable(Reported.join('\n')));

        // An audio-only medium next: nothing of the video run is left.
        T.Dir.UseFake();
        T.Dir.SetScript(QString::fromLatin1(AudioOnlyScript));
        T.P().SetParams(std::string());
        QVERIFY(T.Play());
        QVERIFY(T.P().HaveAudio());
        QVERIFY(!T.P().HaveVideo());
        // These three entries can only come from the video run, so finding one would mean that the
        // list was not cleared for the new medium.
        for (const char *Name : {"VIDEO_ID", "EXIT", "VIDEONATIVE_HEIGHT"})
            QVERIFY2(T.P().MediaProps()->IndexOf(Name) < 0, Name);
        F.ActionManager->UpdateActions();
        QVERIFY(!F.ctnFullScreen->isEnabled());
        QVERIFY(!F.ctnOsdToogle->isEnabled());
        QVERIFY(!F.miBrightness->isEnabled());
        QCOMPARE(F.pnl->height(), 0);
        QVERIFY(Reported.isEmpty());
    }

    void FitsWhenTheVideoSizeArrives() {
        // No tick comes during the test: the player's lines are handled as
        // they arrive, and the window fits without waiting for the poll.
        TFakeWindow T(VideoOnlyScript);
        TfrmMain &F = *T.F;
        T.P().SetDispatchOnArrival(true);
        QVERIFY(T.Show());
        F.StartFromCommandLine(T.Media(QStringLiteral("clip.avi")));
        QVERIFY(T.P().Active());
        QTRY_COMPARE(F.pnl->height(), 240);
        QTRY_VERIFY(T.P().LogForm()->Text().contains(QStringLiteral("READY")));
        QVERIFY(T.Dir.WaitStdinLines(PlayerStartLines.size()));
        QCOMPARE(T.Dir.StdinLines(), PlayerStartLines);
        // The command line still heads the log, before the player's lines.
        QVERIFY(T.P().LogForm()->Text().startsWith(QStringLiteral("command line:\n")));
    }

    // The identify lines give the video's size before the video-output
    // line: the window fits to it then, and the output line's fit changes
    // nothing where it was right. Where the output line says otherwise (an
    // aspect found at the output, lines that lie), it wins; lines whose size
    // a video-output line could not give leave the window alone.
    void FitsOnTheIdentifyLines_data() {
        QTest::addColumn<QString>("Identify");
        QTest::addColumn<int>("Aspect"); // TMPlayerAspect
        QTest::addColumn<QString>("Params");
        QTest::addColumn<QSize>("Early");   // the panel before the output line; empty: unchanged
        QTest::addColumn<QString>("Later"); // lines between the identify lines and the output line
        QTest::addColumn<QSize>("Native");  // the output line's size
        const auto Id = [](const char *W, const char *H, const char *A) {
            return QStringLiteral("print ID_VIDEO_WIDTH=%1\nprint ID_VIDEO_HEIGHT=%2\n"
                                  "print ID_VIDEO_FPS=25.000\nprint ID_VIDEO_ASPECT=%3\n")
                .arg(QLatin1String(W), QLatin1String(H), QLatin1String(A));
        };
        QTest::newRow("square pixels, odd width")
            << Id("426", "240", "0.0000") << int(mpaAutoDetect) << QString() << QSize(426, 240)
            << QString() << QSize(426, 240);
        QTest::newRow("the medium's aspect")
            << Id("720", "576", "1.3333") << int(mpaAutoDetect) << QString() << QSize(768, 576)
            << QString() << QSize(768, 576);
        QTest::newRow("forced aspect") << Id("480", "360", "0.0000") << int(mpa160_90) << QString()
                                       << QSize(640, 360) << QString() << QSize(640, 360);
        QTest::newRow("aspect found at the output")
            << Id("480", "360", "0.0000") << int(mpaAutoDetect) << QString() << QSize(480, 360)
            << QStringLiteral("print ID_VIDEO_ASPECT=1.7778\n") << QSize(640, 360);
        QTest::newRow("output says otherwise")
            << Id("480", "270", "0.0000") << int(mpaAutoDetect) << QString() << QSize(480, 270)
            << QString() << QSize(512, 288);
        QTest::newRow("width out of range") << Id("100000", "360", "0.0000") << int(mpaAutoDetect)
                                            << QString() << QSize() << QString() << QSize(640, 360);
        QTest::newRow("aspect out of range")
            << Id("640", "360", "1e30") << int(mpaAutoDetect) << QString() << QSize() << QString()
            << QSize(640, 360);
        QTest::newRow("user's options")
            << Id("480", "360", "0.0000") << int(mpaAutoDetect)
            << QStringLiteral("-vf scale=640:360") << QSize() << QString() << QSize(640, 360);
    }
    void FitsOnTheIdentifyLines() {
        QFETCH(QString, Identify);
        QFETCH(int, Aspect);
        QFETCH(QString, Params);
        QFETCH(QSize, Early);
        QFETCH(QString, Later);
        QFETCH(QSize, Native);
        TFakeWindow T(QStringLiteral("print ID_VIDEO_ID=0\n") + Identify +
                      QStringLiteral("print ID_LENGTH=10.00\n"
                                     "print Starting playback...\n"
                                     "print READY\n"
                                     "waitfor go\n") +
                      Later +
                      QStringLiteral("print VO: [x11] 320x240 => %1x%2 BGR 24-bit\n"
                                     "print READY\n")
                          .arg(Native.width())
                          .arg(Native.height()));
        TfrmMain &F = *T.F;
        T.P().SetAspect(static_cast<TMPlayerAspect>(Aspect));
        T.P().SetParams(Params.toStdString());
        QVERIFY(T.Show());
        const QSize Before = F.pnl->size();
        QVERIFY(T.Play());
        QCOMPARE(F.pnl->size(), Early.isEmpty() ? Before : Early);
        QCOMPARE(F.GetNativeWidth(), -1);
        // The output line's fit resizes only where the size differs.
        int Resizes = 0;
        TEventCounter Counter(&F, QEvent::Resize, Resizes);
        T.P().SendCommand("go");
        QVERIFY(T.DispatchUntil(
            [&] { return T.P().LogForm()->Text().count(QStringLiteral("READY")) == 2; }));
        QCOMPARE(F.pnl->size(), Native);
        QCOMPARE(T.P().geometry(), QRect(QPoint(0, 0), Native));
        if (Early == Native && Later.isEmpty())
            QCOMPARE(Resizes, 0);
        QVERIFY2(Reported.isEmpty(), qPrintable(Reported.join('\n')));
    }

    // A new video size in the same run fits the window again, also when
    // only its width changes (a 4:3 programme followed by a 16:9 one).
    void RefitsWhenTheVideoSizeChanges_data() {
        QTest::addColumn<QSize>("First");
        QTest::addColumn<QSize>("Second");
        QTest::newRow("width alone") << QSize(480, 360) << QSize(640, 360);
        QTest::newRow("height alone") << QSize(640, 360) << QSize(640, 480);
        QTest::newRow("both") << QSize(640, 480) << QSize(480, 270);
    }
    void RefitsWhenTheVideoSizeChanges() {
        QFETCH(QSize, First);
        QFETCH(QSize, Second);
        // Builds the VO line for a size. The decoded size in front of the arrow is the same for
        // both, so only the shown size can cause the second fit.
        const auto Out = [](QSize S) {
            return QStringLiteral("print VO: [x11] 480x360 => %1x%2 Planar YV12\n")
                .arg(S.width())
                .arg(S.height());
        };
        // One run announces both sizes, with a waiting point between them so the first fit can be
        // checked before the second size arrives.
        TFakeWindow T(QStringLiteral("print ID_VIDEO_ID=0\n") + Out(First) +
                      QStringLiteral("print Starting playback...\n"
                                     "print READY\n"
                                     "waitfor go\n") +
                      Out(Second) + QStringLiteral("print READY\n"));
        TfrmMain &F = *T.F;
        QVERIFY(T.Show());
        QVERIFY(T.Play());
        QCOMPARE(F.pnl->size(), First);
        QCOMPARE(T.P().geometry(), QRect(QPoint(0, 0), First));
        T.P().SendCommand("go");
        // Waits for the second READY, which the script says after the new size, so that line has
        // been handled by then.
        QVERIFY(T.DispatchUntil(
            [&] { return T.P().LogForm()->Text().count(QStringLiteral("READY")) == 2; }));
        QCOMPARE(F.pnl->size(), Second);
        QCOMPARE(T.P().geometry(), QRect(QPoint(0, 0), Second));
        QVERIFY2(Reported.isEmpty(), qPrintable(Reported.join('\n')));
    }

    void AudioOnlyShrinks() {
        TFakeWindow T(AudioOnlyScript);
        TfrmMain &F = *T.F;
        QVERIFY(T.Show());
        const int Outer = F.frameGeometry().height();
        const int Panel = F.pnl->height();
        QVERIFY(Panel > 0);
        QVERIFY(T.Play());
        // The window gives up exactly the panel's height; the menu bar and the lower bar keep
        // theirs.
        QCOMPARE(F.frameGeometry().height(), Outer - Panel);
        QCOMPARE(F.pnl->height(), 0);
    }

    // ---- Failures --------------------------------------------------------------

    // A run that fails tells the user once: the medium, the player's own
    // words and what to do. The window is idle again, as before the run.
    void RunFailures_data() {
        QTest::addColumn<QString>("Script");
        QTest::addColumn<QStringList>("Says");
        const QString Missing = QStringLiteral("eprint File not found: '/media/clip.mp4'\n"
                                               "eprint Failed to open /media/clip.mp4.\n"
                                               "print ID_EXIT=EOF\nexit 0");
        QTest::newRow("missing") << Missing
                                 << QStringList{"/clip.mp4\".",
                                                "\nFile not found: '/media/clip.mp4'\n"
                                                "Failed to open /media/clip.mp4.",
                                                "Check that the file exists"};
        QTest::newRow("not a medium")
            << QStringLiteral("eprint Failed to open LIRC support.\n"
                              "eprint [mov] moov atom not found\n"
                              "eprint LAVF_header: av_open_input_stream() failed\n"
                              "eprint [mov] moov atom not found\nexit 0")
            << QStringList{"moov atom not found\nLAVF_header: av_open_input_stream() failed",
                           "may not be an audio or video file"};
        QTest::newRow("truncated") << QStringLiteral("print ID_VIDEO_ID=0\n"
                                                     "eprint [mov] error reading header\nexit 1")
                                   << QStringList{"error reading header", "damaged or incomplete"};
        QTest::newRow("player missing")
            << QStringLiteral("eprint VideoPlayer.DLL: the player program /usr/bin/mplayer is not "
                              "installed; install the package mplayer.\nexit 127")
            << QStringList{"/clip.mp4\": the player program MPlayer is not installed.",
                           "/usr/bin/mplayer", "Install the package \"mplayer\""};
        QTest::newRow("no words") << QStringLiteral("eprint Failed to open LIRC support.\nexit 0")
                                  << QStringList{"The player ended without saying why."};
        // Crashed players: one that hangs after saying so is ended at once.
        QTest::newRow("interrupted, hangs")
            << QStringLiteral("print Starting playback...\n"
                              "eprint MPlayer interrupted by signal 6 in module: decode_video\n"
                              "hang")
            << QStringList{"The player failed on \"/", "/clip.mp4\".", "interrupted by signal 6"};
        QTest::newRow("killed by a signal")
            << QStringLiteral("print Starting playback...\ncrash")
            << QStringList{"The player failed on \"/", "/clip.mp4\" (it was ended by signal 11)."};
    }
    void RunFailures() {
        QFETCH(QString, Script);
        QFETCH(QStringList, Says);
        TFakeWindow T(Script);
        TfrmMain &F = *T.F;
        const std::string Clip = T.Media(QStringLiteral("clip.mp4"));
        F.WMDropFiles({Clip});
        QVERIFY(T.P().Active());
        QVERIFY(T.DispatchUntil([&] { return !T.P().Active(); }));
        QTRY_COMPARE(Reported.size(), 1);
        for (const QString &Part : Says)
            QVERIFY2(Reported.front().contains(Part), qPrintable(Reported.front()));
        Pump(300);
        QCOMPARE(Reported.size(), 1);
        // Nothing else changed: idle, the medium kept for Play, no window.
        F.ActionManager->UpdateActions();
        QCOMPARE(F.windowTitle(), QStringLiteral("Velmora"));
        QCOMPARE(T.P().MediaAddr(), Clip);
        QVERIFY(F.ctnPlay->isEnabled());
        QVERIFY(!F.ctnStop->isEnabled());
        QVERIFY(!T.P().LogVisible());
    }

    // The caption shows a file's name as written, Qt's "[*]" mark included.
    void CaptionShowsTheNameAsWritten() {
        TFakeWindow T(VideoAudioScript);
        TfrmMain &F = *T.F;
        QVERIFY(T.Show());
        // The name has markup, an ampersand entity and the "[*]" that Qt uses in titles as the
        // place for its "modified" sign.
        QVERIFY(T.Play(T.Media(QStringLiteral("<b>a[*]b &amp;.avi"))));
        F.ActionManager->UpdateActions();
        // Reads the title of the native window, where Qt has already dealt with "[*]". The
        // widget's windowTitle would return the text as it was set and hide a mistake.
        QTRY_COMPARE(F.windowHandle()->title(), QStringLiteral("Velmora [<b>a[*]b &amp;.avi]"));
    }

    // A stop asked for shows nothing, and one Stop stops even a player that
    // ignores "quit". A new medium from File open follows a player that
    // does not end by itself.
    void PlayerThatDoesNotQuit() {
        // The player says READY only once it ignores quit.
        TFakeWindow T(QStringLiteral("print Starting playback...\nignorequit\nprint READY"));
        TfrmMain &F = *T.F;
        QVERIFY(T.Play());
        QElapsedTimer Clock;
        Clock.start();
        F.DoStop(nullptr);
        QVERIFY(T.WaitIdle());
        QVERIFY(Clock.elapsed() >= TMPlayer::QuitWaitMs - 50);
        QCOMPARE(T.Dir.StdinLines().count(QStringLiteral("quit")), 1);

        // Hung: it reads nothing and ignores every polite signal.
        T.Dir.SetScript(QStringLiteral("print Starting playback...\nprint READY\nhang"));
        QVERIFY(T.Play());
        const QString Name = T.Dir.File(QStringLiteral("next.avi"));
        QFile(Name).open(QIODevice::WriteOnly);
        T.Dir.SetScript(QString());
        WhenModal<QFileDialog>([Name](QFileDialog *D) {
            D->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(Name);
            static_cast<QDialog *>(D)->accept();
        });
        Clock.restart();
        F.DoFileOpen(nullptr);
        QVERIFY(Clock.elapsed() < 3 * TMPlayer::QuitWaitMs);
        QVERIFY(T.P().Active());
        QCOMPARE(T.P().MediaAddr(), Name.toStdString());
        QVERIFY(T.Dir.WaitArgv());
        QCOMPARE(T.Dir.Argv().back(), Name.toUtf8());
        Pump(200);
        QVERIFY(Reported.isEmpty());
    }

    // Closing the window while File open waits for a hung player ends the
    // wait at once, and nothing new starts. (Last: closing ends the
    // application's event loops.)
    void CloseWhileWaiting() {
        TFakeWindow T(QStringLiteral("print Starting playback...\nprint READY\nhang"));
        TfrmMain &F = *T.F;
        QVERIFY(T.Play());
        const std::string Before = T.P().MediaAddr();
        const QString Name = T.Dir.File(QStringLiteral("next.avi"));
        QFile(Name).open(QIODevice::WriteOnly);
        WhenModal<QFileDialog>([Name](QFileDialog *D) {
            D->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(Name);
            static_cast<QDialog *>(D)->accept();
        });
        // Fires inside the wait of DoFileOpen, which therefore has to handle events while it waits
        // for the old player.
        QTimer::singleShot(300, &F, [&F] { F.close(); });
        QElapsedTimer Clock;
        Clock.start();
        F.DoFileOpen(nullptr);
        // Less than the full waiting time means that closing broke the wait off and it did not
        // simply run out.
        QVERIFY(Clock.elapsed() < TMPlayer::QuitWaitMs);
        // The address still names the old medium, so the chosen file was not taken over.
        QCOMPARE(T.P().MediaAddr(), Before);
        // The number has to be read now, because the player object goes with the window in the
        // next step.
        const long Pid = T.P().ProcessId();
        T.F.reset(); // the program's end kills the hung player
        QVERIFY(!ProcessExists(Pid));
    }

private:
    // The messages that reached the exception handler, in order. init empties the list and fills
    // it through its handler, so a count belongs to one test or data row.
    QStringList Reported;
};

// Supplies main with a QApplication and runs the slots in the order of their declaration;
// CloseWhileWaiting counts on being the last.
QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
