#include "app/dialog_shells.h"

namespace pixmora {

Tcolorcorrectionsform::Tcolorcorrectionsform(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("colorcorrectionsform"));
    setWindowTitle(QStringLiteral("Color Corrections"));
    resize(549, 607);
}

} // namespace pixmora
