#pragma once

#include "rtf/rtfstate.h"
#include "rtf/rtftarget.h"

#include <QColor>
#include <QString>

// The attributes a styled text field keeps for each character and for its insertion point.
struct RtfInsertionStyle {
    QString font = QStringLiteral("System");
    int size = 12; // whole points
    QColor color = QColor(0, 0, 0);
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool outline = false;
    bool shadow = false;
    bool extend = false;
    bool condense = false;
    int alignment = 0; // 0 default, 1 left, 2 centre, 3 right

    bool operator==(const RtfInsertionStyle &) const = default;
};

// A target that fills a styled text field: text received between two states is inserted as one run with
// the style of the first. Subclasses provide the field; this class holds the filling and the replay.
class RtfStyledTarget : public RtfTarget {
public:
    void SetState(const RtfState &state) override;
    void Write(const QString &text) override;
    // Hides the field below its window and empties it.
    bool Preprocess() override;
    // Inserts the last text and puts the field back in place.
    bool Postprocess() override;
    // Replays the field's text character by character, sending a state wherever the style changes.
    void Export(RtfTarget &target) override;

    // Inserts the text received since the last state, honouring capitals and small capitals.
    void WriteBuffer();
    // True when the insertion style differs from the state in anything the field can show.
    bool StyleChanged(const RtfState &state) const;
    // A state made from the insertion style.
    RtfState GetState() const;

    const RtfState &currentstate() const { return m_currentstate; }
    const QString &buffer() const { return m_buffer; }
    int oldtop() const { return m_oldtop; }
    void SetProgressBar(RtfProgress *bar) { m_progress = bar; }
    void SetCancelCheck(RtfCancelCheck check) { m_cancel = std::move(check); }

    static RtfInsertionStyle styleFromState(const RtfState &state);

protected:
    // The field underneath. Positions count UTF-16 units; paragraph breaks read back as CR.
    virtual RtfInsertionStyle insertionStyle() const = 0;
    virtual void setInsertionStyle(const RtfInsertionStyle &style) = 0;
    // Inserts at the insertion point with the insertion style; the point moves past the text.
    virtual void insertText(const QString &text) = 0;
    virtual QString fieldText() const = 0;
    virtual void setFieldText(const QString &text) = 0;
    // Moves the insertion point; the insertion style becomes that of the character before it.
    virtual void setInsertionPoint(int position) = 0;
    virtual int fieldTop() const = 0;
    virtual void setFieldTop(int top) = 0;
    virtual int windowHeight() const = 0;

private:
    void insertSmallCapitals(const QString &text);

    RtfState m_currentstate;
    QString m_buffer;
    int m_oldtop = 0;
    RtfProgress *m_progress = nullptr;
    RtfCancelCheck m_cancel;
};
