import QtQuick
import Orvane

// The AI settings (SettingsAiModel does the work): cloud processing with its options and this
// month's usage, the on-device speech model, where it runs and on which GPU, and the on-device
// language model and where it runs.
SettingsPage {
    id: screen
    objectName: "settingsAiScreen"

    title: "AI & models"

    SettingsAiModel {
        id: vm
    }

    SettingsSectionLabel {
        text: "HOSTED AI"
    }
    SettingsChoiceTile {
        objectName: "cloudTile"
        title: "Cloud processing"
        subtitle: "Transcribe and structure notes on our servers. Faster and more accurate, with no model download. Your audio is sent for processing and immediately discarded; it is never stored."
        OrvaneSegmented {
            objectName: "cloudControl"
            labels: ["Off", "On"]
            selected: vm.cloudIndex
            onChanged: (index) => vm.setCloudIndex(index)
        }
    }
    SettingsChoiceTile {
        objectName: "cloudAsrModeTile"
        visible: vm.cloudRows
        title: "Transcription mode"
        subtitle: vm.cloudAsrModeSubtitle
        OrvaneSegmented {
            objectName: "cloudAsrModeControl"
            labels: ["Speed", "Accuracy"]
            selected: vm.cloudAsrModeIndex
            interactive: vm.cloudAsrModeEnabled
            onChanged: (index) => vm.setCloudAsrModeIndex(index)
        }
    }
    SettingsChoiceTile {
        objectName: "speakersTile"
        visible: vm.cloudRows
        title: "Detect multiple speakers"
        subtitle: "Labels each speaker's turns in the transcript and note \u2014 best for meetings and interviews. Uses Speed transcription."
        OrvaneSegmented {
            objectName: "speakersControl"
            labels: ["Off", "On"]
            selected: vm.detectSpeakersIndex
            onChanged: (index) => vm.setDetectSpeakersIndex(index)
        }
    }
    SettingsChoiceTile {
        objectName: "proseStrengthTile"
        visible: vm.cloudRows
        title: "Prose edit strength"
        subtitle: vm.proseStrengthSubtitle
        OrvaneSegmented {
            objectName: "proseStrengthControl"
            labels: ["Low", "Moderate", "High"]
            selected: vm.proseStrengthIndex
            onChanged: (index) => vm.setProseStrengthIndex(index)
        }
    }
    CloudUsageRow {
        objectName: "usageRow"
        visible: vm.cloudRows
        figures: vm.usageText
        fraction: vm.usageFraction
    }

    SettingsSectionLabel {
        text: "ON-DEVICE TRANSCRIPTION"
    }
    // The running, failed or stopped model download; it takes no room while there is none.
    Item {
        width: parent ? parent.width : 0
        height: banner.height > 0 ? banner.height + 16 : 0

        KeyedView {
            id: banner
            objectName: "aiDownloadBanner"
            x: 24
            y: 8
            width: parent.width - 48
            height: view ? view.implicitHeight : 0
            viewType: "ModelDownloadBanner"
            viewKey: "banner"
        }
    }
    SettingsActionRow {
        objectName: "transcriptInstalledRow"
        visible: vm.transcriptInstalledRow
        title: "Transcription"
        subtitle: "Installed \u00b7 Transcribe on-device. Click to remove (~150 MB)."
        color: OrvaneTheme.colors.ink
        onClicked: vm.removeTranscriptModel()
    }
    SettingsActionRow {
        objectName: "transcriptDownloadRow"
        visible: vm.transcriptDownloadRow
        title: "Download transcription model"
        subtitle: "about 150 MB \u00b7 on-device transcription"
        onClicked: vm.downloadTranscriptModel()
    }
    SettingsChoiceTile {
        objectName: "asrModelTile"
        title: "Transcription model"
        subtitle: vm.asrModelSubtitle
        OrvaneSegmented {
            objectName: "asrModelControl"
            labels: ["Base", "Small", "Large"]
            selected: vm.asrModelIndex
            onChanged: (index) => vm.setAsrModelIndex(index)
        }
    }
    SettingsChoiceTile {
        objectName: "asrBackendTile"
        title: "Transcription processing"
        subtitle: vm.asrBackendSubtitle
        OrvaneSegmented {
            objectName: "asrBackendControl"
            labels: ["CPU", "GPU"]
            selected: vm.asrBackendIndex
            interactive: vm.asrBackendEnabled
            onChanged: (index) => vm.setAsrBackendIndex(index)
            onDisabledTap: vm.asrBackendDisabledTap()
        }
    }
    Item {
        objectName: "gpuVerifying"
        visible: vm.gpuVerifying
        width: parent ? parent.width : 0
        height: verifying.implicitHeight + 12

        ProgressRing {
            id: spinner
            x: 24
            anchors.verticalCenter: verifying.verticalCenter
            width: 13
            height: 13
            stroke: 1.5
            color: OrvaneTheme.colors.muted
        }
        Text {
            id: verifying
            anchors.left: spinner.right
            anchors.leftMargin: 8
            anchors.right: parent.right
            anchors.rightMargin: 24
            y: 2
            text: "Verifying system capabilities\u2026"
            wrapMode: Text.Wrap
            font: OrvaneTheme.type.ui.fontAt(12.5)
            color: OrvaneTheme.colors.muted
        }
    }
    SettingsActionRow {
        id: gpuRow
        objectName: "gpuRow"
        visible: vm.gpuRow
        title: "GPU selection"
        subtitle: vm.gpuRowSubtitle
        color: OrvaneTheme.colors.ink
        onClicked: vm.openGpuMenu(gpuRow)
    }
    Item {
        objectName: "restartNotice"
        visible: vm.restartNotice
        width: parent ? parent.width : 0
        height: notice.implicitHeight + 12

        OrvaneIcon {
            id: noticeIcon
            x: 24
            y: 1
            icon: "refresh"
            size: 16
            color: OrvaneTheme.colors.accent
        }
        Text {
            id: notice
            anchors.left: noticeIcon.right
            anchors.leftMargin: 8
            anchors.right: parent.right
            anchors.rightMargin: 24
            text: "Orvane must be restarted for this change to take effect."
            wrapMode: Text.Wrap
            font: OrvaneTheme.type.ui.fontAt(12.5)
            color: OrvaneTheme.colors.ink
        }
    }

    SettingsSectionLabel {
        visible: vm.shapingSection
        text: "ON-DEVICE SHAPING"
    }
    SettingsActionRow {
        objectName: "languageModelRow"
        visible: vm.shapingSection
        title: "Language model"
        subtitle: vm.languageModelSubtitle
        color: OrvaneTheme.colors.ink
        onClicked: vm.openLanguageModels()
    }
    SettingsChoiceTile {
        objectName: "gemmaBackendTile"
        visible: vm.shapingSection
        title: "Language processing"
        subtitle: vm.gemmaBackendSubtitle
        OrvaneSegmented {
            objectName: "gemmaBackendControl"
            labels: ["CPU", "GPU"]
            selected: vm.gemmaBackendIndex
            interactive: vm.gemmaBackendEnabled
            onChanged: (index) => vm.setGemmaBackendIndex(index)
            onDisabledTap: vm.gemmaBackendDisabledTap()
        }
    }
    Item {
        width: 1
        height: 36
    }
}
