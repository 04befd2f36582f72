/*
 * Gives the options dialog its object name, caption and fixed size, with no controls.
 */
#include "app/dialog_shells.h"

namespace pixmora {

Toptionsform::Toptionsform(QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("optionsform"));
    setWindowTitle(QStringLiteral("Options"));
    setFixedSize(771, 476);
}

} // namespace pixmora
