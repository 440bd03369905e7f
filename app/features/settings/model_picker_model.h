#pragma once

// The body of the language-model picker (ModelPickerBody.qml): one row per listed catalogue
// model. A tap switches to an installed model or asks to download a missing one; the row's end
// icons stop a download, drop a queued one, or remove a model's file.
//
//   ModelPickerModel { id: vm }
//   Repeater { model: vm; delegate: ModelPickerRow { onTapped: vm.tap(index); onRemove: vm.remove(index) } }
//
// Downloading a model selects it first, then asks for its download with the selection in force
// before, so that stopping or dropping the download puts that selection back. A row that is
// downloading or queued ignores taps: asking again would queue a second download of the same
// model and lose the selection to go back to.

#include "features/settings/model_picker_rows.h"
#include "platform/state/provider_container.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QList>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace orvane {

class ModelPickerModel : public QAbstractListModel, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    /// Room under the last row for the player and capture bars floating over the window's foot.
    Q_PROPERTY(int bottomInset READ bottomInset NOTIFY bottomInsetChanged)

public:
    enum Role {
        ModelRole = Qt::UserRole + 1,
        LabelRole,
        SubtitleRole,
        RecommendedRole,
        SelectedRole,
        DisabledRole,
        /// "downloading", "queued", "download" or "installed".
        TrailingRole,
        ProgressRole,
        PercentRole,
    };
    Q_ENUM(Role)

    explicit ModelPickerModel(QObject *parent = nullptr);
    ~ModelPickerModel() override;

    /// Follows the model in use, the installed models and the downloads of `container`, which
    /// must outlive this.
    void start(ProviderContainer &container);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    const QList<ModelPickerRow> &pickerRows() const { return m_rows; }
    int bottomInset() const { return m_bottomInset; }

    /// A tap on row `row`.
    Q_INVOKABLE void tap(int row);
    /// The trash icon of row `row`: asks, then removes the model's file.
    Q_INVOKABLE void remove(int row);
    /// The stop icon of the downloading row: asks, then stops the download.
    Q_INVOKABLE void stopDownload();
    /// The close icon of the queued row: drops the request.
    Q_INVOKABLE void dropQueued();

    /// tap, awaitable: completes once the download question (if any) is answered.
    QCoro::Task<void> onTap(LlmModel model);
    /// remove, awaitable: completes once the removal (if confirmed) is done.
    QCoro::Task<void> confirmDelete(LlmModel model);

    void classBegin() override {}
    /// Starts with the engine's state container.
    void componentComplete() override;

Q_SIGNALS:
    void bottomInsetChanged();

private:
    void rebuild();
    const ModelPickerRow *rowOf(LlmModel model) const;

    ProviderContainer *m_container = nullptr;
    ModelPickerInputs m_inputs;
    QList<ModelPickerRow> m_rows;
    int m_bottomInset = 0;
    std::vector<Subscription> m_subscriptions;
};

} // namespace orvane
