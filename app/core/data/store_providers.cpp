#include "core/data/store_providers.h"

#include "core/app/app_folders.h"
#include "core/app/db_recovery_prompt_controller.h"
#include "core/app/install_kind.h"
#include "core/app/secure_store_provider.h"
#include "core/data/db_recovery.h"
#include "core/data/key_manager.h"

using namespace Qt::Literals::StringLiterals;

namespace orvane {

namespace detail {

QCoro::Task<QString> loadDbPath(Ref &)
{
    co_return appDataDir() + u"/orvane.db"_s;
}

QCoro::Task<QString> loadDbKey(Ref &ref)
{
    KeyManager manager(ref.read(secureStoreProvider));
    auto getting = manager.getOrCreateKey();
    co_return co_await getting;
}

QCoro::Task<QString> loadNodeId(Ref &ref)
{
    auto getting = getOrCreateNodeId(ref.read(secureStoreProvider));
    co_return co_await getting;
}

} // namespace detail

QCoro::Task<std::unique_ptr<OrvaneDatabase>> openNoteDatabase(Ref &ref)
{
    // All three start before the first is awaited.
    auto pathLoad = ref.watchFuture(dbPathProvider);
    auto keyLoad = ref.watchFuture(dbKeyProvider);
    auto nodeIdLoad = ref.watchFuture(nodeIdProvider);
    QString path = co_await pathLoad;
    QString key = co_await keyLoad;
    QString nodeId = co_await nodeIdLoad;

    // The prompt is reached through the Ref when it is needed, which is after the open failed.
    RecoveryConfirmation confirm = [&ref] { return ref.notifier(dbRecoveryPromptProvider).ask(); };
    auto opening = openDbWithRecovery(std::move(confirm), detectInstallKind(), std::move(key), std::move(nodeId),
                                      std::move(path));
    co_return co_await opening;
}

} // namespace orvane
