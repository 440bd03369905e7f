#pragma once

// The language-model picker: a side flyout titled "LANGUAGE MODEL" whose body
// (ModelPickerBody.qml with its ModelPickerModel) lists the catalogue's models. Opened from the
// "Language model" row of the AI settings page.
//
//   runDetached(showModelPickerSheet(container));

#include "platform/state/provider_container.h"

#include <QCoroTask>

namespace orvane {

/// Opens the picker; completes when it closes.
QCoro::Task<void> showModelPickerSheet(ProviderContainer &container);

} // namespace orvane
