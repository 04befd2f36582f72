/*
 * Routes every user message through one process-wide presenter, a QMessageBox-based one by
 * default, and supplies the application title as caption. The free functions look the presenter up
 * on each call, so one installed by SetMessagePresenter serves all later messages. The dialog
 * presenter blocks in exec for every box except showInfoOver without wait, which opens a
 * window-modal box that deletes itself once answered.
 */
#include "mylib/qt/messages.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace pixmora {

namespace {

QMessageBox::Icon MessageIcon(MessageKind kind) {
    switch (kind) {
    case MessageKind::Information:
        return QMessageBox::Information;
    case MessageKind::Warning:
        return QMessageBox::Warning;
    case MessageKind::Error:
        return QMessageBox::Critical;
    }
    // Reached only for a value outside the enumeration.
    return QMessageBox::Information;
}

// Qt sizes a message box by its main text and wraps the detail into that width ("Application
// will" / "terminate." under "No video device found."). Each detail line gets the width Qt allows
// the main text before it wraps it: half the screen, at most 500 pixels.
void KeepDetailLinesWhole(QMessageBox& box) {
    // This is the object name Qt gives the informative-text label inside a QMessageBox; without
    // such a label, or with no detail, Qt's own widths stay.
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    if (!label || label->text().isEmpty()) {
        return;
    }
    // Polishing first applies the style's font, so the metrics below measure the font the label
    // will draw with.
    label->ensurePolished();
    const QScreen* screen = box.screen();
    // Example: a 1920-pixel-wide available area halves to 960, so the limit is 500; an 800-pixel
    // one gives 400. Without a screen the limit is 500.
    const int softLimit = std::min(screen ? screen->availableGeometry().width() / 2 : 500, 500);
    const QFontMetrics metrics = label->fontMetrics();
    int longest = 0;
    for (const QString& line : label->text().split(u'\n')) {
        // The extra pixel keeps a line that measures exactly its width from being wrapped.
        longest = std::max(longest, metrics.boundingRect(line).width() + 1);
    }
    // Only a minimum width: a line longer than the limit still wraps.
    label->setMinimumWidth(std::min(longest, softLimit));
}

class DialogPresenter : public MessagePresenter {
public:
    void showInfo(MessageKind kind, const QString& message, const QString& detail,
                  const QString& caption, int x, int y, bool relativeToWindow) override {
        // The box lives on the stack and exec blocks until it is answered; without
        // relativeToWindow it has no parent.
        QMessageBox box(relativeToWindow ? QApplication::activeWindow() : nullptr);
        box.setWindowTitle(caption);
        box.setText(message);
        box.setInformativeText(detail);
        box.setIcon(MessageIcon(kind));
        box.setStandardButtons(QMessageBox::Ok);
        KeepDetailLinesWhole(box);
        // A negative coordinate on either axis keeps Qt's default placement.
        if (x >= 0 && y >= 0) {
            box.move(x, y);
        }
        box.exec();
    }

    bool askYesNo(const QString& message, const QString& detail, bool relativeToWindow,
                  bool cancellable) override {
        QMessageBox box(relativeToWindow ? QApplication::activeWindow() : nullptr);
        box.setWindowTitle(QStringLiteral("Verify"));
        box.setText(message);
        box.setInformativeText(detail);
        box.setIcon(QMessageBox::Question);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // Without an escape button Escape and the close button do nothing; with one, closing
        // counts as No.
        box.setEscapeButton(cancellable ? box.button(QMessageBox::No) : nullptr);
        return box.exec() == QMessageBox::Yes;
    }

    void showInfoOver(QWidget* window, MessageKind kind, const QString& message,
                      const QString& detail, const QString& caption, bool wait) override {
        // Parented to window, so the box is destroyed together with the window.
        auto* box = new QMessageBox(window);
        box->setWindowTitle(caption);
        box->setText(message);
        box->setInformativeText(detail);
        box->setIcon(MessageIcon(kind));
        box->setStandardButtons(QMessageBox::Ok);
        KeepDetailLinesWhole(*box);
        if (wait) {
            // The nested event loop of exec may destroy window and the box with it; the QPointer
            // then reads null, and deleting null does nothing.
            const QPointer<QMessageBox> guard(box); // goes with window, should that go meanwhile
            box->exec();
            delete guard.data();
            return;
        }
        // Window-modal, and gone once answered (Ok, Escape or the title bar's close).
        QObject::connect(box, &QDialog::finished, box, &QObject::deleteLater);
        box->open();
    }
};

std::unique_ptr<MessagePresenter>& presenter() {
    // A function-local static, created on first use, so the first message finds a presenter
    // without any set-up call.
    static std::unique_ptr<MessagePresenter> current = std::make_unique<DialogPresenter>();
    return current;
}

QString& applicationTitle() {
    static QString title;
    return title;
}

} // namespace

std::unique_ptr<MessagePresenter> SetMessagePresenter(std::unique_ptr<MessagePresenter> next) {
    if (!next) {
        // nullptr restores the dialog presenter, so the installed presenter is never null.
        next = std::make_unique<DialogPresenter>();
    }
    // After the swap next holds the previous presenter, which goes back to the caller.
    std::swap(presenter(), next);
    return next;
}

void SetApplicationTitle(const QString& title) {
    applicationTitle() = title;
}

QString ApplicationTitle() {
    return applicationTitle().isEmpty() ? QCoreApplication::applicationName() : applicationTitle();
}

QString MessageText(const QString& message, const QString& detail) {
    // Example: "Saved." with detail "a.png" gives "Saved.\n\na.png"; an empty detail gives the
    // message alone.
    return detail.isEmpty() ? message : message + QStringLiteral("\n\n") + detail;
}

void ShowInfo(const QString& message, const QString& detail, const QString& caption, int x, int y,
              bool relativeToWindow) {
    const QString title = caption.isEmpty() ? ApplicationTitle() : caption;
    presenter()->showInfo(MessageKind::Information, message, detail, title, x, y, relativeToWindow);
}

void ShowInfo(MessageKind kind, const QString& message, const QString& detail) {
    // -1, -1 leaves the position to the presenter, and the box is not tied to the active window.
    presenter()->showInfo(kind, message, detail, ApplicationTitle(), -1, -1, false);
}

void ShowInfoOver(QWidget* window, MessageKind kind, const QString& message, const QString& detail,
                  bool wait) {
    presenter()->showInfoOver(window, kind, message, detail, ApplicationTitle(), wait);
}

bool AskYesNo(const QString& message, const QString& detail, bool relativeToWindow,
              bool cancellable) {
    return presenter()->askYesNo(message, detail, relativeToWindow, cancellable);
}

} // namespace pixmora
