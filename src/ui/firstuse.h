#pragma once

#include <QDialog>

// The welcome sheet of the first run: it offers the initial setup of the settings window, or
// the defaults.
class FirstUse : public QDialog {
    Q_OBJECT

public:
    static constexpr QSize Size { 428, 142 };

    explicit FirstUse(QWidget *parent = nullptr);

signals:
    // "Go to Initial Setup": the settings window should show its initial setup.
    void initialSetupRequested();
    // "Just use defaults for now": the settings window should close.
    void defaultsChosen();
};
