// SPDX-License-Identifier: GPL-2.0-or-later
// How the windows look and read: the about box on light and dark palettes,
// the names that assistive technology reads, the actions' icons from the
// desktop's theme or the program's own, on 1x and 2x screens.
#include "mainwindow/mainfrm.h"

#include "about/About.h"
#include "platform/sysdirs.h"
#include "tests/testutil.h"
#include "tests/testutil/fakewindow.h"
#include "ui/actionmanager.h"

#include <QAccessible>
#include <QDir>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <memory>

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

    // Every action's icon: the desktop theme's own where it has one, the
    // program's drawing where it has none (or no theme is installed), drawn
    // for the screen's scale and for twice that (no smaller picture blown
    // up); every button of the lower tool bar shows its icon. Screenshots of
    // the bar are kept beside the test (look-toolbar-*.png) for a person to
    // look at. Run once more on a screen scaled by two.
    void actionIcons_data() {
        QTest::addColumn<QString>("Theme");
        QTest::newRow("desktop theme") << QStringLiteral("Adwaita");
        QTest::newRow("no theme") << QString();
    }
    void actionIcons() {
        QFETCH(QString, Theme);
        const QStringList SavedPaths = QIcon::themeSearchPaths();
        const QString SavedName = QIcon::themeName();
        const auto Restore = qScopeGuard([&] {
            QIcon::setThemeSearchPaths(SavedPaths);
            QIcon::setThemeName(SavedName);
        });
        if (Theme.isEmpty()) {
            QIcon::setThemeSearchPaths({});
        } else {
            const QStringList Dirs =
                QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                          QStringLiteral("icons"), QStandardPaths::LocateDirectory);
            QVERIFY2(!QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                             QStringLiteral("icons/%1/index.theme").arg(Theme))
                          .isEmpty(),
                     "the icon theme is not installed (adwaita-icon-theme)");
            QIcon::setThemeSearchPaths(Dirs);
        }
        QIcon::setThemeName(Theme);

        TFakeWindow W;
        TfrmMain &F = *W.F;
        QVERIFY(W.Show());
        const qreal Scale = F.devicePixelRatioF();

        // The commands the desktop's themes all draw: from the theme when
        // there is one, the program's own drawing without.
        const struct {
            QAction *Action;
            const char *Name;
        } Themed[] = {{F.ctnPlay, "media-playback-start"},
                      {F.ctnPause, "media-playback-pause"},
                      {F.ctnStop, "media-playback-stop"},
                      {F.ctnFullScreen, "view-fullscreen"},
                      {F.ctnBack01, "media-seek-backward-1"},
                      {F.ctnForward60, "media-seek-forward-60"},
                      {F.ctnMute, "audio-volume-muted"},
                      {F.ctnFileOpen, "document-open"},
                      {F.ctnAbout, "help-about"}};
        const auto Picture = [](const QIcon &Icon) {
            return Icon.pixmap(QSize(16, 16), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        };
        for (const auto &T : Themed) {
            const QIcon Own(QStringLiteral(":/actions/%1.svg").arg(QLatin1String(T.Name)));
            const QIcon Desktop = QIcon::fromTheme(QString::fromLatin1(T.Name));
            QCOMPARE(Desktop.isNull(), Theme.isEmpty());
            QVERIFY2(Picture(T.Action->icon()) == Picture(Theme.isEmpty() ? Own : Desktop), T.Name);
        }

        const auto Opaque = [](const QImage &Image) {
            int N = 0;
            for (int Y = 0; Y < Image.height(); ++Y)
                for (int X = 0; X < Image.width(); ++X)
                    N += qAlpha(Image.pixel(X, Y)) > 128;
            return N;
        };
        for (QAction *Action : F.ActionManager->Actions()) {
            const QString Name = Action->objectName();
            // The two indicators have no picture.
            if (Action == F.ctnHaveAudio || Action == F.ctnHaveVideo) {
                QVERIFY2(Action->icon().isNull(), qPrintable(Name));
                continue;
            }
            QVERIFY2(!Action->icon().isNull(), qPrintable(Name));
            const QImage One = Action->icon().pixmap(QSize(16, 16), 1.0).toImage();
            const QImage Two = Action->icon().pixmap(QSize(16, 16), 2.0).toImage();
            QCOMPARE(One.size(), QSize(16, 16));
            QCOMPARE(Two.size(), QSize(32, 32));
            QVERIFY2(Opaque(One) >= 12, qPrintable(Name));
            QVERIFY2(Opaque(Two) >= 4 * 12, qPrintable(Name));
            // Drawn for 2x, not the 1x picture scaled up.
            const QImage Up = One.convertToFormat(QImage::Format_ARGB32)
                                  .scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            QVERIFY2(Two.convertToFormat(QImage::Format_ARGB32) != Up, qPrintable(Name));
        }

        // Each button of the lower tool bar draws its icon at the icon's
        // size: what the icon adds to the button is a patch of about 16 by
        // 16 of the screen's pixels.
        const QPixmap Bar = F.ActionToolLowBar->grab();
        QCOMPARE(Bar.devicePixelRatio(), Scale);
        const QString Shot = QDir::current().filePath(
            QStringLiteral("look-toolbar-%1-%2x.png")
                .arg(Theme.isEmpty() ? QStringLiteral("fallback") : Theme.toLower())
                .arg(Scale));
        QVERIFY(Bar.save(Shot));
        qInfo("tool bar: %s", qPrintable(Shot));
        const QList<QToolButton *> Buttons = F.ActionToolLowBar->findChildren<QToolButton *>();
        int Checked = 0;
        for (QToolButton *Button : Buttons) {
            QAction *Shown = Button->defaultAction();
            if (Shown == nullptr || !Button->isVisible())
                continue;
            const QString Name = Shown->text();
            QVERIFY2(!Shown->icon().isNull(), qPrintable(Name));
            const QImage With = Button->grab().toImage();
            // The same button with a blank picture of the same size: the
            // caption stays where it is, only the icon's pixels change.
            const QIcon Icon = Shown->icon();
            QPixmap Blank(16, 16);
            Blank.fill(Qt::transparent);
            Shown->setIcon(QIcon(Blank));
            const QImage Without = Button->grab().toImage();
            Shown->setIcon(Icon);
            QCOMPARE(With.size(), Without.size());
            QRect Changed;
            int Pixels = 0;
            for (int Y = 0; Y < With.height(); ++Y)
                for (int X = 0; X < With.width(); ++X)
                    if (With.pixel(X, Y) != Without.pixel(X, Y)) {
                        ++Pixels;
                        Changed |= QRect(X, Y, 1, 1);
                    }
            QVERIFY2(Pixels >= 12 * Scale * Scale, qPrintable(Name));
            QVERIFY2(Changed.width() <= qCeil(16 * Scale) && Changed.height() <= qCeil(16 * Scale),
                     qPrintable(QStringLiteral("%1: %2x%3")
                                    .arg(Name)
                                    .arg(Changed.width())
                                    .arg(Changed.height())));
            ++Checked;
        }
        QCOMPARE(Checked, F.ActionToolLowBar->actions().size());
    }

    // A desktop that switches its icon theme while Velmora runs: the
    // commands and the bars' items take the new theme's icons.
    void iconsFollowTheDesktopsTheme() {
        const QStringList SavedPaths = QIcon::themeSearchPaths();
        const QString SavedName = QIcon::themeName();
        const auto Restore = qScopeGuard([&] {
            QIcon::setThemeSearchPaths(SavedPaths);
            QIcon::setThemeName(SavedName);
        });
        QIcon::setThemeSearchPaths({});
        QIcon::setThemeName(QString());
        TFakeWindow W;
        TfrmMain &F = *W.F;
        QVERIFY(W.Show());
        const auto Picture = [](const QIcon &Icon) {
            return Icon.pixmap(QSize(16, 16), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        };
        const QImage Own = Picture(QIcon(QStringLiteral(":/actions/media-playback-start.svg")));
        QAction *Button = F.ActionToolLowBar->actions().value(0);
        QVERIFY(Button != nullptr);
        QCOMPARE(TActionManager::SourceAction(Button), F.ctnPlay);
        QCOMPARE(Picture(F.ctnPlay->icon()), Own);
        QCOMPARE(Picture(Button->icon()), Own);

        QIcon::setThemeSearchPaths(QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                                             QStringLiteral("icons"),
                                                             QStandardPaths::LocateDirectory));
        QIcon::setThemeName(QStringLiteral("Adwaita"));
        const QIcon Desktop = QIcon::fromTheme(QStringLiteral("media-playback-start"));
        QVERIFY2(!Desktop.isNull(), "the icon theme is not installed (adwaita-icon-theme)");
        QEvent Change(QEvent::ThemeChange);
        QCoreApplication::sendEvent(&F, &Change);
        QCOMPARE(Picture(F.ctnPlay->icon()), Picture(Desktop));
        QCOMPARE(Picture(Button->icon()), Picture(Desktop));
        QVERIFY(Picture(Button->icon()) != Own);
    }
};

// Supplies main with a QApplication, which the widgets need. The .moc is included below because
// the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestLook)
#include "test_look.moc"
