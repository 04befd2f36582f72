// The current camera's section in the settings file, until cameras have profiles of their own:
// "Camera " and the camera's name as the list shows it; empty without a camera.
#include "app/form1.h"

namespace pixmora {

QString TForm1::cameraProfileSection() const {
    if (!camerascb || camerascb->count() == 0 || camerascb->currentIndex() < 0) {
        return QString(); // no camera
    }
    return QStringLiteral("Camera ") + camerascb->currentText().trimmed();
}

} // namespace pixmora
