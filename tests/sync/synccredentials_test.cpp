/*
 * With the session bus pointed at a socket that does not exist, reading and storing a password
 * must both return an error text, and the stored password must not appear in it.
 */
#include "sync/synccredentials.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using pellux::sync::SyncCredentials;

namespace {

TEST(SyncCredentials, KeyringMissingGivesAMessageNotAHang)
{
    // No Secret Service on a bus that is not there.
    const bool wasSet = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
    // An unset and an empty variable both read as an empty array, which is why wasSet is kept too.
    // The old state is restored before the checks.
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    const SyncCredentials credentials(5'000);
    const SyncCredentials::Lookup lookup = credentials.read(QUrl(u"https://dav.example/"_s), u"alice"_s);
    const QString stored = credentials.store(QUrl(u"https://dav.example/"_s), u"alice"_s, u"s3cret-Pa55"_s);
    if (wasSet)
        qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
    else
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    EXPECT_FALSE(lookup.found);
    EXPECT_FALSE(lookup.error.isEmpty());
    EXPECT_FALSE(stored.isEmpty());
    EXPECT_FALSE(stored.contains(u"s3cret-Pa55"_s));
}

} // namespace
