// Snapshots (single, after a countdown, or one a second), the clipboard copy, the pictures and
// videos folders, the shutter sound.
#include "app/form1.h"

#include "media/snapshot.h"
#include "mylib/qt/log_qt.h"
#include "mylib/qt/messages.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QImage>

namespace pixmora {

void TForm1::snapshotbtnClick(QObject* sender) {
    const bool fromMultiTimer = sender == &snapshottimer;
    const bool fromDelayTimer = sender == &snapshotdelaytimer;
    if (!fromMultiTimer && !fromDelayTimer) {
        emit snapshotRequested();
    }
    // While a delayed snapshot is pending every request waits for it, motion ones included.
    if (snapshotdelaytimer.isActive()) {
        return;
    }
    if (multicb->isChecked() && !fromMultiTimer) {
        if (snapshottimer.isActive()) {
            snapshottimer.stop();
            snapshotbtn->setText(QStringLiteral("&Snapshot"));
            return;
        }
        if (lastbmp.width() == 0) {
            return;
        }
        snapshotbtn->setText(QStringLiteral("Stop snapshots"));
        snapshottimer.start();
        // The first picture of the series is taken at once, below.
    }
    if (!fromDelayTimer && !multicb->isChecked() && snapshotdelay > 0) {
        if (lastbmp.width() == 0) {
            return;
        }
        snapshotdelaytimer.setInterval(snapshotdelay * 1000);
        snapshotdelaytimer.start();
        snapshotbtn->setEnabled(false);
        delaycounter = snapshotdelay;
        countdowntimer.start();
        return;
    }
    if (lastbmp.width() == 0) {
        return;
    }
    const int saveAsType = saveastypecb->currentIndex();
    if (!SnapshotExtension(saveAsType).empty()) {
        const SnapshotResult saved =
            SaveSnapshot(lastbmp, picturesfolder.toStdString(), saveAsType, detection);
        if (!saved.ok()) {
            ShowInfo(MessageKind::Error, QStringLiteral("Could not save file"),
                     QString::fromStdString(saved.fileName));
        } else {
            qCDebug(lcMedia) << "Snapshot saved:" << QString::fromStdString(saved.fileName);
        }
    }
    // The shutter sounds also when saving failed; a motion snapshot is taken silently.
    if (!detection && !snapshotsoundfile.isEmpty() && snapshotsound) {
        PlaySnapshotSound(snapshotsoundfile, 3);
    }
}

void TForm1::snapshottimerTimer() {
    // Unchecking Multi leaves the timer running idle until the next request with Multi checked.
    if (multicb->isChecked() && !m_destroyed) {
        snapshotbtnClick(&snapshottimer);
    }
}

void TForm1::countdowntimerTimer() {
    --delaycounter;
    setWindowTitle(savecaption + QString(10, u' ') + QString::number(delaycounter));
}

void TForm1::snapshotdelaytimerTimer() {
    snapshotdelaytimer.stop();
    countdowntimer.stop();
    delaycounter = 0;
    snapshotbtn->setEnabled(true);
    setWindowTitle(savecaption);
    snapshotbtnClick(&snapshotdelaytimer);
}

void TForm1::PlaySnapshotSound(const QString& fileName, unsigned) {
    if (m_services.sounds) {
        m_services.sounds->playWave(fileName);
    }
}

void TForm1::CopyToClipboard() {
    emit copyRequested();
    if (!videoimage) {
        return;
    }
    // The frame as the camera delivered it, converted again from the frame source's latest
    // sample into a bitmap of its own (the window's frame bitmap holds the processed picture).
    videoimage->GetBitmap(m_clipboardFrame);
    if (m_clipboardFrame.width() <= 0) {
        return;
    }
    const QImage view(m_clipboardFrame.data(), m_clipboardFrame.width(), m_clipboardFrame.height(),
                      m_clipboardFrame.stride(), QImage::Format_BGR888);
    QGuiApplication::clipboard()->setImage(view.copy()); // the clipboard keeps its own copy
}

namespace {

// Opens folder in the file manager; a folder that does not exist yet is made first (snapshots
// and recordings would make it too), so the user sees the empty folder rather than nothing.
void OpenFolder(const QString& folder, const std::function<bool(const QUrl&)>& openUrl) {
    bool ok = !folder.isEmpty() && QDir().mkpath(folder);
    if (ok) {
        const QUrl url = QUrl::fromLocalFile(folder);
        ok = openUrl ? openUrl(url) : QDesktopServices::openUrl(url);
    }
    if (!ok) {
        qCWarning(lcApp) << "The folder could not be opened:" << folder;
        ShowInfo(MessageKind::Error, QStringLiteral("Cannot open folder"));
    }
}

} // namespace

void TForm1::folderbtnClick() {
    OpenFolder(picturesfolder, m_services.openUrl);
}

void TForm1::videosbtnClick() {
    OpenFolder(videosfolder, m_services.openUrl);
}

} // namespace pixmora
