import QtQuick
import Orvane

// Starting the account over when both the password and the recovery key are lost: a ticked
// acknowledgement, a mailed code, then the reset (ResetAccountModel does the work).
AccountFormPage {
    id: screen
    objectName: "resetAccountScreen"

    title: "Reset account"
    heading: vm.codeStep ? "Check your email" : "Start over"
    intro: vm.codeStep ? vm.codeIntro
                       : "Lost your recovery key too? Resetting permanently destroys all data synced to your account \u2014 cloud notes and audio backups cannot be recovered. Notes still on your devices remain, and re-upload when you sign in there."
    form: vm

    ResetAccountModel {
        id: vm
        objectName: "resetAccountModel"
    }

    // The form.
    Item { width: 1; height: 4; visible: !vm.codeStep }
    AccountParagraph {
        objectName: "resetAdvice"
        visible: !vm.codeStep
        color: OrvaneTheme.colors.ink
        text: "Still signed in on another device? Change your password from the Settings menu on that device to avoid data loss."
    }
    AccountField {
        objectName: "resetEmail"
        visible: !vm.codeStep
        label: "Email"
        text: vm.email
        readOnly: vm.busy
        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
        onTextEdited: vm.email = text
    }
    AccountField {
        objectName: "resetPassword"
        visible: !vm.codeStep
        label: "New password"
        password: true
        revealed: vm.showPassword
        text: vm.newPassword
        readOnly: vm.busy
        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
        onTextEdited: vm.newPassword = text
        onEyeClicked: vm.toggleShowPassword()
    }
    Item { width: 1; height: 14; visible: !vm.codeStep }
    AccountTickRow {
        objectName: "resetUnderstood"
        visible: !vm.codeStep
        label: "I understand my synced data will be permanently erased."
        ticked: vm.understood
        enabled: !vm.busy
        onClicked: vm.toggleUnderstood()
    }

    // The code step.
    AccountField {
        objectName: "resetCode"
        visible: vm.codeStep
        label: "Verification code"
        text: vm.code
        readOnly: vm.busy
        inputMethodHints: Qt.ImhDigitsOnly
        onTextEdited: vm.code = text
        onAccepted: vm.submitReset()
        onVisibleChanged: if (visible) focusField()
    }

    AccountErrorLine {
        text: vm.errorText
    }
    Item { width: 1; height: 24 }
    AccountPrimaryButton {
        objectName: "resetPrimary"
        label: vm.codeStep ? "Reset account and erase data" : "Send verification code"
        busy: vm.busy
        actionable: vm.codeStep ? !vm.busy : vm.canSend
        fill: vm.codeStep ? OrvaneTheme.destructiveColor : OrvaneTheme.colors.accent
        onClicked: vm.codeStep ? vm.submitReset() : vm.sendCode()
    }
    Item { width: 1; height: 12; visible: vm.codeStep }
    AccountTextButton {
        objectName: "resetResend"
        visible: vm.codeStep
        label: vm.resendLabel
        enabled: vm.canResend
        onClicked: vm.resendCode()
    }
    AccountTextButton {
        objectName: "resetGoBack"
        visible: vm.codeStep
        label: "Go back"
        enabled: !vm.busy
        onClicked: vm.leaveCodeStep()
    }
}
