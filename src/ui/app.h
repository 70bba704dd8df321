#pragma once

#include "app/appstate.h"

#include <QApplication>

// The Pellux application object: alerts become message boxes, and Open brings settings and
// database up before any window opens.
class App : public QApplication
{
    Q_OBJECT

public:
    App(int &argc, char **argv);

    // Runs the start-up; the main window's opening relies on it having finished.
    void Open();
    AppState &state() { return m_state; }

private:
    AppState m_state;
};
