// Recording and motion-triggered capture.
//
// HAND-OFF POINTS for the recording feature. Already wired:
//   - ProcessFrame calls RecordFrame(frame) for every finished frame while `recording` is set;
//   - camera and resolution changes and closing the window call StopRecording() while recording;
//   - Timer1Timer counts numseconds and shows " Recording. . . hh:nn:ss" in panel 2 while
//     recording;
//   - the motion detector's events reach MotionBegin and MotionEnd;
//   - closing the window waits, handling events, until RecordProcessingFinished is set.
// CloseFrameSaveThread and syncompression are atomic for the writer thread.
#include "app/form1.h"

namespace pixmora {

void TForm1::StopRecording() {
    recording = false;
    RecordProcessingFinished = true;
}

void TForm1::RecordFrame(const Bitmap24&) {}

void TForm1::motiondetectcbClick() {
    highlightcb->setEnabled(motiondetectcb->isChecked());
}

void TForm1::MotionBegin(TMotionDetect*) {}

void TForm1::MotionEnd(TMotionDetect*) {}

} // namespace pixmora
