#pragma once

#include <QWidget>

#include <optional>

class QLineEdit;
class QToolButton;

// A pair of small arrow buttons that step the whole number in the edit field beside them: Up adds
// one without limit, Down subtracts one only while the number is greater than 2.
class UpDownArrows : public QWidget {
    Q_OBJECT

public:
    UpDownArrows(QLineEdit *field, QWidget *parent = nullptr);

    // The number a text stands for: its leading whole number, 0 when it starts with none. Nothing
    // for a number too long to hold, which the arrows leave as it is.
    static std::optional<qint64> leadingNumber(const QString &text);

    void Up();
    void Down();

private:
    void write(qint64 value);

    QLineEdit *m_field;
    QToolButton *m_up;
    QToolButton *m_down;
};
