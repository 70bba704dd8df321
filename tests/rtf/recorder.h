/*
 * Keeps each call made on a target as one event in a shared list, which the query methods only
 * read. Tests compare the order of calls, the joined text, or the state that covered a piece of
 * text, and may clear the list to look at later output alone.
 */
#pragma once

#include "rtf/rtfstate.h"
#include "rtf/rtftarget.h"

#include <QList>
#include <QString>

// A target that keeps what it is sent, in order.
class Recorder : public RtfTarget {
public:
    struct Event {
        enum Kind { Pre, State, Write, Post } kind;
        QString text;
        RtfState state;
    };

    void SetState(const RtfState &state) override { events.append({ Event::State, {}, state }); }
    void Write(const QString &text) override { events.append({ Event::Write, text, {} }); }
    bool Preprocess() override
    {
        events.append({ Event::Pre, {}, {} });
        return accept;
    }
    bool Postprocess() override
    {
        events.append({ Event::Post, {}, {} });
        return true;
    }
    void Export(RtfTarget &) override { }

    // Everything written, run together.
    QString text() const
    {
        QString all;
        for (const Event &e : events)
            all += e.text;
        return all;
    }
    // The state in force when the first write containing piece was sent.
    RtfState stateOf(const QString &piece) const
    {
        RtfState current;
        QString run;
        for (const Event &e : events) {
            if (e.kind == Event::State) {
                current = e.state;
                // Writes are joined only while one state lasts, so a piece that straddles a state
                // change is not found and a default state comes back.
                run.clear();
            }
            run += e.text;
            if (run.contains(piece))
                return current;
        }
        return {};
    }
    QList<Event::Kind> kinds() const
    {
        QList<Event::Kind> all;
        for (const Event &e : events)
            all.append(e.kind);
        return all;
    }

    QList<Event> events;
    // Set to false before parsing, it plays a target that refuses the document.
    bool accept = true;
};
