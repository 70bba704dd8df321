#pragma once

#include "rtf/rtfstyledtarget.h"

#include <QList>

// A styled text field without a window: the text as runs of equal style, an insertion point with its
// insertion style, and a field position that filling saves and restores. Adjacent runs of one style merge.
class RtfRunField : public RtfStyledTarget {
public:
    struct Run {
        QString text;
        RtfInsertionStyle style;
        bool operator==(const Run &) const = default;
    };

    const QList<Run> &runs() const { return m_runs; }
    QString text() const { return fieldText(); }
    int top() const { return m_top; }
    void setTop(int top) { m_top = top; }
    void setWindowHeight(int height) { m_windowHeight = height; }
    RtfInsertionStyle style() const { return m_style; }
    void setStyle(const RtfInsertionStyle &style) { m_style = style; }

protected:
    RtfInsertionStyle insertionStyle() const override { return m_style; }
    void setInsertionStyle(const RtfInsertionStyle &style) override { m_style = style; }
    void insertText(const QString &text) override;
    QString fieldText() const override;
    void setFieldText(const QString &text) override;
    void setInsertionPoint(int position) override;
    int fieldTop() const override { return m_top; }
    void setFieldTop(int top) override { m_top = top; }
    int windowHeight() const override { return m_windowHeight; }

private:
    void insertRun(qsizetype index, const QString &text);

    QList<Run> m_runs;
    RtfInsertionStyle m_style;
    qsizetype m_point = 0;
    qsizetype m_length = 0;
    int m_top = 0;
    int m_windowHeight = 0;
};
