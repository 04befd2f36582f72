// The current camera's section in the settings file, until cameras have profiles of their own:
// "Camera " and the camera's name as the list shows it.
#include "app/form1.h"

namespace pixmora {

QString TForm1::cameraProfileSection() const {
    return QStringLiteral("Camera ") + (camerascb ? camerascb->currentText().trimmed() : QString());
}

} // namespace pixmora
