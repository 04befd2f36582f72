#pragma once
// The options dialog and the colour corrections dialog as the entry creates them: hidden windows
// with their caption and size. Their controls arrive with their own features; until then
// nothing opens them.

#include <QDialog>

namespace pixmora {

class Toptionsform : public QDialog {
    Q_OBJECT
public:
    explicit Toptionsform(QWidget* parent = nullptr);
};

class Tcolorcorrectionsform : public QDialog {
    Q_OBJECT
public:
    explicit Tcolorcorrectionsform(QWidget* parent = nullptr);
};

} // namespace pixmora
