// kvtvideo: the desktop front end.
//   kvtvideo [file]   a list file opens the list editor, a movie the player
#include <QApplication>
#include <QCoreApplication>

#include "kvtvideo/core/settings.h"
#include "kvtvideo/gui/main_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString argument = args.size() > 1 ? args.mid(1).join(' ').trimmed() : QString();
    kvt::MainWindow window(kvt::Settings::load(), QCoreApplication::applicationDirPath() + "/", argument);
    window.show();
    return app.exec();
}
