#pragma once

#include <QApplication>

// The Pellux application object: brings up settings and database, then the main window.
class App : public QApplication
{
    Q_OBJECT

public:
    App(int &argc, char **argv);
};
