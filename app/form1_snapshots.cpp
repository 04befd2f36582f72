// Snapshots and the clipboard copy.
//
// HAND-OFF POINT for the snapshot feature: these handlers are connected (Snapshot button, space
// bar, Copy button, Ctrl+C) and for now only raise signals. Snapshots read lastbmp (width 0 until
// the first frame was processed), saveastypecb, picturesfolder and snapshotsoundfile.
#include "app/form1.h"

namespace pixmora {

void TForm1::snapshotbtnClick(QObject*) {
    emit snapshotRequested();
}

void TForm1::CopyToClipboard() {
    emit copyRequested();
}

} // namespace pixmora
