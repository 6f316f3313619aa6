; The Windows installer: the desktop program, tarvo-find.exe and the licence
; into Program Files, a Start-menu shortcut, inbound firewall rules for the
; units' replies, and an uninstaller that Windows lists under installed
; programs. Built by makensis from packaging/windows/CMakeLists.txt, which
; defines VERSION, FILES (the folder of files to install, signed when a key
; was given), ICON, OUT_FILE and SIGN (the command that signs a file in place).
;
; Silent install: setup.exe /S [/D=FOLDER]; silent removal: Uninstall.exe /S.
; Exit status of both: 0 done, 1 cancelled by the user, 2 not done (the
; program is running, or a file could not be replaced or removed).
; A 64-bit installer, like the program: it runs where the program can, and
; Wine without its 32-bit part runs it.
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
; A file that cannot be replaced offers Retry and Cancel, never Ignore: Ignore
; kept the old file and still reported success.
AllowSkipFiles off

!include "MUI2.nsh"
!include "LogicLib.nsh"

!define PRODUCT "TARVO lister"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TARVOlister"
; Held by the program while it runs.
!define MUTEX "TARVOlister"
; Where the units' replies arrive.
!define REPLY_PORT 12104
; Uninstall.exe (uninstall.cpp) runs this one and reports how it ended.
!define CORE_UNINSTALLER "uninstall-core.exe"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUT_FILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
; A later version goes where the installed one is.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
; Program Files, the machine's uninstall list and the firewall need an
; administrator; the program itself runs without.
RequestExecutionLevel admin

; Both are signed as they are written, the uninstaller before it is packed.
!finalize '"${SIGN}" "%1"' = 0
!uninstfinalize '"${SIGN}" "%1"' = 0

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "TARVO"
VIAddVersionKey "FileDescription" "${PRODUCT} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Copyright (c) 2026 The TARVO lister developers"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\TARVOlister.exe"
; The MIT licence asks for no consent: the page shows it, Next goes on.
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "${PRODUCT} is free software under this licence. Press Next to continue."
!insertmacro MUI_PAGE_LICENSE "${FILES}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; install.log in the program's folder: what the install did, and what it could
; not do; a silent install has no other place to say so.
Var Log

!macro LOG TEXT
    DetailPrint "${TEXT}"
    FileWrite $Log "${TEXT}$\r$\n"
!macroend

; Installer and uninstaller alike stop before they change anything while the
; program runs: interactively the user may close it and retry; silently, or
; on Cancel, they end with status 2.
!macro REFUSE_WHILE_RUNNING UN
Function ${UN}RefuseWhileRunning
retry:
    ; Access denied means it exists too: a copy of another account holds it.
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${MUTEX}") p.r0 ?e'
    Pop $1
    ${If} $0 P<> 0
        System::Call 'kernel32::CloseHandle(p r0)'
    ${ElseIf} $1 <> 5
        Return
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
        "${PRODUCT} is running. Close it (File > Exit), then press Retry." /SD IDCANCEL IDRETRY retry
    SetErrorLevel 2
    Quit
FunctionEnd
!macroend
!insertmacro REFUSE_WHILE_RUNNING ""
!insertmacro REFUSE_WHILE_RUNNING "un."

; The system's own firewall command, by name and program, so that exactly the
; rules made here are removed. EXE is the program's file in $INSTDIR.
!macro NETSH_DELETE_RULE NAME EXE
    nsExec::ExecToStack '"$SYSDIR\netsh.exe" advfirewall firewall delete rule name="${NAME}" dir=in protocol=UDP localport=${REPLY_PORT} program="$INSTDIR\${EXE}"'
    Pop $0
    Pop $1
!macroend

; Lets the units' replies reach EXE from the local subnet on any network
; profile: without a rule Windows asks on the first search, a standard user
; cannot answer, and Cancel blocks every reply from then on. The rule of an
; earlier install goes first, so there is always one.
!macro ALLOW_REPLIES NAME EXE
    !insertmacro NETSH_DELETE_RULE "${NAME}" "${EXE}"
    nsExec::ExecToStack '"$SYSDIR\netsh.exe" advfirewall firewall add rule name="${NAME}" dir=in action=allow protocol=UDP localport=${REPLY_PORT} remoteip=localsubnet program="$INSTDIR\${EXE}" enable=yes profile=any'
    Pop $0
    Pop $1
    ${If} $0 == 0
        !insertmacro LOG "Firewall: rule $\"${NAME}$\" added (inbound UDP ${REPLY_PORT} from the local subnet to ${EXE})."
    ${Else}
        !insertmacro LOG "Firewall: could not add the rule $\"${NAME}$\" (netsh: $0 $1). Searches may find no unit until it is added; see the README's firewall section."
    ${EndIf}
!macroend

Function .onInit
    SetRegView 64
    SetShellVarContext all
    Call RefuseWhileRunning
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
    Call un.RefuseWhileRunning
FunctionEnd

Section "Install"
    ; Again: it may have been started while the pages were shown.
    Call RefuseWhileRunning
    SetOutPath "$INSTDIR"
    File "${FILES}\TARVOlister.exe"
    File "${FILES}\tarvo-find.exe"
    File "${FILES}\LICENSE.txt"
    File "${FILES}\Uninstall.exe"
    WriteUninstaller "$INSTDIR\${CORE_UNINSTALLER}"
    FileOpen $Log "$INSTDIR\install.log" w
    !insertmacro LOG "${PRODUCT} ${VERSION} installed in $INSTDIR."
    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\TARVOlister.exe" "" \
        "$INSTDIR\TARVOlister.exe" 0 SW_SHOWNORMAL "" "Make the list of TARVO-G20A and TARVO-57L with local URI."

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "TARVO"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\TARVOlister.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

    !insertmacro ALLOW_REPLIES "TARVO lister (UDP ${REPLY_PORT} replies)" "TARVOlister.exe"
    !insertmacro ALLOW_REPLIES "tarvo-find (UDP ${REPLY_PORT} replies)" "tarvo-find.exe"
    FileClose $Log
SectionEnd

Section "Uninstall"
    Call un.RefuseWhileRunning
    ; The programs first: while one of them cannot go, the rest stays as it
    ; was, uninstall entry included, and the uninstall can be run again.
    ClearErrors
    Delete "$INSTDIR\TARVOlister.exe"
    Delete "$INSTDIR\tarvo-find.exe"
    ${If} ${Errors}
        MessageBox MB_OK|MB_ICONSTOP "A program file of ${PRODUCT} in $INSTDIR is in use and was not removed. Close it and uninstall again." /SD IDOK
        SetErrorLevel 2
        Abort
    ${EndIf}
    !insertmacro NETSH_DELETE_RULE "TARVO lister (UDP ${REPLY_PORT} replies)" "TARVOlister.exe"
    !insertmacro NETSH_DELETE_RULE "tarvo-find (UDP ${REPLY_PORT} replies)" "tarvo-find.exe"
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\install.log"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    ; Uninstall.exe waits for this uninstaller and removes itself once it has
    ; ended; this file goes last, as the sign that all went.
    Delete "$INSTDIR\Uninstall.exe"
    Delete "$INSTDIR\${CORE_UNINSTALLER}"
    ; Only an empty folder goes: anything the user put there stays.
    RMDir "$INSTDIR"
SectionEnd
