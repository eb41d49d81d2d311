; The Windows installer, built by tools/release/release.sh with Debian's
; makensis:
;
;   makensis -DVERSION=1.2.3 -DEXE=... -DICON=... -DREADME=... -DLICENSE=...
;            -DOUTFILE=... [-DSIGN=command] NimboSwUpdater.nsi
;
; Per user: most users cannot or should not be asked for an administrator's
; password to update a pedal, so nothing goes where only an administrator
; may write, and nothing is changed beyond the program's folder, its
; Start-menu entry and its entry in "Apps".

Unicode true
; A 64-bit installer for a 64-bit program; it also runs on Wine without its
; 32-bit half.
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh

!define NAME "NimboSwUpdater"
!define PUBLISHER "Morvane"
!define UNINSTALL_KEYS "Software\Microsoft\Windows\CurrentVersion\Uninstall"
!define UNINSTALL_KEY "${UNINSTALL_KEYS}\${NAME}"
!define UNINSTALLER "Uninstall ${NAME}.exe"
; The mutex JUCE's single-instance check holds in every running updater
; (juce_ApplicationBase.cpp, named after Application::name): the installed
; one, a portable one, one started by a script.
!define INSTANCE_MUTEX "juceAppLock_Pedaloft by Morvane"
; The updater's own status for "another updater was already running", so
; that a technician's script reads the same number from both.
!define EXIT_UPDATER_RUNNING 10

!ifndef VERSION | EXE | ICON | README | LICENSE | OUTFILE
    !error "VERSION, EXE, ICON, README, LICENSE and OUTFILE must be defined (-DNAME=VALUE)"
!endif

Name "${NAME}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${NAME}"
; An update goes where the version it replaces is, wherever that was chosen.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${NAME} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${NAME}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${NAME} ${VERSION} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Morvane, GPL-3.0-or-later"

; The uninstaller is written by the installer from a copy held inside it,
; so it is signed here, before it is packed; a signature added afterwards
; to the installed file would not be the one the release shipped.
!ifdef SIGN
    !uninstfinalize '${SIGN} "%1"' = 0
    !finalize '${SIGN} "%1"' = 0
!endif

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${NAME}.exe"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; A running updater holds its .exe open, and replacing or removing it under
; an update could leave the pedal half flashed: a person may close it and
; retry; silent mode (/S) ends with EXIT_UPDATER_RUNNING.
!macro REFUSE_RUNNING_UPDATER UN
Function ${UN}RefuseRunningUpdater
    retry:
    ; SYNCHRONIZE access: enough to learn that the mutex exists.
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "Global\${INSTANCE_MUTEX}") p .r0'
    ${If} $0 P= 0
        System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "Local\${INSTANCE_MUTEX}") p .r0'
    ${EndIf}
    ${If} $0 P<> 0
        System::Call 'kernel32::CloseHandle(p r0)'
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
            "${NAME} is running. Let an update under way finish, close every ${NAME} window, then press Retry." \
            /SD IDCANCEL IDRETRY retry
        SetErrorLevel ${EXIT_UPDATER_RUNNING}
        Quit
    ${EndIf}
FunctionEnd
!macroend
!insertmacro REFUSE_RUNNING_UPDATER ""
!insertmacro REFUSE_RUNNING_UPDATER "un."

Function .onInit
    Call RefuseRunningUpdater
FunctionEnd

Function un.onInit
    Call un.RefuseRunningUpdater
FunctionEnd

Section
    SetOutPath "$INSTDIR"
    File "/oname=${NAME}.exe" "${EXE}"
    File "/oname=README.txt" "${README}"
    File "/oname=LICENSE.txt" "${LICENSE}"
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"

    CreateShortcut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\${NAME}.exe"

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${NAME}.exe,0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
    Delete "$INSTDIR\${NAME}.exe"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\${UNINSTALLER}"
    ; Only when empty: a folder someone chose may hold files of their own.
    RMDir "$INSTDIR"
    ; The installer may have made the user's programs folder; Windows makes
    ; it again when another program needs it.
    RMDir "$LOCALAPPDATA\Programs"
    ; The logs of the user's runs, named by their start; the folder only
    ; when nothing else is in it.
    Delete "$LOCALAPPDATA\NimboSwUpdater\20*Z.log"
    RMDir "$LOCALAPPDATA\NimboSwUpdater"
    Delete "$SMPROGRAMS\${NAME}.lnk"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    ; The installer may have made the key that holds every program's entry:
    ; removed only when it holds nothing else.
    EnumRegKey $0 HKCU "${UNINSTALL_KEYS}" 0
    EnumRegValue $1 HKCU "${UNINSTALL_KEYS}" 0
    ${If} $0 == ""
    ${AndIf} $1 == ""
        DeleteRegKey HKCU "${UNINSTALL_KEYS}"
    ${EndIf}
SectionEnd
