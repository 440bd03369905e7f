import QtQuick
import Orvane

// Signing in, or creating an account in two steps: the form, then the mailed code
// (SignInModel does the work).
AccountFormPage {
    id: screen
    objectName: "signInScreen"

    /// The route's create flag ("/account?create=true").
    property bool createMode: false

    title: "Sync"
    heading: vm.codeStep ? "Check your email" : vm.heading
    intro: vm.codeStep ? vm.codeIntro
                       : "Your notes are end-to-end encrypted. We can never read your notes or reset your password for you."
    form: vm

    SignInModel {
        id: vm
        objectName: "signInModel"
        createFlag: screen.createMode
    }

    // The form.
    AccountField {
        id: email
        objectName: "signInEmail"
        visible: !vm.codeStep
        label: "Email"
        text: vm.email
        readOnly: vm.busy
        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
        onTextEdited: vm.email = text
        onAccepted: password.focusField()
    }
    AccountField {
        id: password
        objectName: "signInPassword"
        visible: !vm.codeStep
        label: "Password"
        password: true
        revealed: vm.showPassword
        text: vm.password
        readOnly: vm.busy
        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
        onTextEdited: vm.password = text
        onAccepted: vm.submit()
        onEyeClicked: vm.toggleShowPassword()
    }

    // The code step.
    AccountField {
        id: code
        objectName: "signInCode"
        visible: vm.codeStep
        label: "Verification code"
        text: vm.code
        readOnly: vm.busy
        inputMethodHints: Qt.ImhDigitsOnly
        onTextEdited: vm.code = text
        onAccepted: vm.submitCode()
        onVisibleChanged: if (visible) focusField()
    }

    AccountErrorLine {
        text: vm.errorText
    }
    Item { width: 1; height: 24 }
    AccountPrimaryButton {
        objectName: "signInPrimary"
        label: vm.codeStep ? "Verify and create account" : vm.primaryLabel
        busy: vm.busy
        onClicked: vm.codeStep ? vm.submitCode() : vm.submit()
    }
    Item { width: 1; height: 12 }

    AccountTextButton {
        objectName: "signInSwitch"
        visible: !vm.codeStep
        label: vm.switchLabel
        enabled: !vm.busy
        onClicked: vm.switchMode()
    }
    AccountTextButton {
        objectName: "signInForgot"
        visible: !vm.codeStep && !vm.creating
        label: "Forgot your password?"
        enabled: !vm.busy
        onClicked: vm.forgotPassword()
    }
    AccountTextButton {
        objectName: "signInResend"
        visible: vm.codeStep
        label: vm.resendLabel
        enabled: vm.canResend
        onClicked: vm.resendCode()
    }
    AccountTextButton {
        objectName: "signInDifferentEmail"
        visible: vm.codeStep
        label: "Use a different email"
        enabled: !vm.busy
        onClicked: vm.useDifferentEmail()
    }
}
