import QtQuick
import QtQuick.Controls
import Orvane

// A new recovery key, shown once: copy it, save it as a kit, confirm keeping it, continue
// (RecoveryKeyScreenModel does the work). There is no back control: the key cannot be shown
// again once the page is left.
AccountFormPage {
    id: screen
    objectName: "recoveryKeyScreen"

    /// The key text, the route's payload.
    property string keyText
    /// "signup", "regenerate" or "reset".
    property string flow: "signup"

    showHeader: false
    heading: "Save your recovery key"
    intro: vm.intro

    RecoveryKeyScreenModel {
        id: vm
        objectName: "recoveryKeyModel"
        keyText: screen.keyText
        flowName: screen.flow
    }

    Item { width: 1; height: 12 }
    Rectangle {
        objectName: "recoveryKeyPanel"
        width: parent.width
        height: keyField.implicitHeight + 36
        radius: 14
        color: OrvaneTheme.colors.surface
        border.width: 1
        border.color: OrvaneTheme.colors.hairline

        TextEdit {
            id: keyField
            objectName: "recoveryKeyText"
            x: 18
            y: 18
            width: parent.width - 36
            text: vm.keyText
            readOnly: true
            selectByMouse: true
            persistentSelection: true
            wrapMode: TextEdit.WrapAnywhere
            font.family: OrvaneTheme.type.mono.family
            font.pixelSize: 15 * OrvaneTheme.textScale
            font.letterSpacing: 0.5
            color: OrvaneTheme.colors.ink
            selectionColor: Qt.rgba(OrvaneTheme.colors.accent.r, OrvaneTheme.colors.accent.g,
                                    OrvaneTheme.colors.accent.b, 0.3)
            selectedTextColor: OrvaneTheme.colors.ink
            Accessible.name: "Recovery key"

            // The standard selection menu: copy what is selected, or select everything.
            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: selectionMenu.popup()
            }
            Menu {
                id: selectionMenu
                MenuItem {
                    text: "Copy"
                    enabled: keyField.selectedText.length > 0
                    onTriggered: keyField.copy()
                }
                MenuItem {
                    text: "Select all"
                    onTriggered: keyField.selectAll()
                }
            }
        }
    }
    Item { width: 1; height: 16 }
    Flow {
        width: parent.width
        spacing: 10

        RecoveryKeyAction {
            objectName: "recoveryKeyCopy"
            iconName: vm.copied ? "check" : "copy"
            label: vm.copied ? "Copied" : "Copy to clipboard"
            onClicked: vm.copyKey()
        }
        RecoveryKeyAction {
            objectName: "recoveryKeySave"
            iconName: vm.saved ? "check" : "download"
            label: vm.saved ? "Saved" : "Save recovery kit"
            onClicked: vm.saveKit()
        }
    }
    Item { width: 1; height: 20 }
    AccountTickRow {
        objectName: "recoveryKeyAcknowledged"
        label: "I\u2019ve saved my recovery key somewhere safe."
        ticked: vm.acknowledged
        tickColor: OrvaneTheme.colors.accent
        onClicked: vm.toggleAcknowledged()
    }
    Item { width: 1; height: 20 }
    AccountPrimaryButton {
        objectName: "recoveryKeyContinue"
        label: "Continue"
        actionable: vm.canContinue
        opacity: vm.canContinue ? 1 : 0.4
        onClicked: vm.proceed()
    }
}
