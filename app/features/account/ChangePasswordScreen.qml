import QtQuick
import Orvane

// Choosing a new password while signed in, as a route or inside the settings pane
// (ChangePasswordModel does the work). Enter in a field does nothing here.
AccountFormPage {
    id: screen
    objectName: "changePasswordScreen"

    title: "Change password"
    heading: "Choose a new password"
    intro: "Your notes stay encrypted under the same key\u2014only the password that unlocks it changes. You\u2019ll use the new password the next time you sign in on another device."
    form: vm

    ChangePasswordModel {
        id: vm
        objectName: "changePasswordModel"
        inPane: screen.inPane
    }

    AccountField {
        objectName: "changeNewPassword"
        label: "New password"
        password: true
        revealed: vm.showPassword
        text: vm.newPassword
        readOnly: vm.busy
        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
        onTextEdited: vm.newPassword = text
        onEyeClicked: vm.toggleShowPassword()
    }
    AccountField {
        objectName: "changeConfirmation"
        label: "Confirm new password"
        password: true
        revealed: vm.showPassword
        text: vm.confirmation
        readOnly: vm.busy
        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
        onTextEdited: vm.confirmation = text
        onEyeClicked: vm.toggleShowPassword()
    }

    AccountErrorLine {
        text: vm.errorText
    }
    Item { width: 1; height: 24 }
    AccountPrimaryButton {
        objectName: "changePrimary"
        label: "Change password"
        busy: vm.busy
        onClicked: vm.submit()
    }
}
