/*
 * Mirrors the import controller's state for QML: the watch copies each new state and emits one
 * shared signal, on which every property is read again.
 */
#include "features/notes/actions/folder_import_banner_model.h"

#include "platform/state/qml_provider_scope.h"

#include <QQmlEngine>

#include <cmath>

namespace orvane {

FolderImportBannerModel::FolderImportBannerModel(QObject *parent)
    : QObject(parent)
{
}

void FolderImportBannerModel::start(ProviderContainer &container)
{
    m_watch = container.watch(folderImportControllerProvider, [this](const FolderImportState &state) {
        m_state = state;
        Q_EMIT changed();
    });
}

// Without a QML engine nothing is watched and the model stays idle until start is called directly.
void FolderImportBannerModel::componentComplete()
{
    if (QQmlEngine *engine = qmlEngine(this))
        start(QmlProviderScope::of(*engine));
}

bool FolderImportBannerModel::showsBar() const
{
    return m_state.phase == FolderImportPhase::scanning || m_state.phase == FolderImportPhase::importing;
}

QString FolderImportBannerModel::line() const
{
    if (m_state.phase == FolderImportPhase::importing)
        return QStringLiteral("Importing notes… %1/%2").arg(m_state.done).arg(m_state.total);
    return m_state.message;
}

QString FolderImportBannerModel::percentText() const
{
    if (m_state.phase != FolderImportPhase::importing)
        return {};
    // Rounds to the nearest whole number: 3 of 7 is 42.86, shown as "43%".
    return QString::number(std::lround(m_state.progress() * 100.0)) + u'%';
}

} // namespace orvane
