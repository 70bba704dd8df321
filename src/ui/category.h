#pragma once

#include <QDialog>

class QLineEdit;

// The new-category sheet: a name for a new category. Save with an empty name only closes it; the
// name is handed on as typed, blanks and all.
class Category : public QDialog {
    Q_OBJECT

public:
    static constexpr QSize Size { 256, 98 };

    explicit Category(QWidget *parent);

    QLineEdit *nameField() const { return m_name; }

    void PushButton1_Action();

signals:
    void nameAccepted(const QString &name);

private:
    QLineEdit *m_name;
};
