/*
 * Puts runs of styled text into a text document and reads their styles back out of it. LoadRtf
 * hands the field to the parser as an RtfStyledTarget: setInsertionStyle stores a style in
 * m_style, and insertText stamps it on the text at m_point and moves m_point behind it. charFormat
 * and styleAt are the two directions of one mapping, so an attribute added to one belongs in the
 * other too. Positions in the document and in fieldText count alike, a paragraph break being one
 * character.
 */
#include "ui/rtfeditfield.h"

#include "rtf/rtfbytestream.h"
#include "rtf/rtfparser.h"

#include <QProgressBar>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// Styles a text format cannot show itself, kept beside the characters so that a replay finds them.
constexpr int OutlineProperty = QTextFormat::UserProperty + 1;
constexpr int ShadowProperty = QTextFormat::UserProperty + 2;

// Sizes far outside what a screen shows would only make the layout slow.
constexpr int MaximumPointSize = 1000;

QTextCharFormat charFormat(const RtfInsertionStyle &style)
{
    QTextCharFormat format;
    format.setFontFamilies(QStringList { style.font });
    // Qt fonts need a positive point size, so 0 is raised to 1, and 4000 is lowered to 1000.
    format.setFontPointSize(qBound(1, style.size, MaximumPointSize));
    format.setForeground(style.color);
    format.setFontWeight(style.bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(style.italic);
    format.setFontUnderline(style.underline);
    format.setProperty(OutlineProperty, style.outline);
    format.setProperty(ShadowProperty, style.shadow);
    if (style.outline)
        format.setTextOutline(QPen(style.color, 0));
    // Extend wins when both are set. styleAt tells the two apart by the sign of the spacing.
    if (style.extend || style.condense) {
        format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        format.setFontLetterSpacing(style.extend ? 1 : -1);
    }
    return format;
}

// Only 2 and 3 have a case of their own; another number, 0 included, turns left and is read back
// as 1 by rtfAlignment.
Qt::Alignment blockAlignment(int alignment)
{
    switch (alignment) {
    case 2:
        return Qt::AlignHCenter;
    case 3:
        return Qt::AlignRight;
    default:
        return Qt::AlignLeft;
    }
}

int rtfAlignment(Qt::Alignment alignment)
{
    if (alignment & Qt::AlignHCenter)
        return 2;
    if (alignment & Qt::AlignRight)
        return 3;
    return 1;
}

} // namespace

// Passes progress on to a bar owned elsewhere. The guarded pointer turns null when the bar is
// destroyed, and later calls then do nothing.
class RtfEditField::ProgressBar : public RtfProgress {
public:
    explicit ProgressBar(QProgressBar *bar)
        : m_bar(bar)
    {
    }
    void setMaximum(int maximum) override
    {
        if (m_bar)
            m_bar->setMaximum(maximum);
    }
    void setValue(int value) override
    {
        if (m_bar)
            m_bar->setValue(value);
    }

private:
    QPointer<QProgressBar> m_bar;
};

RtfEditField::RtfEditField(QWidget *parent)
    : QTextEdit(parent)
{
}

RtfEditField::~RtfEditField() = default;

void RtfEditField::LoadRtf(const QByteArray &rtf)
{
    RtfByteStream stream(rtf);
    RtfParser parser;
    parser.Parse(stream, this);
    moveCursor(QTextCursor::Start);
    verticalScrollBar()->setValue(0);
}

void RtfEditField::SetProgressBar(QProgressBar *bar)
{
    // m_progress owns the adapter. The assignment destroys the previous one, so the base class
    // must be given the new pointer right after it.
    m_progress = bar ? std::make_unique<ProgressBar>(bar) : nullptr;
    RtfStyledTarget::SetProgressBar(m_progress.get());
}

void RtfEditField::setInsertionStyle(const RtfInsertionStyle &style)
{
    m_style = style;
    QTextCursor cursor(document());
    cursor.setPosition(m_point);
    QTextBlockFormat block = cursor.blockFormat();
    // Alignment belongs to the whole paragraph, so it takes effect here and not with the next
    // text; an unchanged one spares the document an edit.
    if (block.alignment() != blockAlignment(style.alignment)) {
        block.setAlignment(blockAlignment(style.alignment));
        cursor.setBlockFormat(block);
    }
}

void RtfEditField::insertText(const QString &text)
{
    QTextCursor cursor(document());
    cursor.setPosition(m_point);
    // Paragraph breaks arrive as CR; the document wants its own separator.
    QString paragraphs = text;
    paragraphs.replace(QLatin1Char('\r'), QChar::ParagraphSeparator)
        .replace(QLatin1Char('\n'), QChar::ParagraphSeparator);
    cursor.insertText(paragraphs, charFormat(m_style));
    m_point = cursor.position();
}

QString RtfEditField::fieldText() const
{
    QString text;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block != document()->begin())
            text += QLatin1Char('\r');
        text += block.text();
    }
    return text;
}

void RtfEditField::setFieldText(const QString &text)
{
    clear();
    // The old point may lie past the end of the emptied document. The new text takes the style
    // held in m_style.
    m_point = 0;
    insertText(text);
}

RtfInsertionStyle RtfEditField::styleAt(int position) const
{
    // The last valid position is one below the character count, which includes the closing
    // paragraph break: an empty document counts 1 and allows just 0.
    const int at = qBound(0, position, document()->characterCount() - 1);
    // A paragraph break's own format is the one the next paragraph starts with; a cursor just after it
    // would report the first character of that paragraph instead.
    QTextCharFormat format;
    if (at > 0 && document()->characterAt(at - 1) == QChar::ParagraphSeparator) {
        format = document()->findBlock(at).charFormat();
    } else {
        QTextCursor cursor(document());
        cursor.setPosition(at);
        format = cursor.charFormat();
    }
    RtfInsertionStyle style;
    style.font = format.fontFamilies().toStringList().value(0);
    style.size = int(format.fontPointSize());
    style.color = format.foreground().color();
    style.bold = format.fontWeight() >= QFont::Bold;
    style.italic = format.fontItalic();
    style.underline = format.fontUnderline();
    style.outline = format.boolProperty(OutlineProperty);
    style.shadow = format.boolProperty(ShadowProperty);
    const bool spaced = format.fontLetterSpacingType() == QFont::AbsoluteSpacing;
    style.extend = spaced && format.fontLetterSpacing() > 0;
    style.condense = spaced && format.fontLetterSpacing() < 0;
    // The paragraph of the character before, which for a paragraph break is the one it ends.
    const QTextBlock block = document()->findBlock(qMax(0, at - 1));
    style.alignment = rtfAlignment(block.blockFormat().alignment());
    return style;
}

void RtfEditField::setInsertionPoint(int position)
{
    m_point = qBound(0, position, document()->characterCount() - 1);
    // At 0 no character stands before the point, so the style set last stays in force.
    if (m_point > 0)
        m_style = styleAt(m_point);
}

void RtfEditField::setFieldTop(int top)
{
    // A field that is a window of its own has nowhere to hide.
    if (!isWindow())
        move(x(), top);
}
