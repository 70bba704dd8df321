#pragma once

#include <QDialog>

class Main;
class LinkLabel;
class QLineEdit;
class QPushButton;

// The new-bookmark sheet: one address, checked and handed to the main window's download; a bad
// address keeps the sheet open with the text as typed.
class Bookmark : public QDialog {
    Q_OBJECT

public:
    static constexpr QSize Size { 447, 127 };

    explicit Bookmark(Main &main);

    QLineEdit *addressField() const { return m_address; }
    QPushButton *saveButton() const { return m_save; }
    LinkLabel *titlePreferencesLink() const { return m_titlePreferences; }

    void PushButton1_Action();

signals:
    void titlePreferencesRequested();

private:
    Main &m_main;
    QLineEdit *m_address;
    QPushButton *m_save;
    LinkLabel *m_titlePreferences;
};
