#pragma once

class QApplication;

namespace pixmora {

// Fusion with a dark palette: the program's look. Returns false when the style is missing, in
// which case the default look stays.
bool ApplyDarkStyle(QApplication& app);

} // namespace pixmora
