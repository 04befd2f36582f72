/*
 * Pushes Qt's wait cursor once when switched on and pops it once when switched off.
 */
#include "mylib/qt/busy_cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace pixmora {

void BusyCursor::set(bool on) {
    if (on == m_on) {
        return;
    }
    m_on = on;
    if (on) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QGuiApplication::restoreOverrideCursor();
    }
}

} // namespace pixmora
