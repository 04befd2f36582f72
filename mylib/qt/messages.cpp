#include "mylib/qt/messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace pixmora {

namespace {

class DialogPresenter : public MessagePresenter {
public:
    void showInfo(const QString& message, const QString& detail, const QString& caption, int x,
                  int y, bool relativeToWindow) override {
        QMessageBox box(relativeToWindow ? QApplication::activeWindow() : nullptr);
        box.setWindowTitle(caption);
        box.setText(message);
        box.setInformativeText(detail);
        box.setIcon(QMessageBox::NoIcon);
        box.setStandardButtons(QMessageBox::Ok);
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

    void showInfoOver(QWidget* window, const QString& message, const QString& detail,
                      const QString& caption, bool wait) override {
        auto* box = new QMessageBox(window);
        box->setWindowTitle(caption);
        box->setText(message);
        box->setInformativeText(detail);
        box->setIcon(QMessageBox::NoIcon);
        box->setStandardButtons(QMessageBox::Ok);
        if (wait) {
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
    static std::unique_ptr<MessagePresenter> current = std::make_unique<DialogPresenter>();
    return current;
}

} // namespace

std::unique_ptr<MessagePresenter> SetMessagePresenter(std::unique_ptr<MessagePresenter> next) {
    if (!next) {
        next = std::make_unique<DialogPresenter>();
    }
    std::swap(presenter(), next);
    return next;
}

QString MessageText(const QString& message, const QString& detail) {
    return detail.isEmpty() ? message : message + QStringLiteral("\n\n") + detail;
}

void ShowInfo(const QString& message, const QString& detail, const QString& caption, int x, int y,
              bool relativeToWindow) {
    const QString title = caption.isEmpty() ? QApplication::applicationDisplayName() : caption;
    presenter()->showInfo(message, detail, title, x, y, relativeToWindow);
}

void ShowInfoOver(QWidget* window, const QString& message, const QString& detail, bool wait) {
    presenter()->showInfoOver(window, message, detail, QApplication::applicationDisplayName(),
                              wait);
}

bool AskYesNo(const QString& message, const QString& detail, bool relativeToWindow,
              bool cancellable) {
    return presenter()->askYesNo(message, detail, relativeToWindow, cancellable);
}

} // namespace pixmora
