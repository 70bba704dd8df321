#pragma once

#include "sync/syncplace.h"

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// Settings ▸ Sync: where the bookmarks are synced (a WebDAV address or a folder), as whom, how
// often; "Test Connection" reports what a check of the place found, run off the window's thread.
// A password typed goes to the desktop's keyring (never the settings) before the place is tested
// or kept; the field is cleared once it is there.
class SyncPane : public QWidget {
    Q_OBJECT

public:
    using Store = std::function<void(const pellux::sync::SyncPlace &)>;
    SyncPane(const pellux::sync::SyncPlace &place, Store store, QWidget *parent = nullptr);

    pellux::sync::SyncPlace place() const;
    void testConnection();
    void save();

signals:
    // The check that Test Connection started has reported.
    void checked(bool ok, const QString &text);

private:
    void pickFolder();
    // Puts a typed password into the keyring; false (and the reason shown) when it could not.
    bool keepPassword();

    Store m_store;
    QLineEdit *m_location = nullptr;
    QLineEdit *m_user = nullptr;
    QLineEdit *m_password = nullptr;
    bool m_conditionalWrites; // what the last probe of the place shown found
    QSpinBox *m_interval = nullptr;
    QPushButton *m_test = nullptr;
    QLabel *m_result = nullptr;
};
