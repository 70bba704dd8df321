#pragma once

#include <QGuiApplication>

// The application object the readers expect (fonts, image plugins), made once per fuzzing process and
// kept until it ends. Nothing is drawn on a screen.
inline void startGuiApplication(int *argc, char ***argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
}
