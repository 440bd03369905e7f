/*
 * Builds the libsecret-backed key store, a new object for each call.
 */
#include "core/app/secure_store_provider.h"

#include "platform/secure/libsecret_secure_store.h"

namespace orvane {

std::shared_ptr<SecureStore> openSecureStore()
{
    return std::make_shared<LibsecretSecureStore>();
}

} // namespace orvane
