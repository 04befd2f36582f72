#include "app/dialog_shells.h"

namespace pixmora {

Toptionsform::Toptionsform(QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("optionsform"));
    setWindowTitle(QStringLiteral("Options"));
    setFixedSize(771, 476);
}

Tcolorcorrectionsform::Tcolorcorrectionsform(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("colorcorrectionsform"));
    setWindowTitle(QStringLiteral("Color Corrections"));
    resize(549, 607);
}

} // namespace pixmora
