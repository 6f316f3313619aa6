; The Windows installer: the desktop program, tarvo-find.exe and the licence
; into Program Files, a Start-menu shortcut, inbound firewall rules for the
; units' replies, and an uninstaller that Windows lists under installed
; programs. Built by makensis from packaging/windows/CMakeLists.txt, which
; defines VERSION, FILES (the folder of files to install, signed when a key
; was given), ICON, OUT_FILE and SIGN (the command that signs a file in place).
;
; Silent install: setup.exe /S [/D=FOLDER]; silent removal: Uninstall.exe /S.
; Exit status of both: 0 done, 1 cancelled by the user, 2 not done (the
; desktop program or tarvo-find.exe is running, or a file could not be
; replaced or removed). The setup alone: 3 not done because the Windows
; Installer package (MSI) of the program is installed; 4 not done because the
; folder cannot be made safe (it holds files of another, or its rights could
; not be set).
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
!include "FileFunc.nsh"

!define PRODUCT "TARVO lister"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TARVOlister"
; Held by the desktop program while it runs.
!define MUTEX "TARVOlister"
; Held by every running tarvo-find.exe, seen from every session
; (platform/InUseSign_win32.cpp).
!define FIND_SIGN "Global\tarvo-find"
; The MSI's (tarvo-lister.wxs): both install the same files and rules, so
; only one of them may be on a PC.
!define MSI_UPGRADE_CODE "{5E2B7C41-0D8A-4F3E-9B61-7A24C8D39F05}"
!define STATUS_NOT_DONE 2
!define STATUS_MSI_INSTALLED 3
!define STATUS_UNSAFE_FOLDER 4
; Where the units' replies arrive.
!define REPLY_PORT 12104
; Where earlier versions put the NSIS uninstaller, beside Uninstall.exe; today
; Uninstall.exe (uninstall.cpp) carries it and runs nothing of this name.
!define CORE_UNINSTALLER "uninstall-core.exe"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUT_FILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
; A later version goes where the installed one is.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
; Program Files, the machine's uninstall list and the firewall need an
; administrator; the program itself runs without.
RequestExecutionLevel admin

; NSIS's stubs ask for ASLR but carry no relocation data, so Windows could
; never move them: the setup and its uninstaller make no such claim.
!packhdr "${OUT_FILE}.header" '"${__FILEDIR__}/pe-no-aslr.py" "${OUT_FILE}.header"'
; Both are signed as they are written, the uninstaller before it is packed.
; The uninstaller is built only with CORE_OUT, a first pass whose setup is
; thrown away: it goes there, for Uninstall.exe to carry (CMakeLists.txt).
!finalize '"${SIGN}" "%1"' = 0
!ifdef CORE_OUT
!uninstfinalize '"${SIGN}" "%1"' = 0
!uninstfinalize 'cp "%1" "${CORE_OUT}"' = 0
!else
!pragma warning disable 6020 ; uninstaller code, but no uninstaller written
!endif

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "TARVO"
VIAddVersionKey "FileDescription" "${PRODUCT} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Copyright (c) 2026 The TARVO lister developers"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
; The setup runs as administrator; the program is started by the desktop's
; shell instead, as the user who is logged on (StartAsUser).
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION StartAsUser
; The MIT licence asks for no consent: the page shows it, Next goes on.
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "$(TEXT_LICENSE_BOTTOM)"
!insertmacro MUI_PAGE_LICENSE "${FILES}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; English first: it is what a user of any other language gets. The rest
; match the desktop program's catalogs; the setup and its uninstaller speak
; the user's display language, or one of its region's neighbours (Spanish for
; es-MX), without asking.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "German"
!insertmacro MUI_LANGUAGE "Spanish"
!insertmacro MUI_LANGUAGE "French"
!insertmacro MUI_LANGUAGE "Japanese"
!insertmacro MUI_LANGUAGE "SimpChinese"
!include /CHARSET=UTF8 "${__FILEDIR__}/installer-texts.nsh"

; install.log in the program's folder: what the install did, and what it could
; not do; a silent install has no other place to say so.
Var Log

!macro LOG TEXT
    DetailPrint "${TEXT}"
    FileWrite $Log "${TEXT}$\r$\n"
!macroend

; Installer and uninstaller alike stop before they change anything while a
; program of the package runs, whose file could be neither replaced nor
; removed: interactively the user may close it and retry; silently, or on
; Cancel, they end with status 2.
!macro REFUSE_WHILE_RUNNING UN
; Whether the named object on the stack exists; 1 or 0 on the stack.
Function ${UN}Exists
    Exch $0
    Push $1
    Push $2
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w r0) p.r1 ?e'
    Pop $2
    ${If} $1 P<> 0
        System::Call 'kernel32::CloseHandle(p r1)'
        StrCpy $0 1
    ${ElseIf} $2 = 5
        ; Access denied means it exists too: a copy of another account holds it.
        StrCpy $0 1
    ${Else}
        StrCpy $0 0
    ${EndIf}
    Pop $2
    Pop $1
    Exch $0
FunctionEnd

Function ${UN}RefuseWhileRunning
retry:
    Push "${MUTEX}"
    Call ${UN}Exists
    Pop $0
    ${If} $0 = 1
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(TEXT_LISTER_RUNNING)" /SD IDCANCEL IDRETRY retry
        Goto refuse
    ${EndIf}
    Push "${FIND_SIGN}"
    Call ${UN}Exists
    Pop $0
    ${If} $0 = 1
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(TEXT_FIND_RUNNING)" /SD IDCANCEL IDRETRY retry
        Goto refuse
    ${EndIf}
    Return
refuse:
    SetErrorLevel ${STATUS_NOT_DONE}
    Quit
FunctionEnd
!macroend
!insertmacro REFUSE_WHILE_RUNNING ""
!insertmacro REFUSE_WHILE_RUNNING "un."

; Both would own the same files, rules and shortcut, and removing either
; would break the other: the setup stands back while the MSI is installed
; (and the MSI while the setup's entry exists).
Function RefuseBesideMsi
    System::Call 'msi::MsiEnumRelatedProductsW(w "${MSI_UPGRADE_CODE}", i 0, i 0, w .r1) i.r0'
    ${If} $0 = 0
        MessageBox MB_OK|MB_ICONSTOP "$(TEXT_MSI_INSTALLED)" /SD IDOK
        SetErrorLevel ${STATUS_MSI_INSTALLED}
        Quit
    ${EndIf}
FunctionEnd

; An administrator runs the uninstaller and the programs from the folder
; later, so nobody else may change what is in it. Directly in Program Files
; it takes that folder's rights, which are such. Anywhere else (C:\Tools,
; say, where every user may add and change files) the folder gets rights of
; its own before any file goes in, set with the system's icacls: nothing
; inherited, full control for the system and administrators, read and run
; for users. It must be a folder made here, or the one of the installed
; version: a folder someone else made could hold files planted for an
; administrator to run, and its maker could change its rights back. An empty
; one is made anew. Ends the setup with status 4 when it cannot be done.
Function LockInstallFolder
    ${GetParent} "$INSTDIR" $0
    ${If} $0 == "$PROGRAMFILES64"
        Return
    ${EndIf}
    StrCpy $2 0
    ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $1 != "$INSTDIR"
    ${OrIfNot} ${FileExists} "$INSTDIR\*.*"
        StrCpy $2 1
        RMDir "$INSTDIR"
        CreateDirectory "$0"
        ; Fails when the folder is still there: not empty, or made again
        ; by someone else since.
        System::Call 'kernel32::CreateDirectoryW(w "$INSTDIR", p 0) i.r1'
        ${If} $1 = 0
            MessageBox MB_OK|MB_ICONSTOP "$(TEXT_FOLDER_TAKEN)" /SD IDOK
            SetErrorLevel ${STATUS_UNSAFE_FOLDER}
            Quit
        ${EndIf}
    ${EndIf}
    nsExec::ExecToStack '"$SYSDIR\icacls.exe" "$INSTDIR" /inheritance:r /grant:r *S-1-5-18:(OI)(CI)F *S-1-5-32-544:(OI)(CI)F *S-1-5-32-545:(OI)(CI)RX'
    Pop $0
    Pop $1
    ${If} $0 != 0
        MessageBox MB_OK|MB_ICONSTOP "$(TEXT_FOLDER_UNSAFE)" /SD IDOK
        RMDir "$INSTDIR"
        SetErrorLevel ${STATUS_UNSAFE_FOLDER}
        Quit
    ${EndIf}
    ; Until the rights were set, any user could add a file to the new folder.
    ${If} $2 = 1
        ; Past "." and "..": the first entry, or nothing.
        FindFirst $3 $4 "$INSTDIR\*"
        ${Do}
            ${If} $4 != "."
            ${AndIf} $4 != ".."
                ${ExitDo}
            ${EndIf}
            FindNext $3 $4
        ${Loop}
        FindClose $3
        ${If} $4 != ""
            MessageBox MB_OK|MB_ICONSTOP "$(TEXT_FOLDER_TAKEN)" /SD IDOK
            SetErrorLevel ${STATUS_UNSAFE_FOLDER}
            Quit
        ${EndIf}
    ${EndIf}
FunctionEnd

; Explorer hands the program to the shell of the desktop, which starts it
; with the user's own rights; started from here, the program and every
; browser it opened would run as administrator.
Function StartAsUser
    Exec '"$WINDIR\explorer.exe" "$INSTDIR\TARVOlister.exe"'
FunctionEnd

; The system's own firewall command, by name and program, so that exactly the
; rules made here are removed. EXE is the program's file in $INSTDIR.
!macro NETSH_DELETE_RULE NAME EXE
    nsExec::ExecToStack '"$SYSDIR\netsh.exe" advfirewall firewall delete rule name="${NAME}" dir=in protocol=UDP localport=${REPLY_PORT} program="$INSTDIR\${EXE}"'
    Pop $0
    Pop $1
!macroend

; Lets the units' replies reach EXE from any address on any network
; profile: without a rule Windows asks on the first search, a standard user
; cannot answer, and Cancel blocks every reply from then on. Any address, as
; a search accepts a reply from any: a unit that most needs finding has an
; address outside the PC's networks (a factory default, say), and Windows
; lets such a reply through only for a moment after the request. The rule of
; an earlier install goes first, so there is always one.
!macro ALLOW_REPLIES NAME EXE
    !insertmacro NETSH_DELETE_RULE "${NAME}" "${EXE}"
    nsExec::ExecToStack '"$SYSDIR\netsh.exe" advfirewall firewall add rule name="${NAME}" dir=in action=allow protocol=UDP localport=${REPLY_PORT} remoteip=any program="$INSTDIR\${EXE}" enable=yes profile=any'
    Pop $0
    Pop $1
    ${If} $0 == 0
        !insertmacro LOG "Firewall: rule $\"${NAME}$\" added (inbound UDP ${REPLY_PORT} from any address to ${EXE})."
    ${Else}
        !insertmacro LOG "Firewall: could not add the rule $\"${NAME}$\" (netsh: $0 $1). Searches may find no unit until it is added; see the README's firewall section."
    ${EndIf}
!macroend

Function .onInit
    SetRegView 64
    SetShellVarContext all
    Call RefuseBesideMsi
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
    Call LockInstallFolder
    SetOutPath "$INSTDIR"
    File "${FILES}\TARVOlister.exe"
    File "${FILES}\tarvo-find.exe"
    File "${FILES}\LICENSE.txt"
    File "${FILES}\Uninstall.exe"
!ifdef CORE_OUT
    WriteUninstaller "$INSTDIR\${CORE_UNINSTALLER}"
!endif
    Delete "$INSTDIR\${CORE_UNINSTALLER}"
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
        MessageBox MB_OK|MB_ICONSTOP "$(TEXT_FILE_IN_USE)" /SD IDOK
        SetErrorLevel ${STATUS_NOT_DONE}
        Abort
    ${EndIf}
    !insertmacro NETSH_DELETE_RULE "TARVO lister (UDP ${REPLY_PORT} replies)" "TARVOlister.exe"
    !insertmacro NETSH_DELETE_RULE "tarvo-find (UDP ${REPLY_PORT} replies)" "tarvo-find.exe"
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\install.log"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    ; Uninstall.exe waits for this uninstaller and removes itself once it has
    ; ended with 0 (or 3010); an earlier version's uninstaller file goes too.
    Delete "$INSTDIR\Uninstall.exe"
    Delete "$INSTDIR\${CORE_UNINSTALLER}"
    ; Only an empty folder goes: anything the user put there stays.
    RMDir "$INSTDIR"
SectionEnd
