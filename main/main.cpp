// Pixmora's entry: a command without the window (cli/), or one instance per user, the dark style,
// the main window and its dialogs (app/).
#include "app/colour_dialog.h"
#include "app/dark_style.h"
#include "app/form1.h"
#include "app/options_dialog.h"
#include "app/single_instance.h"
#include "cli/command_line.h"
#include "mylib/qt/log_qt.h"
#include "mylib/qt/messages.h"

#include <QApplication>
#include <QDialog>
#include <QIcon>

int main(int argc, char** argv) {
    if (pixmora::cli::IsCommandLine(argc, argv)) {
        // No GUI application object: the commands run without any display. The window's
        // single-instance rule does not apply to them.
        QCoreApplication app(argc, argv);
        pixmora::RouteCoreLogToQt();
        QCoreApplication::setApplicationName(QStringLiteral("Pixmora"));
        QCoreApplication::setApplicationVersion(QStringLiteral(PIXMORA_VERSION));
        return pixmora::cli::RunCommandLine(QCoreApplication::arguments());
    }
    QApplication app(argc, argv);
    pixmora::RouteCoreLogToQt();
    QApplication::setApplicationName(QStringLiteral("Pixmora"));
    // No display name: the platform would append it to every window's caption.
    QApplication::setApplicationVersion(QStringLiteral(PIXMORA_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("pixmora"));

    pixmora::SingleInstance instance;
    if (instance.start() == pixmora::SingleInstance::Role::Secondary) {
        return 0; // nothing shown, no settings touched
    }

    if (!pixmora::ApplyDarkStyle(app)) {
        pixmora::ShowInfo(pixmora::MessageKind::Warning,
                          QStringLiteral("The dark style could not be applied."));
    }
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pixmora/pixmora.svg")));

    pixmora::TForm1 form;
    if (form.TerminateRequested()) {
        return 0; // no camera at all: the user has been told
    }
    // The program ends when its main window closes, whatever other windows are open.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&form, &pixmora::TForm1::closed, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    QObject::connect(&instance, &pixmora::SingleInstance::activationRequested, &form,
                     &pixmora::TForm1::activateFromOtherInstance);
    // Created hidden, owned by the main window, as the program's other windows.
    auto* colorcorrectionsform = new pixmora::Tcolorcorrectionsform(&form, &form.settingsStore());
    form.setColourDialog(colorcorrectionsform);
    auto* optionsform = new pixmora::Toptionsform(&form);
    colorcorrectionsform->hide();
    optionsform->hide();
    form.show();
    return QApplication::exec();
}
