#pragma once
// The about box: "About this program", the program's name and version, an OK button.

#include <QDialog>

class QLabel;

namespace pixmora {

class TvxAboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit TvxAboutDialog(QWidget* parent = nullptr);
    void setProgramName(const QString& name);
    void setVersion(const QString& version);
    QString programName() const;
    QString version() const;

private:
    QLabel* m_name = nullptr;
    QLabel* m_version = nullptr;
};

} // namespace pixmora
