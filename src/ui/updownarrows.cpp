/*
 * Builds two stacked arrow buttons and lets a click on either rewrite the number in a text field.
 * A click reads the field's text afresh, so typed edits count and no number is kept between
 * clicks. The field is held by a plain pointer and must still exist when an arrow is clicked.
 */
#include "ui/updownarrows.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

QToolButton *arrowButton(Qt::ArrowType arrow, const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setArrowType(arrow);
    button->setFixedSize(15, 10);
    // Clicking an arrow leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

UpDownArrows::UpDownArrows(QLineEdit *field, QWidget *parent)
    : QWidget(parent)
    , m_field(field)
    , m_up(arrowButton(Qt::UpArrow, u"up"_s, this))
    , m_down(arrowButton(Qt::DownArrow, u"down"_s, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_up);
    layout->addWidget(m_down);
    connect(m_up, &QToolButton::clicked, this, &UpDownArrows::Up);
    connect(m_down, &QToolButton::clicked, this, &UpDownArrows::Down);
}

std::optional<qint64> UpDownArrows::leadingNumber(const QString &text)
{
    static const QRegularExpression number(u"^\\s*([+-]?\\d+)"_s);
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    // "12 days" gives 12; digits beyond the range of qint64 clear ok, and the caller then writes
    // nothing.
    const qint64 value = match.captured(1).toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

void UpDownArrows::Up()
{
    const std::optional<qint64> value = leadingNumber(m_field->text());
    // The largest qint64 is left alone, since adding one would overflow.
    if (value && *value < std::numeric_limits<qint64>::max())
        write(*value + 1);
}

void UpDownArrows::Down()
{
    const std::optional<qint64> value = leadingNumber(m_field->text());
    if (value && *value > 2)
        write(*value - 1);
}

void UpDownArrows::write(qint64 value)
{
    // Replaces the whole text: "12 days" becomes "13" after Up.
    m_field->setText(QString::number(value));
}
