import QtQuick
import Orvane

// The general settings (SettingsGeneralModel does the work): the theme, the text size, where the
// library opens at launch, and the way to the Trash. Every change applies at once.
SettingsPage {
    id: screen
    objectName: "settingsGeneralScreen"

    title: "General"

    SettingsGeneralModel {
        id: vm
    }

    SettingsSectionLabel {
        text: "APPEARANCE"
    }
    SettingsSelectableRow {
        objectName: "themeSystem"
        title: "System"
        selected: vm.themeMode === "system"
        onClicked: vm.setThemeMode("system")
    }
    SettingsSelectableRow {
        objectName: "themeLight"
        title: "Light"
        selected: vm.themeMode === "light"
        onClicked: vm.setThemeMode("light")
    }
    SettingsSelectableRow {
        objectName: "themeDark"
        title: "Dark"
        selected: vm.themeMode === "dark"
        onClicked: vm.setThemeMode("dark")
    }
    SettingsSliderTile {
        objectName: "textSizeTile"
        title: "Text size"
        subtitle: "Scales text throughout the app."
        valueText: vm.textScalePercent
        from: 0.85
        to: 1.4
        stepSize: 0.05
        value: vm.textScale
        letterScale: true
        onValueMoved: (value) => vm.setTextScale(value)
    }

    SettingsSectionLabel {
        text: "STARTUP"
    }
    SettingsSelectableRow {
        objectName: "shelfAll"
        title: "All notebooks"
        subtitle: "Open to your shelf of notebooks."
        selected: vm.shelf === "allNotebooks"
        onClicked: vm.setShelf("allNotebooks")
    }
    SettingsSelectableRow {
        objectName: "shelfLast"
        title: "Last used notebook"
        subtitle: "Reopen wherever you left off."
        selected: vm.shelf === "lastUsed"
        onClicked: vm.setShelf("lastUsed")
    }
    SettingsSelectableRow {
        id: specificRow
        objectName: "shelfSpecific"
        title: "Specific notebook"
        subtitle: vm.specificSubtitle
        selected: vm.shelf === "specificNotebook"
        onClicked: vm.chooseSpecificNotebook(specificRow)
    }
    SettingsActionRow {
        id: notebookRow
        objectName: "chooseNotebook"
        visible: vm.showNotebookChoice
        title: vm.notebookChoiceTitle
        subtitle: "Click to choose which notebook opens on launch."
        color: OrvaneTheme.colors.ink
        onClicked: vm.openNotebookPicker(notebookRow)
    }

    SettingsSectionLabel {
        text: "LIBRARY"
    }
    SettingsActionRow {
        objectName: "trashRow"
        title: "Trash"
        subtitle: "Restore or permanently remove deleted notes."
        color: OrvaneTheme.colors.ink
        onClicked: vm.openTrash()
    }
    Item {
        width: 1
        height: 36
    }
}
