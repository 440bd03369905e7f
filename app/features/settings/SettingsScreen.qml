import QtQuick
import Orvane

// The settings hub (SettingsHubModel does the work): one row per category, each opening its
// settings screen in the pane or on its route.
SettingsPage {
    id: screen
    objectName: "settingsScreen"

    title: "Settings"
    inPane: false

    SettingsHubModel {
        id: vm
    }

    Component {
        id: pip
        SettingsPip {}
    }

    Item {
        width: 1
        height: 8
    }
    Repeater {
        model: vm.rows

        delegate: SettingsActionRow {
            required property var modelData

            objectName: "hubRow_" + modelData.pane
            title: modelData.title
            subtitle: modelData.subtitle
            color: OrvaneTheme.colors.ink
            trailing: modelData.pip ? pip : null
            onClicked: vm.open(modelData.pane)
        }
    }
    Item {
        width: 1
        height: 36
    }
}
