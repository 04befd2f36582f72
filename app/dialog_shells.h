#pragma once
// The options dialog as the entry creates it: a hidden window with its designed caption and size.
// Its controls arrive with their own feature; until then nothing opens it.

#include <QDialog>

namespace pixmora {

class Toptionsform : public QDialog {
    Q_OBJECT
public:
    explicit Toptionsform(QWidget* parent = nullptr);
};

} // namespace pixmora
