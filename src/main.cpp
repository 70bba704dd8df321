#include "ui/app.h"

#include <QMainWindow>

int main(int argc, char **argv)
{
    App app(argc, argv);
    app.Open();
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Pellux Pro"));
    window.show();
    return app.exec();
}
