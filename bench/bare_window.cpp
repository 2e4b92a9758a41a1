// SPDX-License-Identifier: GPL-2.0-or-later
// The reference for start-up time and memory: a bare Qt main window with a
// menu bar and a slider, and nothing else.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QSlider>

int main(int argc, char **argv) {
    QApplication App(argc, argv);
    QMainWindow Window;
    QMenu *File = Window.menuBar()->addMenu(QStringLiteral("&File"));
    File->addAction(QStringLiteral("&Open..."));
    File->addAction(QStringLiteral("E&xit"), &App, &QCoreApplication::quit);
    auto *Slider = new QSlider(Qt::Horizontal, &Window);
    Slider->setRange(0, 99);
    Window.setCentralWidget(Slider);
    Window.resize(640, 480);
    Window.show();
    return QApplication::exec();
}
