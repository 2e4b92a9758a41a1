// SPDX-License-Identifier: GPL-2.0-or-later
// How the windows look and read: the about box on light and dark palettes,
// the names that assistive technology reads, the action images on 2x
// screens.
#include "mainfrm.h"

#include "About.h"
#include "fakewindow.h"
#include "sysdirs.h"
#include "testutil.h"

#include <QAccessible>
#include <QLabel>
#include <QPlainTextEdit>
#include <QtTest>

#include <memory>

// Each test builds its own window or box from scratch, so no widget state passes between them. The
// one thing they share is the application's palette, which aboutColours changes and puts back.
class TestLook : public QObject {
    Q_OBJECT

    static QString Accessible(QWidget *W, QAccessible::Text What) {
        // Qt gives null for a widget without an accessible interface; the empty string returned
        // then makes the caller's comparison fail instead of crashing. The interface stays in Qt's
        // own cache, so nothing is deleted here.
        QAccessibleInterface *I = QAccessible::queryAccessibleInterface(W);
        return I ? I->text(What) : QString();
    }

private slots:
    void aboutColours_data() {
        QTest::addColumn<QColor>("Window");
        QTest::addColumn<QColor>("Text");
        QTest::addColumn<QColor>("Link");
        QTest::addColumn<QColor>("TitleWanted");
        QTest::addColumn<QColor>("LinkWanted");
        // On a light window the box is expected to show black and pure blue, not the palette's own
        // 30,30,30 and 40,90,200.
        QTest::newRow("light") << QColor(240, 240, 240) << QColor(30, 30, 30) << QColor(40, 90, 200)
                               << QColor(Qt::black) << QColor(Qt::blue);
        // On a dark window the palette's own text and link colours are wanted, because black and
        // pure blue would hardly be readable on 35,38,41.
        QTest::newRow("dark") << QColor(35, 38, 41) << QColor(230, 230, 230)
                              << QColor(120, 170, 255) << QColor(230, 230, 230)
                              << QColor(120, 170, 255);
    }
    void aboutColours() {
        QFETCH(QColor, Window);
        QFETCH(QColor, Text);
        QFETCH(QColor, Link);
        QFETCH(QColor, TitleWanted);
        QFETCH(QColor, LinkWanted);
        // The palette belongs to the whole application, so it is kept here and put back once the
        // box is gone.
        const QPalette Saved = QApplication::palette();
        QPalette P = Saved;
        P.setColor(QPalette::Window, Window);
        P.setColor(QPalette::WindowText, Text);
        P.setColor(QPalette::Text, Text);
        // Base is made different from Window on purpose: 240 darkened by 120 becomes 200. The
        // check that the title's Base equals Window could not tell the two apart otherwise.
        P.setColor(QPalette::Base, Window.darker(120));
        P.setColor(QPalette::Link, Link);
        QApplication::setPalette(P);
        {
            // The box has to be built after setPalette, since it is the palette of that moment
            // that its colours are judged by.
            TfrmAbout Box;
            QCOMPARE(Box.MTitle->palette().color(QPalette::Text), TitleWanted);
            QCOMPARE(Box.MTitle->palette().color(QPalette::Base), Window);
            QCOMPARE(Box.LURL->palette().color(QPalette::WindowText), LinkWanted);
        }
        QApplication::setPalette(Saved);
    }

    // The track bar names its mode and says its value in the mode's terms;
    // the video panel and the tool bar have names.
    void accessibleNames() {
        TFakeWindow W;
        TfrmMain &F = *W.F;
        QCOMPARE(Accessible(F.pnl, QAccessible::Name), QStringLiteral("Video"));
        QCOMPARE(Accessible(F.ActionToolLowBar, QAccessible::Name),
                 QStringLiteral("Playback controls"));
        QCOMPARE(Accessible(F.Player(), QAccessible::Name), QStringLiteral("Video"));

        TMZTrackBar *Bar = F.TrackBar();
        QCOMPARE(Accessible(Bar, QAccessible::Name), QStringLiteral("Position"));
        QCOMPARE(Accessible(Bar, QAccessible::Description), QStringLiteral("0 %"));
        Bar->setValue(42);
        QCOMPARE(Accessible(Bar, QAccessible::Description), QStringLiteral("42 %"));

        // The values follow from the positions: delay (49 - 50) / 5 = -0.2, speed (9 + 1) / 10 =
        // 1.0, brightness 7 * 2 - 100 = -86.
        const struct {
            QAction *Item;
            int Position;
            const char *Name, *Value;
        } Cases[] = {{F.miAudioDelay, 49, "Audio delay", "-0.2 seconds"},
                     {F.miVolume, 30, "Volume", "30"},
                     {F.miSpeed, 9, "Speed", "1.0 times"},
                     {F.miBrightness, 7, "Brightness", "-86"},
                     {F.miSaturation, 50, "Saturation", "0"}};
        for (const auto &C : Cases) {
            // The mode comes before the value, because choosing a mode may move the thumb to the
            // player's current value.
            F.DoTrackMenuItemClick(C.Item);
            Bar->setValue(C.Position);
            QCOMPARE(Accessible(Bar, QAccessible::Name), QString::fromLatin1(C.Name));
            QCOMPARE(Accessible(Bar, QAccessible::Description), QString::fromLatin1(C.Value));
        }
    }

    // Every action image has a picture drawn for twice the size.
    void imagesForTwoTimesScreens() {
        TFakeWindow W;
        TfrmMain &F = *W.F;
        // Fixing the number keeps the loop below from passing on an empty or shortened list.
        QCOMPARE(F.ActionManager->ImageCount(), 34);
        for (int I = 0; I < F.ActionManager->ImageCount(); ++I) {
            const QIcon Image = F.ActionManager->Image(I);
            QVERIFY2(Image.availableSizes().contains(QSize(16, 16)),
                     qPrintable(QString::number(I)));
            QVERIFY2(Image.availableSizes().contains(QSize(32, 32)),
                     qPrintable(QString::number(I)));
            // The request is for 16x16 at a pixel ratio of 2, and a pixmap's size counts device
            // pixels, so a full 32x32 has to come back.
            QCOMPARE(Image.pixmap(QSize(16, 16), 2.0).size(), QSize(32, 32));
        }
    }
};

// Supplies main with a QApplication, which the widgets need. The .moc is included below because
// the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestLook)
#include "test_look.moc"
