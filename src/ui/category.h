#pragma once

#include <QDialog>

class Main;
class QLineEdit;

// The new-category sheet: a name, made into a category by the main window. Save with an empty
// name only closes it; the name is used as typed, blanks and all.
class Category : public QDialog {
    Q_OBJECT

public:
    static constexpr QSize Size { 256, 98 };

    explicit Category(Main &main);

    QLineEdit *nameField() const { return m_name; }

    void PushButton1_Action();

private:
    Main &m_main;
    QLineEdit *m_name;
};
