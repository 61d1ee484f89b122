// The publisher's web addresses the online commands use.
#pragma once

#include <QUrl>

namespace keldra {

struct OnlineAddresses {
    QUrl version_file; // the version file read by the update check and the announcement
    QUrl forum;        // opened by "论坛"
    QUrl guestbook;    // opened by "给我留言": path /gbook/index.asp, query username=...
};

// The addresses this build was configured with (CMake cache variables KELDRA_VERSION_URL,
// KELDRA_FORUM_URL and KELDRA_GUESTBOOK_URL).
OnlineAddresses configured_online_addresses();

} // namespace keldra
