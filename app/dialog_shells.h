#pragma once
// The colour corrections dialog as the entry creates it: a hidden window with its designed caption
// and size. Its controls arrive with their own feature; until then nothing opens it.

#include <QDialog>

namespace pixmora {

class Tcolorcorrectionsform : public QDialog {
    Q_OBJECT
public:
    explicit Tcolorcorrectionsform(QWidget* parent = nullptr);
};

} // namespace pixmora
