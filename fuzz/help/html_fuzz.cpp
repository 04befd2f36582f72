// A help document's bytes: decoded and walked into a plain QTextDocument on the offscreen
// platform.
#include "help/html_render.h"
#include "help/text_codec.h"
#include "mylib/log.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QTextCursor>
#include <QTextDocument>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

// fontconfig keeps caches for the life of the process; they are not ours to free.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QGuiApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "help_html_fuzz";
        static char* argv[] = {name, nullptr};
        auto* application = new QGuiApplication(argc, argv);
        // Missing pictures and style sheets are logged; thousands of lines would only slow the
        // fuzzer down.
        QLoggingCategory::setFilterRules(QStringLiteral("pixmora.*=false"));
        pixmora::SetLogSink([](pixmora::LogLevel, pixmora::LogArea, std::string_view) {});
        return application;
    }();
    (void)app;
    const std::string text =
        pixmora::DecodeHelpFileBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    QTextDocument document;
    QTextCursor caret(&document);
    pixmora::TypingAttributes typing = pixmora::DefaultTypingAttributes(QFont());
    QList<pixmora::LinkEntry> urls;
    pixmora::RenderContext ctx;
    ctx.caret = &caret;
    ctx.typing = &typing;
    ctx.urls = &urls;
    // As the display does: one edit block, so the text is laid out once at its end.
    caret.beginEditBlock();
    pixmora::RenderHTML(ctx, QString::fromUtf8(text.data(), qsizetype(text.size())), QString());
    caret.endEditBlock();
    for (const auto& link : urls) {
        if (link.rec.start < 0 || link.rec.start >= document.characterCount()) {
            std::abort(); // a link record outside the text
        }
    }
    return 0;
}
