/*
 * Defines one logging category per area, maps the core's log areas onto them and installs a sink
 * that passes each core message to Qt's logging at the matching severity.
 */
#include "mylib/qt/log_qt.h"

#include <QString>

// Each category is enabled from info upward by default, so debug lines need a logging rule.
Q_LOGGING_CATEGORY(lcApp, "pixmora.app", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCapture, "pixmora.capture", QtInfoMsg)
Q_LOGGING_CATEGORY(lcImaging, "pixmora.imaging", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMedia, "pixmora.media", QtInfoMsg)
Q_LOGGING_CATEGORY(lcHelp, "pixmora.help", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSettings, "pixmora.settings", QtInfoMsg)

namespace pixmora {

const QLoggingCategory& LogCategory(LogArea area) {
    switch (area) {
    case LogArea::App:
        return lcApp();
    case LogArea::Capture:
        return lcCapture();
    case LogArea::Imaging:
        return lcImaging();
    case LogArea::Media:
        return lcMedia();
    case LogArea::Help:
        return lcHelp();
    case LogArea::Settings:
        return lcSettings();
    }
    // Reached only for a value outside the enumeration; such messages go to the application
    // category.
    return lcApp();
}

void RouteCoreLogToQt() {
    // Qt has no separate error level, so the core's Error goes out as critical and this pattern
    // labels it "error: ".
    qSetMessagePattern(
        QStringLiteral("%{category}: %{if-debug}debug: %{endif}%{if-warning}warning: %{endif}"
                       "%{if-critical}error: %{endif}%{if-fatal}fatal: %{endif}%{message}"));
    SetLogSink([](LogLevel level, LogArea area, std::string_view message) {
        const QLoggingCategory& category = LogCategory(area);
        // The view carries no terminating NUL, so its length is passed explicitly.
        const QString text = QString::fromUtf8(message.data(), qsizetype(message.size()));
        switch (level) {
        case LogLevel::Debug:
            // noquote keeps QDebug from wrapping the text in quotes.
            qCDebug(category).noquote() << text;
            break;
        case LogLevel::Info:
            qCInfo(category).noquote() << text;
            break;
        case LogLevel::Warning:
            qCWarning(category).noquote() << text;
            break;
        case LogLevel::Error:
            qCCritical(category).noquote() << text;
            break;
        }
    });
}

} // namespace pixmora
