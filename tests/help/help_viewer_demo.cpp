// Shows a help file in the help window, as the main window's Help button does, for looking at it
// by eye or taking a screenshot: help_viewer_demo <file> [seconds until it closes, 0: never]
// [topic].
#include "help/help_component.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        return 2;
    }
    pixmora::TvxHelpDialog help;
    help.SetHTMLFileName(QString::fromLocal8Bit(argv[1]));
    help.SetPosition(pixmora::TFormPosition::poFormLeftTop);
    help.SetFormLeft(20);
    help.SetFormTop(20);
    // The window keeps the component's default size, 700 x 600, as the program's Help button opens
    // it.
    help.Execute(argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString());
    const int seconds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 0;
    if (seconds > 0) {
        QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    }
    help.OnClose = [] { QApplication::quit(); };
    return QApplication::exec();
}
