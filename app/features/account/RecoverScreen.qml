import QtQuick
import Orvane

// Regaining an account with its recovery key and a new password (RecoverModel does the work).
// Enter submits nothing here; only the button does.
AccountFormPage {
    id: screen
    objectName: "recoverScreen"

    title: "Recover account"
    heading: "Reset your password"
    intro: "Enter the one-time recovery key you saved when you created your account. It unlocks your notes so you can set a new password \u2014 without it, a forgotten password can\u2019t be reset."
    form: vm

    RecoverModel {
        id: vm
        objectName: "recoverModel"
    }

    AccountField {
        id: email
        objectName: "recoverEmail"
        label: "Email"
        text: vm.email
        readOnly: vm.busy
        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
        onTextEdited: vm.email = text
    }
    AccountField {
        objectName: "recoverKey"
        label: "Recovery key"
        text: vm.recoveryKey
        readOnly: vm.busy
        inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
        onTextEdited: vm.recoveryKey = text
    }
    AccountField {
        objectName: "recoverPassword"
        label: "New password"
        password: true
        revealed: vm.showPassword
        text: vm.newPassword
        readOnly: vm.busy
        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
        onTextEdited: vm.newPassword = text
        onEyeClicked: vm.toggleShowPassword()
    }

    AccountErrorLine {
        text: vm.errorText
    }
    Item { width: 1; height: 24 }
    AccountPrimaryButton {
        objectName: "recoverPrimary"
        label: "Reset password"
        busy: vm.busy
        onClicked: vm.submit()
    }
    Item { width: 1; height: 12 }
    AccountTextButton {
        objectName: "recoverLostKey"
        label: "Lost your recovery key too?"
        enabled: !vm.busy
        onClicked: vm.lostRecoveryKey()
    }
}
