import QtQuick
import Orvane

// Deleting the account for good: the password, a ticked acknowledgement and a confirmation
// dialog (DeleteAccountModel does the work). The error line and the button stay pinned under
// the scrolling part.
AccountFormPage {
    id: screen
    objectName: "deleteAccountScreen"

    title: "Delete account"
    heading: "Delete your account"
    intro: "This permanently deletes your account and everything synced to it: cloud notes and audio backups on every device. Notes are end-to-end encrypted, so nothing can be recovered afterward. The notes on this device are erased too \u2014 export anything you want to keep first."
    form: vm

    DeleteAccountModel {
        id: vm
        objectName: "deleteAccountModel"
    }

    AccountField {
        objectName: "deletePassword"
        label: "Confirm your password"
        password: true
        revealed: vm.showPassword
        text: vm.password
        readOnly: vm.busy
        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
        onTextEdited: vm.password = text
        onAccepted: vm.submitDelete()
        onEyeClicked: vm.toggleShowPassword()
    }
    Item { width: 1; height: 14 }
    AccountTickRow {
        objectName: "deleteUnderstood"
        label: "I understand my account and all synced data will be permanently deleted."
        ticked: vm.understood
        enabled: !vm.busy
        onClicked: vm.toggleUnderstood()
    }

    footer: [
        AccountErrorLine {
            text: vm.errorText
        },
        Item { width: 1; height: 16 },
        AccountPrimaryButton {
            objectName: "deletePrimary"
            label: "Delete account"
            busy: vm.busy
            actionable: vm.canSubmit
            fill: OrvaneTheme.destructiveColor
            onClicked: vm.submitDelete()
        }
    ]
}
