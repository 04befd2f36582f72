/*
 * Builds a fixed-width about box of centred labels: a large bold name, a version line, a wrapped
 * description and an OK button that accepts the dialog. The name and version start empty. The
 * setters write into the two labels and the getters read their text back, so the labels are the
 * only place both values are kept.
 */
#include "app/about_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace pixmora {

TvxAboutDialog::TvxAboutDialog(QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("vxAboutDialog1"));
    setWindowTitle(QStringLiteral("About this program"));
    auto* layout = new QVBoxLayout(this);
    m_name = new QLabel(this);
    m_name->setObjectName(QStringLiteral("programName"));
    QFont big = m_name->font();
    big.setPixelSize(24);
    big.setBold(true);
    m_name->setFont(big);
    m_name->setAlignment(Qt::AlignCenter);
    m_version = new QLabel(this);
    m_version->setObjectName(QStringLiteral("version"));
    m_version->setAlignment(Qt::AlignCenter);
    auto* blurb = new QLabel(
        QStringLiteral(
            "A camera program: live picture, snapshots, recording and motion detection."),
        this);
    // Word wrap together with the fixed width below lets the description break into several lines
    // instead of widening the dialog.
    blurb->setWordWrap(true);
    blurb->setAlignment(Qt::AlignCenter);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(m_name);
    layout->addWidget(m_version);
    layout->addWidget(blurb);
    layout->addWidget(buttons);
    setFixedWidth(320);
}

void TvxAboutDialog::setProgramName(const QString& name) {
    m_name->setText(name);
}
void TvxAboutDialog::setVersion(const QString& version) {
    m_version->setText(version);
}
QString TvxAboutDialog::programName() const {
    return m_name->text();
}
QString TvxAboutDialog::version() const {
    return m_version->text();
}

} // namespace pixmora
