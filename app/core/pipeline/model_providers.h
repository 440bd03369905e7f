#pragma once

// The providers of the on-device models: the service of the current settings, the language model
// in effect, the device's memory and which model files are present. Availability answers are
// cached; whoever adds or deletes a model file invalidates them (the model download controller
// does).

#include "core/app/capture_settings_provider.h"
#include "core/pipeline/model_environment.h"
#include "core/pipeline/model_service.h"
#include "platform/state/provider_container.h"

#include <QList>

#include <memory>
#include <optional>

namespace orvane {

namespace detail {
QCoro::Task<std::optional<qint64>> readDeviceRam(Ref &ref);
LlmModel resolveEffectiveLlm(Ref &ref);
std::shared_ptr<ModelService> buildModelService(Ref &ref);
QCoro::Task<bool> transcriptModelsAvailable(Ref &ref);
QCoro::Task<bool> languageModelAvailable(Ref &ref);
QCoro::Task<bool> modelsAvailable(Ref &ref);
QCoro::Task<QList<LlmModel>> installedLlms(Ref &ref);
} // namespace detail

/// The runtime, model store, host channels and folders the model services use. Start-up overrides
/// it to add the runtime and the host's channels; tests put doubles in.
inline const auto modelEnvironmentProvider =
    Provider<ModelEnvironment>(QStringLiteral("modelEnvironment"), [](Ref &) { return ModelEnvironment::system(); });

/// The device's total physical memory in bytes, or none when the host does not tell.
inline const auto deviceRamProvider =
    FutureProvider<std::optional<qint64>>(QStringLiteral("deviceRam"), detail::readDeviceRam);

/// The language model in effect for the selected one (e2b when none is selected).
inline const auto effectiveLlmProvider = Provider<LlmModel>(QStringLiteral("effectiveLlm"), detail::resolveEffectiveLlm);

/// The model service of the current speech model size, language model and processors. A change of
/// any of them makes a new service; the old one unloads once no capture holds it.
inline const auto modelServiceProvider =
    Provider<std::shared_ptr<ModelService>>(QStringLiteral("modelService"), detail::buildModelService);

/// Whether the current service's speech model file is present.
inline const auto transcriptModelsAvailableProvider =
    FutureProvider<bool>(QStringLiteral("transcriptModelsAvailable"), detail::transcriptModelsAvailable);

/// Whether the current service's language model file is present.
inline const auto languageModelAvailableProvider =
    FutureProvider<bool>(QStringLiteral("languageModelAvailable"), detail::languageModelAvailable);

/// Whether both of the current service's model files are present.
inline const auto modelsAvailableProvider =
    FutureProvider<bool>(QStringLiteral("modelsAvailable"), detail::modelsAvailable);

/// The language models whose files are present, in catalogue order. It depends on nothing and
/// changes only when invalidated.
inline const auto installedLlmsProvider =
    FutureProvider<QList<LlmModel>>(QStringLiteral("installedLlms"), detail::installedLlms);

} // namespace orvane
