import QtQuick
import Orvane

// The about page (AboutUpdateRowModel does the work): version, platform, the FAQ and the update
// row, whose text and tap follow the install kind and the update machinery.
SettingsPage {
    id: screen
    objectName: "settingsAboutScreen"

    title: "About"

    AboutUpdateRowModel {
        id: vm
    }

    Component {
        id: pip
        SettingsPip {}
    }

    SettingsSectionLabel {
        text: "ORVANE"
    }
    SettingsInfoRow {
        objectName: "versionRow"
        label: "Version"
        value: vm.versionText
    }
    SettingsInfoRow {
        objectName: "platformRow"
        label: "Platform"
        value: vm.platformName
    }
    SettingsActionRow {
        objectName: "faqRow"
        title: "FAQ"
        subtitle: "Common questions, answered on the Orvane website."
        color: OrvaneTheme.colors.ink
        onClicked: vm.openFaq()
    }
    SettingsSectionLabel {
        text: "UPDATES"
    }
    SettingsActionRow {
        objectName: "updateRow"
        title: vm.updateTitle
        subtitle: vm.updateSubtitle
        color: vm.updateAccent ? OrvaneTheme.colors.accent : OrvaneTheme.colors.ink
        trailing: vm.updatePip ? pip : null
        onClicked: vm.tapUpdate()
    }
    Item {
        width: 1
        height: 36
    }
}
