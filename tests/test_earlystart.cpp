// SPDX-License-Identifier: GPL-2.0-or-later
// The player started before the main window, on an X window of its own, and
// the main window taking it over (Xvfb, the fake player).
#include "earlystart.h"
#include "mainfrm.h"

#include "logfrm.h"
#include "sysdirs.h"
#include "testutil.h"
#include "waits.h"

#include <QtTest>

#include <cstdlib>
#include <memory>

namespace {

const std::string Sample = VELMORA_FIXTURES "/sample.mp4";
const std::string Other = VELMORA_FIXTURES "/audio.ogg";

// What the server says of a window, on a connection of the test's own.
struct TXWindow {
    xcb_connection_t *C;
    xcb_window_t W;
    xcb_window_t Parent() const {
        xcb_query_tree_reply_t *R = xcb_query_tree_reply(C, xcb_query_tree(C, W), nullptr);
        const xcb_window_t P = R != nullptr ? R->parent : 0;
        std::free(R);
        return P;
    }
    QSize Size() const {
        xcb_get_geometry_reply_t *R = xcb_get_geometry_reply(C, xcb_get_geometry(C, W), nullptr);
        const QSize S = R != nullptr ? QSize(R->width, R->height) : QSize();
        std::free(R);
        return S;
    }
    bool Viewable() const {
        xcb_get_window_attributes_reply_t *R =
            xcb_get_window_attributes_reply(C, xcb_get_window_attributes(C, W), nullptr);
        const bool V = R != nullptr && R->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(R);
        return V;
    }
};

long RecordedPid(const TFakePlayerDir &Dir) {
    QFile F(Dir.File("pid.txt"));
    return F.open(QIODevice::ReadOnly) ? F.readAll().trimmed().toLong() : 0;
}

QByteArray RecordedWid(const TFakePlayerDir &Dir) {
    const std::vector<QByteArray> Argv = Dir.Argv();
    for (std::size_t I = 0; I + 1 < Argv.size(); ++I)
        if (Argv[I] == "-wid")
            return Argv[I + 1];
    return QByteArray();
}

// A medium with a picture of 640 x 360, as the player tells it.
const char *const VideoScript = "print ID_VIDEO_ID=0\n"
                                "print ID_LENGTH=120.00\n"
                                "print VO: [x11] 640x360 => 640x360 Planar YV12\n"
                                "print Starting playback...\n";

// The program's start, up to the point where the window is built: its
// connection, its early window and run.
struct TStart {
    TFakePlayerDir Dir{VideoScript};
    std::unique_ptr<TEarlyStart> Early;
    xcb_connection_t *Probe = nullptr;

    TStart() {
        platform::SetExecutableDir(Dir.Path());
        int Screen = 0;
        xcb_connection_t *C = xcb_connect(nullptr, &Screen);
        Early = std::make_unique<TEarlyStart>(C, Screen);
        Probe = xcb_connect(nullptr, nullptr);
    }
    ~TStart() {
        Early.reset();
        xcb_disconnect(Probe);
    }
    TXWindow Window() const { return {Probe, Early->Window()}; }
};

} // namespace

class TestEarlyStart : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QString("xcb")); }

    // The window takes the run over: the same process, its command line in
    // the log, its window in the panel at the player's size through resizes
    // and full screen; after the run the panel's own window is used again.
    void windowTakesTheRunOver() {
        TStart S;
        QVERIFY(S.Early->Start(Sample));
        QVERIFY(S.Early->Window() != 0);
        QVERIFY(S.Dir.WaitArgv());
        const long Pid = RecordedPid(S.Dir);
        QCOMPARE(RecordedWid(S.Dir), QByteArray::number(S.Early->Window()));
        QVERIFY(!S.Window().Viewable()); // unseen until the window takes it

        TfrmMain W(Sample);
        TMPlayer *P = W.Player();
        QVERIFY(!TMPlayer::EarlyRunOffered());
        QCOMPARE(long(P->ProcessId()), Pid);
        QCOMPARE(P->PictureWindow(), static_cast<unsigned long long>(S.Early->Window()));
        const QStringList Log = P->LogForm()->Text().split('\n');
        QVERIFY(Log.size() >= 3);
        QCOMPARE(Log[0], QString("command line:"));
        QVERIFY(Log[1].contains(" -wid " + QString::number(S.Early->Window()) + " "));
        QVERIFY(Log[1].endsWith(QString::fromStdString(Sample)));
        QCOMPARE(Log[2], QString());

        W.show();
        QVERIFY(QTest::qWaitForWindowExposed(&W));
        const TXWindow X = S.Window();
        QCOMPARE(static_cast<WId>(X.Parent()), P->winId());
        const auto Follows = [&] { return X.Viewable() && X.Size() == P->size(); };
        QVERIFY(PumpUntil(Follows));
        const QSize Before = P->size();
        W.resize(W.width() + 120, W.height() + 90);
        QVERIFY(PumpUntil([&] { return P->size() != Before && Follows(); }));
        const QSize Windowed = P->size();
        P->SetFullScreen(true);
        QVERIFY(PumpUntil([&] { return P->width() > Windowed.width() && Follows(); }));
        P->SetFullScreen(false);
        QVERIFY(PumpUntil([&] { return P->size() == Windowed && Follows(); }));

        // The run ends: its window goes, the next run draws into the panel's.
        QVERIFY(StopAndWait(*P));
        QVERIFY(PumpUntil([&] { return !X.Viewable(); }));
        QCOMPARE(P->PictureWindow(), static_cast<unsigned long long>(P->winId()));
        S.Dir.ClearRecords();
        P->SetActive(true);
        QVERIFY(S.Dir.WaitArgv());
        QCOMPARE(RecordedWid(S.Dir), QByteArray::number(P->winId()));
        QVERIFY(RecordedPid(S.Dir) != Pid);
        QVERIFY(StopAndWait(*P));
    }

    // A window that starts something else ends the early run and starts
    // its own; a name that cannot be played starts nothing early.
    void runNotTakenIsEnded() {
        TStart S;
        QVERIFY(S.Early->Start(Other));
        QVERIFY(S.Dir.WaitArgv());
        const long Pid = RecordedPid(S.Dir);
        S.Dir.ClearRecords();
        TfrmMain W(Sample);
        TMPlayer *P = W.Player();
        QVERIFY(!TMPlayer::EarlyRunOffered());
        QVERIFY(!ProcessExists(Pid));
        QVERIFY(S.Dir.WaitArgv());
        QCOMPARE(long(P->ProcessId()), RecordedPid(S.Dir));
        QCOMPARE(RecordedWid(S.Dir), QByteArray::number(P->winId()));
        QVERIFY(StopAndWait(*P));
    }

    void unplayableNameStartsNothing() {
        TStart S;
        QVERIFY(!S.Early->Start(VELMORA_FIXTURES "/no such file.mp4"));
        QVERIFY(!S.Early->Start(""));
        QVERIFY(!TMPlayer::EarlyRunOffered());
        QCOMPARE(S.Early->Window(), xcb_window_t(0));
    }
};

QTEST_MAIN(TestEarlyStart)
#include "test_earlystart.moc"
