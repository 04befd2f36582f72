#include "mylib/qt/system.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTimer>

namespace pixmora {

QString programfolder;

void SetProgramFolder() {
    programfolder = QCoreApplication::applicationDirPath() + u'/';
}

QString GetTempFolder() {
    const QString temp = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    return temp.isEmpty() || temp.endsWith(u'/') ? temp : temp + u'/';
}

QString GetAppDataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString GetPicturesFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

QString GetVideosFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
}

void Delay(int ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (ms <= 0) {
        return;
    }
    // A nested loop sleeps in the event dispatcher until an event or the timer arrives, instead of
    // polling; the monotonic timer cannot wrap.
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace pixmora
