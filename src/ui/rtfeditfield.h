#pragma once

#include "rtf/rtfstyledtarget.h"

#include <QPointer>
#include <QTextEdit>

class QProgressBar;

// A styled, multi-line text field that an RTF document fills run by run, and that can replay its own
// styled text into another target. The insertion style is kept here and stamped on each insertion.
class RtfEditField : public QTextEdit, public RtfStyledTarget {
    Q_OBJECT

public:
    explicit RtfEditField(QWidget *parent = nullptr);
    ~RtfEditField() override;

    // Fills the field from an RTF document and shows its first line.
    void LoadRtf(const QByteArray &rtf);
    // Shows the progress of Export on a bar (none when null).
    void SetProgressBar(QProgressBar *bar);

    // The attributes the document holds for the character before position.
    RtfInsertionStyle styleAt(int position) const;

protected:
    RtfInsertionStyle insertionStyle() const override { return m_style; }
    void setInsertionStyle(const RtfInsertionStyle &style) override;
    void insertText(const QString &text) override;
    QString fieldText() const override;
    void setFieldText(const QString &text) override;
    void setInsertionPoint(int position) override;
    int fieldTop() const override { return y(); }
    void setFieldTop(int top) override;
    int windowHeight() const override { return window()->height(); }

private:
    class ProgressBar;

    RtfInsertionStyle m_style;
    int m_point = 0;
    std::unique_ptr<ProgressBar> m_progress;
};
