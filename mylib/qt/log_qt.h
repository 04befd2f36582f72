#pragma once
// One logging category per area of the program. Debug output is off by default; turn it on with
// QT_LOGGING_RULES, for example QT_LOGGING_RULES="pixmora.*.debug=true" or
// QT_LOGGING_RULES="pixmora.capture.debug=true".

#include <QLoggingCategory>

#include "mylib/log.h"

Q_DECLARE_LOGGING_CATEGORY(lcApp)      // "pixmora.app": windows, start-up, single instance
Q_DECLARE_LOGGING_CATEGORY(lcCapture)  // "pixmora.capture": cameras, formats, frames
Q_DECLARE_LOGGING_CATEGORY(lcImaging)  // "pixmora.imaging": frame pipeline, motion detection
Q_DECLARE_LOGGING_CATEGORY(lcMedia)    // "pixmora.media": snapshots, recording, FFmpeg
Q_DECLARE_LOGGING_CATEGORY(lcHelp)     // "pixmora.help": help viewer
Q_DECLARE_LOGGING_CATEGORY(lcSettings) // "pixmora.settings": the settings file

namespace pixmora {

const QLoggingCategory& LogCategory(LogArea area);

// Routes the core's log hook into the categories above and, unless QT_MESSAGE_PATTERN says
// otherwise, prints each line as "pixmora.<area>: warning: text". Call once at start-up.
void RouteCoreLogToQt();

} // namespace pixmora
