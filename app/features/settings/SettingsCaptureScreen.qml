import QtQuick
import Orvane

// The capture settings (SettingsCaptureModel does the work): note style, summaries, segment
// length, recording limit, model prompts, the live transcript during cloud capture with the
// model download banner under it, keeping the source audio and the microphone.
SettingsPage {
    id: screen
    objectName: "settingsCaptureScreen"

    title: "Capture"

    SettingsCaptureModel {
        id: vm
    }

    SettingsSectionLabel {
        text: "CAPTURE"
    }
    SettingsChoiceTile {
        objectName: "styleTile"
        title: "Default style"
        subtitle: "Outline structures notes; Prose cleans up verbatim text."
        OrvaneSegmented {
            objectName: "styleControl"
            labels: ["Outline", "Prose"]
            icons: ["bulletList", "paragraph"]
            selected: vm.styleIndex
            onChanged: (index) => vm.setStyleIndex(index)
        }
    }
    SettingsChoiceTile {
        objectName: "summariesTile"
        title: "Generate summaries"
        subtitle: "Add a short summary at the top of each new note. When off, you can still add one from the note's menu."
        OrvaneSegmented {
            objectName: "summariesControl"
            labels: ["Off", "On"]
            selected: vm.summariesIndex
            onChanged: (index) => vm.setSummariesIndex(index)
        }
    }
    SettingsSliderTile {
        objectName: "segmentTile"
        title: "Segment length"
        subtitle: "Shorter chunks update the live transcript more often; longer improve accuracy."
        valueText: vm.segmentText
        from: 20
        to: 45
        stepSize: 5
        value: vm.segmentSeconds
        onValueMoved: (value) => vm.setSegmentSeconds(value)
    }
    SettingsSliderTile {
        objectName: "recordingLimitTile"
        title: "Maximum recording length"
        subtitle: "Recording stops automatically after this long \u2014 a safety net if you forget to stop it."
        valueText: vm.maxRecordingText
        from: 1800
        to: 21600
        stepSize: 1800
        value: vm.maxRecordingSeconds
        onValueMoved: (value) => vm.setMaxRecordingSeconds(value)
    }
    SettingsActionRow {
        objectName: "promptsRow"
        title: "Model prompts"
        subtitle: "Customize how the AI structures and summarizes your notes."
        color: OrvaneTheme.colors.ink
        onClicked: vm.openPrompts()
    }
    SettingsChoiceTile {
        objectName: "liveTranscriptTile"
        title: "Live transcript during cloud capture"
        subtitle: "Transcribe on-device as you record so you can watch the words arrive, while the server produces the final transcript. Costs some battery; the finished note is identical either way."
        OrvaneSegmented {
            objectName: "liveTranscriptControl"
            labels: ["Off", "On"]
            selected: vm.liveTranscriptIndex
            onChanged: (index) => vm.setLiveTranscriptIndex(index)
        }
    }
    // The running, failed or stopped model download; it takes no room while there is none.
    Item {
        width: parent ? parent.width : 0
        height: banner.height > 0 ? banner.height + 16 : 0

        KeyedView {
            id: banner
            objectName: "captureDownloadBanner"
            x: 24
            y: 8
            width: parent.width - 48
            height: view ? view.implicitHeight : 0
            viewType: "ModelDownloadBanner"
            viewKey: "banner"
        }
    }
    SettingsChoiceTile {
        objectName: "keepAudioTile"
        title: "Keep source audio"
        subtitle: "Save the original recording (compressed) so you can play it back later. Useful for verifying the transcript."
        OrvaneSegmented {
            objectName: "keepAudioControl"
            labels: ["Off", "On"]
            selected: vm.keepAudioIndex
            onChanged: (index) => vm.setKeepAudioIndex(index)
        }
    }
    SettingsActionRow {
        id: micRow
        objectName: "micRow"
        title: "Microphone"
        subtitle: vm.micSubtitle
        color: OrvaneTheme.colors.ink
        onClicked: vm.openMicPicker(micRow)
    }
    Item {
        width: 1
        height: 36
    }
}
