#pragma once

#include "import/bookmarkimport.h"

#include <QObject>
#include <QQueue>
#include <QTimer>

#include <functional>
#include <variant>

// Hands an import's bookmarks on a slice at a time through the event loop, in the order they came,
// so that an import of thousands leaves the window responsive while each bookmark is written and
// its download started. The end of an import is handed on after its last bookmark. What is still
// waiting when the handover goes is handed on at once: an imported bookmark is never dropped.
class ImportHandover : public QObject {
    Q_OBJECT

public:
    struct Steps {
        BookmarkImport::Downloader bookmark;
        std::function<void(int categories)> end;
    };

    // A slice ends after this time or this many bookmarks, whichever comes first.
    static constexpr int SliceMs = 15;
    static constexpr int SliceItems = 100;

    explicit ImportHandover(Steps steps, QObject *parent = nullptr);
    ~ImportHandover() override;

    void add(const ImportedBookmark &bookmark, const QString &category);
    // Every bookmark of the import has been added; it came into that many categories.
    void end(int categories);
    int pending() const { return int(m_queue.size()); }

private:
    struct Bookmark {
        ImportedBookmark bookmark;
        QString category;
    };
    struct End {
        int categories;
    };
    using Step = std::variant<Bookmark, End>;

    void enqueue(Step step);
    void runSlice();
    void run(const Step &step);

    Steps m_steps;
    QQueue<Step> m_queue;
    QTimer m_timer;
};
