/*
 * Builds the publisher addresses from strings fixed at build time.
 */
#include "online/online_addresses.h"

namespace keldra {

OnlineAddresses configured_online_addresses() {
    // StrictMode turns a malformed address into an invalid QUrl.
    return {QUrl(QString::fromUtf8(KELDRA_VERSION_URL), QUrl::StrictMode),
            QUrl(QString::fromUtf8(KELDRA_FORUM_URL), QUrl::StrictMode),
            QUrl(QString::fromUtf8(KELDRA_GUESTBOOK_URL), QUrl::StrictMode)};
}

} // namespace keldra
