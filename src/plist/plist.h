#pragma once

#include "plist/plistdict.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// A property-list file in memory: its root dictionary, the header lines before the root's
// content, the file it is saved to and the last error. A binary file is read through an XML
// copy beside it (its name followed by " temp") and saved back as binary over the original.
class plist {
public:
    explicit plist(const QString &file);
    plist(const QString &file, const QString &fallback);
    ~plist();
    plist(const plist &) = delete;
    plist &operator=(const plist &) = delete;

    void Load(const QString &file, const QString &fallback);
    // Refused, with the load's error, when the file exists but could not be read: saving would
    // replace it with what little was read.
    void Save(bool cleanup = false);
    void Cleanup();

    bool Find(const QString &text);
    bool FindNext(const QString &text);
    bool ReadStructure(plistDict *node, const QString &text, const QString &mode);
    void ClearSearch(plistDict *node);

    // The whole document in the dump form (a search-mark line after every key) on the clipboard.
    void Dump() const;

    // The text of a file without a root: the XML declaration, the DOCTYPE, "<plist>" and "<dict>".
    static QStringList standardHeaders();

    // Node errors are shown through this; nothing is shown while none is set.
    using MessagePresenter = std::function<void(const QString &)>;
    static void setMessagePresenter(MessagePresenter presenter);
    static void showMessage(const QString &message);

    // The system clipboard when a GUI application runs, else a text kept in the process.
    static QString clipboardText();
    static void setClipboardText(const QString &text);

    std::unique_ptr<plistDict> root;
    bool error = false;
    QString errorMessage;
    QString savePath;
    QStringList headers;
    bool isBinary = false;
    QString org;
    plistDict *foundDict = nullptr;
    QString foundKey;
    QString foundValue;
    QString foundType;
    QString lastSearch;

private:
    QByteArray documentText() const;
    bool read(const QString &source);
    void write();
    bool saveBinary(const QByteArray &xml);

    QString m_loadFailure; // why an existing file could not be read; empty when it was
};
