// kvtvideo: the desktop front end.
//   kvtvideo [file]   a list file opens the list editor, a movie the player
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>

#include "kvtvideo/core/settings.h"
#include "kvtvideo/gui/dialogs/compress_option_dialogs.h"
#include "kvtvideo/gui/main_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString argument = args.size() > 1 ? args.mid(1).join(' ').trimmed() : QString();
    // The window works in the saved folder: a relative name given here means
    // the folder the program was started in.
    if (!argument.isEmpty()) argument = QFileInfo(argument).absoluteFilePath();
    kvt::MainWindow window(kvt::Settings::load(), QCoreApplication::applicationDirPath() + "/", argument);
    window.set_option_dialogs(std::make_unique<kvt::CompressOptionDialogs>(
        &window, window.prompter(), QCoreApplication::applicationDirPath() + "/"));
    window.show();
    return app.exec();
}
