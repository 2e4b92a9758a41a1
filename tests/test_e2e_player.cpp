// SPDX-License-Identifier: GPL-2.0-or-later
// The player component with Debian's real mplayer, on an X display (Xvfb).
#include "mplayer_lib.h"

#include "errorreport.h"
#include "logfrm.h"
#include "processor.h"
#include "sysdirs.h"
#include "testutil.h"
#include "waits.h"

#include <QtTest>

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace {
const std::string Sample = VELMORA_FIXTURES "/sample.mp4";
const std::string AudioOnly = VELMORA_FIXTURES "/audio.ogg";

// A window with a panel that holds the player, as the main window does.
struct TWindow {
    QWidget Window;
    QWidget *Panel = new QWidget(&Window);
    TMPlayer *P = nullptr;
    int PlayEnds = 0;

    TWindow() {
        auto *L = new QVBoxLayout(&Window);
        L->setContentsMargins(0, 0, 0, 0);
        L->addWidget(Panel);
        Window.resize(640, 360);
        P = new TMPlayer();
        P->setParent(Panel);
        P->SetOnPlayEnd([this](TMPlayer *) { ++PlayEnds; });
        Window.show();
    }
    ~TWindow() {
        StopAndWait(*P);
        delete P;
    }
    // Handles the player's output until Pred holds.
    bool Until(const std::function<bool()> &Pred, int TimeoutMs = 10000) {
        return DispatchUntil(*P, Pred, TimeoutMs);
    }
    QString Log() const { return P->LogForm()->Text(); }
};
} // namespace

class TestE2EPlayer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
        QVERIFY(
            QFile::exists(QString::fromStdString(platform::ExecutableDir() + "/VideoPlayer.DLL")));
        ui::SetExceptionHandler([](const std::string &M) { qWarning("reported: %s", M.c_str()); });
    }

    void playsSampleInsideThePanel() {
        TWindow W;
        QVERIFY(QTest::qWaitForWindowExposed(&W.Window));
        W.P->SetParams("-loop 0");
        W.P->SetMediaAddr(Sample);
        int Started = 0;
        W.P->SetOnStartPlay([&](TMPlayer *) { ++Started; });
        W.P->SetActive(true);
        const pid_t Pid = W.P->ProcessId();
        QVERIFY2(W.Until([&] { return Started > 0; }), qPrintable(W.Log().right(3000)));
        QVERIFY(W.P->HaveVideo());
        QVERIFY(W.P->HaveAudio());
        QVERIFY(W.Until([&] { return W.P->MediaProps()->IndexOf("VIDEONATIVE_HEIGHT") >= 0; }));
        QCOMPARE(W.P->MediaProps()->ValueOf("VIDEONATIVE_WIDTH"), std::string("640"));
        QCOMPARE(W.P->MediaProps()->ValueOf("VIDEONATIVE_HEIGHT"), std::string("360"));
        QVERIFY(qAbs(W.P->MediaLength() - 4.0) < 0.2);
        QVERIFY(W.Log().contains("ID_VIDEO_ID="));
        QVERIFY(W.Log().contains("ID_LENGTH="));

        // The picture in the panel is the clip's, not the panel's own colour.
        QTest::qWait(1000);
        const QPoint Origin = W.P->mapToGlobal(QPoint(0, 0));
        const QImage Shot = QGuiApplication::primaryScreen()
                                ->grabWindow(0, Origin.x(), Origin.y(), W.P->width(), W.P->height())
                                .toImage();
        QVERIFY(!Shot.isNull());
        int Coloured = 0, Total = 0;
        for (int Y = 0; Y < Shot.height(); Y += 4)
            for (int X = 0; X < Shot.width(); X += 4, ++Total)
                if ((Shot.pixel(X, Y) & 0xFFFFFF) != 0x101010)
                    ++Coloured;
        QVERIFY2(Coloured > Total / 2, qPrintable(QString("%1 of %2").arg(Coloured).arg(Total)));

        // A volume write comes back as an answer.
        bool VolumeAnswered = false;
        W.P->SetOnChangeVolume([&](TMPlayer *) { VolumeAnswered = true; });
        W.P->SetVolume(55);
        QVERIFY(W.Until([&] { return VolumeAnswered; }));
        QVERIFY(qAbs(W.P->Volume() - 55.0) < 1.5);

        // While paused the estimate stands still.
        QVERIFY(W.Until([&] { return W.P->TimePos() >= 2.0; }));
        W.P->SetPaused(true);
        QTest::qWait(300);
        W.P->TimerTick(); // paused: no query, and the estimate stops
        const double Still = W.P->TimePos();
        QTest::qWait(600);
        QCOMPARE(W.P->TimePos(), Still);
        QVERIFY(W.P->Paused());

        // A relative seek moves the reported time (back, so the loop of the
        // short clip does not interfere).
        W.P->SetPaused(false);
        W.P->Seek(false, -2.0);
        QVERIFY2(W.Until([&] { return W.P->TimePos() < Still - 1.0; }),
                 qPrintable(QString("still at %1, was %2").arg(W.P->TimePos()).arg(Still)));

        // A stop request ends the child.
        W.P->SetActive(false);
        QTRY_VERIFY_WITH_TIMEOUT(!W.P->Active(), 5000);
        QCOMPARE(W.PlayEnds, 1);
        QVERIFY(!ProcessExists(Pid));
    }

    void audioOnlyPlaysWithSound() {
        // The default audio output is mapped to this system's drivers, so an
        // audio-only file plays instead of ending at once.
        TWindow W;
        W.P->SetMediaAddr(AudioOnly);
        int Started = 0;
        W.P->SetOnStartPlay([&](TMPlayer *) { ++Started; });
        W.P->SetActive(true);
        QVERIFY2(W.Until([&] { return Started > 0; }), qPrintable(W.Log().right(3000)));
        QVERIFY(W.P->HaveAudio());
        QVERIFY(!W.P->HaveVideo());
        W.P->TimerTick();
        QVERIFY(W.Until([&] { return W.P->TimePos() > 0.0; }));
        QVERIFY(W.P->Active());
    }

    void fileThatCannotOpen() {
        TWindow W;
        QTemporaryDir Tmp;
        const QString Bad = Tmp.filePath("not-media.avi");
        QFile F(Bad);
        QVERIFY(F.open(QIODevice::WriteOnly));
        F.write(QByteArray(4096, 'x'));
        F.close();
        int Failed = 0;
        W.P->SetOnFailedOpen([&](TMPlayer *) { ++Failed; });
        W.P->SetMediaAddr(Tmp.filePath("missing.avi").toStdString());
        W.P->SetActive(true);
        QVERIFY(W.Until([&] { return !W.P->Active() && W.P->Reader()->Finished(); }));
        W.P->DispatchLines();
        QVERIFY(W.P->FailedOpen());
        QCOMPARE(Failed, 1);
        QVERIFY(W.Log().contains("Failed to open"));
        QCOMPARE(W.PlayEnds, 1);
    }
};

QTEST_MAIN(TestE2EPlayer)
#include "test_e2e_player.moc"
