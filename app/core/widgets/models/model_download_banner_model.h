#pragma once

// What the model download banner (ModelDownloadBanner.qml) shows of the download controller's
// state: nothing while idle, "Download canceled." for the few seconds the controller keeps that
// state, "Model download failed." with Retry, or the running download with its percentage, its
// bar, the close icon of a language-model download and the request waiting after it.
//
//   ModelDownloadBannerModel { id: vm }
//   Text { visible: vm.status === "downloading"; text: vm.headline }
//   Text { text: vm.percentText }

#include "core/app/model_download_controller.h"
#include "platform/state/provider_container.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace orvane {

/// The banner's texts for `state`.
struct ModelDownloadBannerTexts {
    /// "idle", "downloading", "error" or "canceled".
    QString status;
    /// The first line.
    QString headline;
    /// "42%" while downloading, else empty.
    QString percent;
    /// "Then: language model" while a request waits, else empty.
    QString queued;

    bool operator==(const ModelDownloadBannerTexts &) const = default;
};

/// The texts of the banner for `state`.
ModelDownloadBannerTexts modelDownloadBannerTexts(const ModelDownloadState &state);

class ModelDownloadBannerModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    /// "idle" (the banner takes no room), "downloading", "error" or "canceled".
    Q_PROPERTY(QString status READ status NOTIFY changed)
    /// Whether the banner shows anything.
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    /// The first line: what is downloading, the failure, or the cancellation.
    Q_PROPERTY(QString headline READ headline NOTIFY changed)
    /// The rounded percentage while downloading.
    Q_PROPERTY(QString percentText READ percentText NOTIFY changed)
    /// The fraction the bar is filled to.
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    /// The bar moves without a fill while nothing has arrived yet.
    Q_PROPERTY(bool indeterminate READ indeterminate NOTIFY changed)
    /// The close icon: only a language-model download can be stopped.
    Q_PROPERTY(bool cancellable READ cancellable NOTIFY changed)
    /// The line naming the waiting request, or empty.
    Q_PROPERTY(QString queuedText READ queuedText NOTIFY changed)

public:
    explicit ModelDownloadBannerModel(QObject *parent = nullptr);
    ~ModelDownloadBannerModel() override;

    /// Follows the download controller of `container`, which must outlive this.
    void start(ProviderContainer &container);

    QString status() const { return m_texts.status; }
    bool shown() const { return m_texts.status != QStringLiteral("idle"); }
    QString headline() const { return m_texts.headline; }
    QString percentText() const { return m_texts.percent; }
    double progress() const { return m_state.progress; }
    bool indeterminate() const;
    bool cancellable() const;
    QString queuedText() const { return m_texts.queued; }

    /// "Retry" after a failure.
    Q_INVOKABLE void retry();
    /// The close icon: asks before the language-model download stops.
    Q_INVOKABLE void cancel();

    void classBegin() override {}
    /// Starts with the engine's state container.
    void componentComplete() override;

Q_SIGNALS:
    void changed();

private:
    ProviderContainer *m_container = nullptr;
    ModelDownloadState m_state;
    ModelDownloadBannerTexts m_texts = modelDownloadBannerTexts(ModelDownloadState());
    Subscription m_watch;
};

} // namespace orvane
