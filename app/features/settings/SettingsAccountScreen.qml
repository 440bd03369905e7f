import QtQuick
import Orvane

// The account settings (SettingsAccountModel does the work): sign-in when signed out; signed in,
// the account, sync, password, recovery key, sign-out, the backups and the account's deletion.
SettingsPage {
    id: screen
    objectName: "settingsAccountScreen"

    title: "Account & Sync"

    SettingsAccountModel {
        id: vm
    }

    SettingsSectionLabel {
        text: "SYNC"
    }
    SettingsActionRow {
        objectName: "setUpSyncRow"
        visible: !vm.signedIn
        title: "Set up sync"
        subtitle: "End-to-end-encrypted multi-device sync. Create an account or sign in."
        color: OrvaneTheme.colors.accent
        onClicked: vm.setUpSync()
    }
    SettingsInfoRow {
        objectName: "accountRow"
        visible: vm.signedIn
        label: "Account"
        value: vm.email
    }
    SettingsActionRow {
        objectName: "syncRow"
        visible: vm.signedIn
        title: vm.syncTitle
        subtitle: vm.syncSubtitle
        color: vm.syncAccent ? OrvaneTheme.colors.accent : OrvaneTheme.colors.ink
        onClicked: vm.syncNow()
    }
    SettingsActionRow {
        objectName: "changePasswordRow"
        visible: vm.signedIn
        title: "Change password"
        subtitle: "Set a new password. Your notes stay encrypted under the same key."
        color: OrvaneTheme.colors.ink
        onClicked: vm.changePassword()
    }
    SettingsActionRow {
        objectName: "recoveryKeyRow"
        visible: vm.signedIn
        title: "Recovery key"
        subtitle: "Generate a new recovery key. Your old key stops working."
        color: OrvaneTheme.colors.ink
        onClicked: vm.regenerateRecoveryKey()
    }
    SettingsActionRow {
        objectName: "signOutRow"
        visible: vm.signedIn
        title: "Sign out"
        subtitle: "Signs out and clears this device. Your notes stay in your account and restore when you sign back in."
        color: OrvaneTheme.colors.ink
        onClicked: vm.signOut()
    }
    SettingsSectionLabel {
        visible: vm.signedIn
        text: "BACKUP"
    }
    SettingsInfoRow {
        objectName: "recordingsRow"
        visible: vm.signedIn
        label: "Recordings"
        value: vm.recordingsLabel
    }
    SettingsInfoRow {
        objectName: "imagesRow"
        visible: vm.signedIn
        label: "Images"
        value: vm.imagesLabel
    }
    SettingsSectionLabel {
        visible: vm.signedIn
        text: "DATA DELETION"
    }
    SettingsActionRow {
        objectName: "deleteAccountRow"
        visible: vm.signedIn
        title: "Delete account"
        subtitle: "Permanently delete your account and all synced data."
        color: OrvaneTheme.destructiveColor
        onClicked: vm.deleteAccount()
    }
    Item {
        width: 1
        height: 36
    }
}
