/*
 * Opens the language-model picker in a side flyout, with its body loaded from the QML resources,
 * and completes when the flyout's task does.
 */
#include "features/settings/model_picker_sheet.h"

#include "core/widgets/prompts.h"

#include <QUrl>

namespace orvane {

QCoro::Task<void> showModelPickerSheet(ProviderContainer &container)
{
    const std::shared_ptr<Prompts> prompts = container.read(promptsProvider);
    auto showing = prompts->sideFlyout(
        {.title = QStringLiteral("LANGUAGE MODEL"),
         .body = QUrl(QStringLiteral("qrc:/Orvane/features/settings/ModelPickerBody.qml"))});
    co_await showing;
}

} // namespace orvane
