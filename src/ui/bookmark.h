#pragma once

#include <QDialog>

class LinkLabel;
class QLineEdit;
class QPushButton;

// The new-bookmark sheet: one address, checked and handed on; a bad address keeps the sheet open
// with the text as typed.
class Bookmark : public QDialog {
    Q_OBJECT

public:
    static constexpr QSize Size { 447, 127 };

    explicit Bookmark(QWidget *parent);

    QLineEdit *addressField() const { return m_address; }
    QPushButton *saveButton() const { return m_save; }
    LinkLabel *titlePreferencesLink() const { return m_titlePreferences; }

    void PushButton1_Action();

signals:
    // A well-formed address to bookmark; the sheet closes after it.
    void addressAccepted(const QString &address);
    void titlePreferencesRequested();

private:
    QLineEdit *m_address;
    QPushButton *m_save;
    LinkLabel *m_titlePreferences;
};
