#pragma once

#include <QString>

#include <functional>

class RtfState;

// What receives a parsed RTF document: text in pieces and, between them, the formatting of the text that
// follows. Preprocess comes first and Postprocess last.
class RtfTarget {
public:
    virtual ~RtfTarget() = default;

    // The formatting for the text written from now on (a copy the target may keep).
    virtual void SetState(const RtfState &state) = 0;
    virtual void Write(const QString &text) = 0;
    // Prepares for a document; false refuses it.
    virtual bool Preprocess() = 0;
    virtual bool Postprocess() = 0;
    // Replays this target's content into another target.
    virtual void Export(RtfTarget &target) = 0;
};

// An optional progress indicator for long readings and replays.
class RtfProgress {
public:
    virtual ~RtfProgress() = default;
    virtual void setMaximum(int maximum) = 0;
    virtual void setValue(int value) = 0;
};

// Asked once per step of a long reading or replay; true stops it as if the document had ended.
using RtfCancelCheck = std::function<bool()>;
