; The Windows installer: the desktop program, tarvo-find.exe and the licence
; into Program Files, a Start-menu shortcut, inbound firewall rules for the
; units' replies, and an uninstaller that Windows lists under installed
; programs. Built by makensis from packaging/windows/CMakeLists.txt, which
; defines VERSION, FILES (the folder of files to install, signed when a key
; was given), ICON, OUT_FILE and SIGN (the command that signs a file in place).
;
; Silent install: setup.exe /S [/D=FOLDER]; silent removal: Uninstall.exe /S.
; Exit status of both: 0 done; 1 cancelled by the user; 2 not done (asked
; interactively to close a running program or a file in use, and cancelled;
; or, the setup alone, a copy installed in another folder could not be
; removed first, or may not be run); 3010 done, but a file in use is replaced
; or removed only at the next restart of Windows (silent runs only). The setup alone: 3 not done
; because the Windows Installer package (MSI) of the program is installed; 4
; not done because the folder is neither a new or empty one right below
; Program Files nor the installed copy's, or a folder on its path is a link to
; elsewhere or cannot be read.
; Every check and refusal is logged in UTF-8: the setup's in
; %TEMP%\TARVOlister-setup.log, whose lines go into install.log in the
; program's folder once installed there; the uninstaller's in
; %TEMP%\TARVOlister-uninstall.log. Where a file of that name cannot be
; replaced by a new one, the run keeps no log.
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
; Held by the desktop program while it runs, seen from every session; earlier
; versions held only the session's own.
!define LISTER_SIGN "Global\TARVOlister"
!define LISTER_SIGN_SESSION "TARVOlister"
; Held by every running tarvo-find.exe, seen from every session
; (platform/InUseSign_win32.cpp).
!define FIND_SIGN "Global\tarvo-find"
; The MSI's (tarvo-lister.wxs): both install the same files and rules, so
; only one of them may be on a PC.
!define MSI_UPGRADE_CODE "{5E2B7C41-0D8A-4F3E-9B61-7A24C8D39F05}"
!define STATUS_NOT_DONE 2
!define STATUS_MSI_INSTALLED 3
!define STATUS_UNSAFE_FOLDER 4
; Windows' own "restart required", as deployment tools read it.
!define STATUS_RESTART 3010
; Where the units' replies arrive.
!define REPLY_PORT 12104
!define LISTER_RULE "TARVO lister (UDP ${REPLY_PORT} replies)"
!define FIND_RULE "tarvo-find (UDP ${REPLY_PORT} replies)"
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
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE CheckFolderPage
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

; The log: what a run checked, did, and could not do; a silent run has no
; other place to say so. Written in UTF-8 whatever the ANSI code page is
; (FileWrite would write that page), into the administrator's own temporary
; folder until the install folder is known to be the program's.
Var Log
Var LogPath
; 1 in a silent run that found a program or a file in use: files are then
; replaced or removed at the next restart of Windows.
Var AtRestart

!macro LOG TEXT
    Push "${TEXT}"
    Call LogLine
!macroend
!macro UNLOG TEXT
    Push "${TEXT}"
    Call un.LogLine
!macroend

!macro CHECK_FILE UN NAME
    Push "${NAME}"
    Call ${UN}CheckOneFile
!macroend

; The functions both the installer and the uninstaller have (UN: "un." for
; the latter's). Both look before they change anything for a running program
; of the package and for a file of it in use, whose file could be neither
; replaced nor removed: interactively the user may close it and retry, and
; Cancel ends with status 2, nothing changed. A silent run (an administrator's
; deployment) cannot ask anyone, and any user could otherwise hold it up for
; good: it goes on, and what is in use is replaced or removed at the next
; restart (status 3010).
!macro SHARED_FUNCTIONS UN
!if "${UN}" == ""
    !define LOG_LINE "LogLine"
!else
    !define LOG_LINE "un.LogLine"
!endif
; Writes the text on the stack as a line of the log, and shows it.
Function ${UN}LogLine
    Exch $0
    Push $1
    Push $2
    Push $3
    DetailPrint "$0"
    ${If} $Log != ""
        StrCpy $0 "$0$\r$\n"
        System::Call 'kernel32::WideCharToMultiByte(i 65001, i 0, w r0, i -1, p 0, i 0, p 0, p 0) i.r1'
        ${If} $1 > 1
            System::Alloc $1
            Pop $2
            System::Call 'kernel32::WideCharToMultiByte(i 65001, i 0, w r0, i -1, p r2, i r1, p 0, p 0) i.r1'
            ; Without its closing zero.
            IntOp $1 $1 - 1
            System::Call 'kernel32::WriteFile(p $Log, p r2, i r1, *i .r3, p 0)'
            System::Free $2
        ${EndIf}
    ${EndIf}
    Pop $3
    Pop $2
    Pop $1
    Pop $0
FunctionEnd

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

; The text on the stack, a command's output, as one line: each run of line
; ends a space, none at either end.
Function ${UN}OneLine
    Exch $0
    Push $1
    Push $2
    Push $3
    StrCpy $1 ""
    StrCpy $3 0
    ${Do}
        StrCpy $2 $0 1 $3
        ${If} $2 == ""
            ${ExitDo}
        ${EndIf}
        ${If} $2 == "$\r"
        ${OrIf} $2 == "$\n"
            StrCpy $2 $1 1 -1
            ${If} $1 != ""
            ${AndIf} $2 != " "
                StrCpy $1 "$1 "
            ${EndIf}
        ${Else}
            StrCpy $1 "$1$2"
        ${EndIf}
        IntOp $3 $3 + 1
    ${Loop}
    StrCpy $2 $1 1 -1
    ${If} $2 == " "
        StrCpy $1 $1 -1
    ${EndIf}
    StrCpy $0 $1
    Pop $3
    Pop $2
    Pop $1
    Exch $0
FunctionEnd

; Whether the file on the stack could be written and deleted now: opened for
; both with no sharing, as replacing or removing it needs. 1 (also when it is
; not there) or 0 on the stack.
Function ${UN}Free
    Exch $0
    Push $1
    Push $2
    System::Call 'kernel32::CreateFileW(w r0, i 0x40010000, i 0, p 0, i 3, i 0, p 0) p.r1 ?e'
    Pop $2
    ${If} $1 P<> -1
        System::Call 'kernel32::CloseHandle(p r1)'
        StrCpy $0 1
    ${ElseIf} $2 = 2
    ${OrIf} $2 = 3
        StrCpy $0 1
    ${Else}
        StrCpy $0 0
    ${EndIf}
    Pop $2
    Pop $1
    Exch $0
FunctionEnd

; A running program of the package, by the sign each holds while it runs.
Function ${UN}CheckRunning
retry:
    Push "${LISTER_SIGN}"
    Call ${UN}Exists
    Pop $0
    ${If} $0 = 0
        Push "${LISTER_SIGN_SESSION}"
        Call ${UN}Exists
        Pop $0
    ${EndIf}
    ${If} $0 = 1
        Push "Check: ${PRODUCT} is running."
        Call ${LOG_LINE}
        ${IfNot} ${Silent}
            MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(TEXT_LISTER_RUNNING)" IDRETRY retry
            Goto refuse
        ${EndIf}
        StrCpy $AtRestart 1
    ${EndIf}
    Push "${FIND_SIGN}"
    Call ${UN}Exists
    Pop $0
    ${If} $0 = 1
        Push "Check: tarvo-find is running."
        Call ${LOG_LINE}
        ${IfNot} ${Silent}
            MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(TEXT_FIND_RUNNING)" IDRETRY retry
            Goto refuse
        ${EndIf}
        StrCpy $AtRestart 1
    ${EndIf}
    Return
refuse:
    Push "Not done (status ${STATUS_NOT_DONE}): cancelled while a program of ${PRODUCT} runs."
    Call ${LOG_LINE}
    SetErrorLevel ${STATUS_NOT_DONE}
    Quit
FunctionEnd

; Every file of the package in $INSTDIR, before any of them is replaced or
; removed: while one is in use, none is touched (interactively) or those in
; use wait for the restart (silently). Uninstall.exe runs the uninstaller and
; removes itself once it has ended, so the uninstaller leaves it out.
Function ${UN}CheckFiles
retry:
    StrCpy $R7 0
    !insertmacro CHECK_FILE "${UN}" TARVOlister.exe
    !insertmacro CHECK_FILE "${UN}" tarvo-find.exe
!if "${UN}" == ""
    !insertmacro CHECK_FILE "${UN}" Uninstall.exe
!endif
    !insertmacro CHECK_FILE "${UN}" LICENSE.txt
    !insertmacro CHECK_FILE "${UN}" install.log
    ${If} $R7 = 1
    ${AndIfNot} ${Silent}
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(TEXT_FILE_IN_USE)" IDRETRY retry
        Push "Not done (status ${STATUS_NOT_DONE}): cancelled while a file of ${PRODUCT} is in use."
        Call ${LOG_LINE}
        SetErrorLevel ${STATUS_NOT_DONE}
        Quit
    ${EndIf}
    ${If} $R7 = 1
        StrCpy $AtRestart 1
    ${ElseIf} $AtRestart = 0
        Push "Check: no program of ${PRODUCT} runs, and no file of it in $INSTDIR is in use."
        Call ${LOG_LINE}
    ${EndIf}
FunctionEnd

; The file named on the stack, in $INSTDIR: when in use, logged, its path in
; $R9 for the message, and $R7 1.
Function ${UN}CheckOneFile
    Exch $0
    Push $1
    Push "$INSTDIR\$0"
    Call ${UN}Free
    Pop $1
    ${If} $1 = 0
        StrCpy $R9 "$INSTDIR\$0"
        StrCpy $R7 1
        Push "Check: $INSTDIR\$0 is in use."
        Call ${LOG_LINE}
    ${EndIf}
    Pop $1
    Pop $0
FunctionEnd
!undef LOG_LINE
!macroend
!insertmacro SHARED_FUNCTIONS ""
!insertmacro SHARED_FUNCTIONS "un."

; Both would own the same files, rules and shortcut, and removing either
; would break the other: the setup stands back while the MSI is installed
; (and the MSI while the setup's entry exists).
Function RefuseBesideMsi
    System::Call 'msi::MsiEnumRelatedProductsW(w "${MSI_UPGRADE_CODE}", i 0, i 0, w .r1) i.r0'
    ${If} $0 = 0
        !insertmacro LOG "Not done (status ${STATUS_MSI_INSTALLED}): ${PRODUCT} is installed from its MSI ($1)."
        MessageBox MB_OK|MB_ICONSTOP "$(TEXT_MSI_INSTALLED)" /SD IDOK
        SetErrorLevel ${STATUS_MSI_INSTALLED}
        Quit
    ${EndIf}
    !insertmacro LOG "Check: the MSI of ${PRODUCT} is not installed."
FunctionEnd

; The folder on the stack as Windows names it: absolute ("." and ".."
; resolved), the long name of each folder that exists in place of a short
; (8.3) one, and no last backslash; on the stack.
Function NormalFolder
    Exch $0
    Push $1
    Push $2
    Push $3
    System::Call 'kernel32::GetFullPathNameW(w r0, i ${NSIS_MAX_STRLEN}, w .r1, p 0) i.r2'
    ${If} $2 = 0
    ${OrIf} $2 >= ${NSIS_MAX_STRLEN}
        StrCpy $1 $0
    ${EndIf}
    ${Do}
        StrCpy $2 $1 1 -1
        ${If} $2 != "\"
            ${ExitDo}
        ${EndIf}
        StrCpy $1 $1 -1
    ${Loop}
    ; The longest part that exists, by its long name; the rest ($3) as given.
    StrCpy $3 ""
    ${Do}
        System::Call 'kernel32::GetLongPathNameW(w r1, w .r2, i ${NSIS_MAX_STRLEN}) i.r0'
        ${If} $0 > 0
        ${AndIf} $0 < ${NSIS_MAX_STRLEN}
            StrCpy $1 "$2$3"
            ${ExitDo}
        ${EndIf}
        StrLen $0 $1
        ${Do}
            IntOp $0 $0 - 1
            ${If} $0 < 0
                ${ExitDo}
            ${EndIf}
            StrCpy $2 $1 1 $0
            ${If} $2 == "\"
                ${ExitDo}
            ${EndIf}
        ${Loop}
        ; Up to the drive's root, nothing exists: it stays as it is.
        ${If} $0 <= 2
            StrCpy $1 "$1$3"
            ${ExitDo}
        ${EndIf}
        StrCpy $2 $1 "" $0
        StrCpy $3 "$2$3"
        StrCpy $1 $1 $0
    ${Loop}
    StrCpy $0 $1
    Pop $3
    Pop $2
    Pop $1
    Exch $0
FunctionEnd

; Whether the folder on the stack can be listed and holds nothing: 1 or 0 on
; the stack.
Function EmptyFolder
    Exch $0
    Push $1
    Push $2
    ClearErrors
    FindFirst $1 $2 "$0\*"
    ${If} ${Errors}
        StrCpy $0 0
    ${Else}
        StrCpy $0 1
        ${Do}
            ${If} $2 == ""
                ${ExitDo}
            ${EndIf}
            ${If} $2 != "."
            ${AndIf} $2 != ".."
                StrCpy $0 0
                ${ExitDo}
            ${EndIf}
            FindNext $1 $2
        ${Loop}
        FindClose $1
    ${EndIf}
    Pop $2
    Pop $1
    Exch $0
FunctionEnd

; An administrator runs the uninstaller and the programs from the folder
; later, so nobody else may change what is in it. A new folder takes the
; rights its parent hands down, which are Program Files' own (only
; administrators may change anything) only when that parent is Program Files:
; any deeper, a folder another program made writable for users would pass its
; rights on. So the program goes only into a folder right below Program Files
; that is new, empty (made by an administrator, as nobody else can there), or
; the installed copy's; and the setup never changes any folder's rights. A
; link (junction or symbolic link) on the path could lead from there to a
; folder of anyone's, and a folder whose attributes cannot be read may be one.
; Takes a folder on the stack; sets $R8 to it as NormalFolder names it and
; leaves on the stack "" when it may hold the program, "outside" when it is
; not right below Program Files, "used" when it exists and is neither empty
; nor the installed copy's, "link" when a folder on its path ($R9) is a link,
; or "unread" when the attributes of one ($R9) cannot be read.
Function FolderFault
    Exch $0
    Push $1
    Push $2
    Push $3
    Push $4
    Push $0
    Call NormalFolder
    Pop $R8
    Push $PROGRAMFILES64
    Call NormalFolder
    Pop $3
    StrCpy $0 ""
    ; Exactly one name below it, compared as Windows compares names (the
    ; case aside).
    StrLen $2 "$3\"
    StrCpy $1 $R8 $2
    StrCpy $4 $R8 "" $2
    ${If} $1 != "$3\"
    ${OrIf} $4 == ""
        StrCpy $0 "outside"
    ${Else}
        StrLen $2 $4
        ${Do}
            IntOp $2 $2 - 1
            ${If} $2 < 0
                ${ExitDo}
            ${EndIf}
            StrCpy $1 $4 1 $2
            ${If} $1 == "\"
                StrCpy $0 "outside"
                ${ExitDo}
            ${EndIf}
        ${Loop}
    ${EndIf}
    ${If} $0 == ""
        ; The drive's root, then each folder below it that exists. $2 is
        ; where the folder's name ends: at a backslash, or the path's end.
        StrLen $4 $R8
        StrCpy $2 2
        ${Do}
            ${If} $2 >= $4
                StrCpy $3 $R8
            ${ElseIf} $2 = 2
                StrCpy $3 $R8 3
            ${Else}
                StrCpy $3 $R8 $2
            ${EndIf}
            System::Call 'kernel32::GetFileAttributesW(w r3) i.r1 ?e'
            Pop $R9
            ${If} $1 = -1
                ; Not there, nor is any below it; any other failure may hide
                ; a link.
                ${If} $R9 <> 2
                ${AndIf} $R9 <> 3
                    StrCpy $R9 $3
                    StrCpy $0 "unread"
                ${EndIf}
                ${ExitDo}
            ${EndIf}
            IntOp $1 $1 & 0x400
            ${If} $1 <> 0
                StrCpy $R9 $3
                StrCpy $0 "link"
                ${ExitDo}
            ${EndIf}
            ${If} $2 >= $4
                ; The folder itself exists.
                ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
                ${If} $1 != ""
                    Push $1
                    Call NormalFolder
                    Pop $1
                ${EndIf}
                ${If} $1 != $R8
                    Push $R8
                    Call EmptyFolder
                    Pop $1
                    ${If} $1 = 0
                        StrCpy $0 "used"
                    ${EndIf}
                ${EndIf}
                ${ExitDo}
            ${EndIf}
            ${Do}
                IntOp $2 $2 + 1
                ${If} $2 >= $4
                    ${ExitDo}
                ${EndIf}
                StrCpy $1 $R8 1 $2
                ${If} $1 == "\"
                    ${ExitDo}
                ${EndIf}
            ${Loop}
        ${Loop}
    ${EndIf}
    Pop $4
    Pop $3
    Pop $2
    Pop $1
    Exch $0
FunctionEnd

; The folder on the stack, said as a reason for the log.
!macro FOLDER_REASON FAULT OUT
    ${If} ${FAULT} == "outside"
        StrCpy ${OUT} "$R8 is not a folder right below $PROGRAMFILES64"
    ${ElseIf} ${FAULT} == "used"
        StrCpy ${OUT} "$R8 is neither empty nor the installed copy's folder, or cannot be listed"
    ${ElseIf} ${FAULT} == "unread"
        StrCpy ${OUT} "the attributes of $R9, on the path of $R8, cannot be read"
    ${Else}
        StrCpy ${OUT} "$R9, on the path of $R8, is a link to another place"
    ${EndIf}
!macroend

; On the folder page: a folder that cannot hold the program is said at once,
; and another may be chosen.
Function CheckFolderPage
    Push $INSTDIR
    Call FolderFault
    Pop $0
    ${If} $0 == "link"
        MessageBox MB_OK|MB_ICONSTOP "$(TEXT_FOLDER_LINK)"
        Abort
    ${ElseIf} $0 != ""
        MessageBox MB_OK|MB_ICONSTOP "$(TEXT_FOLDER_OUTSIDE)"
        Abort
    ${EndIf}
FunctionEnd

; Ends the setup with status 4 unless $INSTDIR may hold the program; sets it
; to the folder made absolute.
Function CheckInstallFolder
    Push $INSTDIR
    Call FolderFault
    Pop $0
    ${If} $0 != ""
        !insertmacro FOLDER_REASON $0 $1
        !insertmacro LOG "Not done (status ${STATUS_UNSAFE_FOLDER}): $1; nothing was installed."
        ${If} $0 == "link"
            MessageBox MB_OK|MB_ICONSTOP "$(TEXT_FOLDER_LINK)" /SD IDOK
        ${Else}
            MessageBox MB_OK|MB_ICONSTOP "$(TEXT_FOLDER_OUTSIDE)" /SD IDOK
        ${EndIf}
        SetErrorLevel ${STATUS_UNSAFE_FOLDER}
        Quit
    ${EndIf}
    StrCpy $INSTDIR $R8
    !insertmacro LOG "Check: $INSTDIR is right below $PROGRAMFILES64, new, empty or the installed copy's, with no link on its path."
FunctionEnd

; The system's own firewall command, by name and program, so that exactly the
; rules made here are removed. EXE is the program's file in DIR.
!macro NETSH_DELETE_RULE NAME DIR EXE
    nsExec::ExecToStack '"$SYSDIR\netsh.exe" advfirewall firewall delete rule name="${NAME}" dir=in protocol=UDP localport=${REPLY_PORT} program="${DIR}\${EXE}"'
    Pop $0
    Pop $1
!macroend

!macro REMOVE_RULE NAME EXE
    !insertmacro NETSH_DELETE_RULE "${NAME}" "$INSTDIR" "${EXE}"
    ${If} $0 != 0
        Push $1
        Call un.OneLine
        Pop $1
        !insertmacro UNLOG "Firewall: could not remove the rule $\"${NAME}$\" (netsh: $0 $1)."
    ${EndIf}
!macroend

; The setup's own: the rule of a copy in DIR.
!macro FORGET_RULE NAME DIR EXE
    !insertmacro NETSH_DELETE_RULE "${NAME}" "${DIR}" "${EXE}"
    ${If} $0 != 0
        Push $1
        Call OneLine
        Pop $1
        !insertmacro LOG "Firewall: could not remove the rule $\"${NAME}$\" of ${DIR}\${EXE} (netsh: $0 $1)."
    ${EndIf}
!macroend

; A copy installed in another folder goes first, by its own uninstaller, so
; that no old copy, rule, entry or shortcut is left behind. Its uninstaller
; runs as administrator, so only from a folder that passes the same check as
; $INSTDIR: one elsewhere (which earlier versions took) may have been changed
; by another user, and is left for an administrator to delete by hand. A copy
; whose folder holds neither program nor uninstaller was deleted so: its
; rules and shortcut go, and its entry is taken over. When the copy's
; uninstaller leaves files in use to the next restart, so does this setup.
; Ends the setup with status 2 when the copy is still there.
Function RemoveCopyElsewhere
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 == ""
        Return
    ${EndIf}
    Push $0
    Call FolderFault
    Pop $1
    ${If} $R8 == $INSTDIR
        Return
    ${EndIf}
    StrCpy $2 $R8
    ${IfNot} ${FileExists} "$2\TARVOlister.exe"
    ${AndIfNot} ${FileExists} "$2\Uninstall.exe"
        !insertmacro LOG "Check: ${PRODUCT} was installed in $2, which holds neither TARVOlister.exe nor Uninstall.exe: its firewall rules and shortcut go, and its entry is taken over."
        !insertmacro FORGET_RULE "${LISTER_RULE}" "$2" "TARVOlister.exe"
        !insertmacro FORGET_RULE "${FIND_RULE}" "$2" "tarvo-find.exe"
        Delete "$SMPROGRAMS\${PRODUCT}.lnk"
        Return
    ${EndIf}
    ${If} $1 != ""
        !insertmacro FOLDER_REASON $1 $3
        StrCpy $3 "its uninstaller is not run, since $3; delete that folder by hand, then run this setup again"
        StrCpy $R8 $2
        !insertmacro LOG "Not done (status ${STATUS_NOT_DONE}): ${PRODUCT} is installed in $2, and $3."
        MessageBox MB_OK|MB_ICONSTOP "$(TEXT_INSTALLED_UNSAFE)" /SD IDOK
        SetErrorLevel ${STATUS_NOT_DONE}
        Quit
    ${EndIf}
    !insertmacro LOG "Check: ${PRODUCT} is installed in $2 too: removing it first."
    ClearErrors
    ExecWait '"$2\Uninstall.exe" /S' $3
    ${If} ${Errors}
        StrCpy $3 "its uninstaller $2\Uninstall.exe could not be run"
    ${ElseIf} $3 <> 0
    ${AndIf} $3 <> ${STATUS_RESTART}
        StrCpy $3 "its uninstaller ended with status $3"
    ${Else}
        ReadRegStr $4 HKLM "${UNINSTALL_KEY}" "InstallLocation"
        ${If} $4 != ""
            StrCpy $3 "its uninstaller left its entry under installed programs"
        ${ElseIf} $3 = ${STATUS_RESTART}
            ; Its entry, rules and shortcut are gone; the files it could not
            ; remove go at the restart.
            SetRebootFlag true
            !insertmacro LOG "Removed the copy in $2 but for files in use, which go at the next restart of Windows."
            Return
        ${ElseIf} ${FileExists} "$2\TARVOlister.exe"
            StrCpy $3 "its uninstaller left $2\TARVOlister.exe"
        ${Else}
            !insertmacro LOG "Removed the copy in $2."
            Return
        ${EndIf}
    ${EndIf}
    StrCpy $R8 $2
    !insertmacro LOG "Not done (status ${STATUS_NOT_DONE}): ${PRODUCT} is installed in $2, and $3; remove it first."
    MessageBox MB_OK|MB_ICONSTOP "$(TEXT_INSTALLED_ELSEWHERE)" /SD IDOK
    SetErrorLevel ${STATUS_NOT_DONE}
    Quit
FunctionEnd

; Puts the file NAME of the package into $INSTDIR. After a silent run found a
; file in use, each goes in under another name first and is then moved over
; the old one: at once where that is free, else at the next restart.
!macro INSTALL_FILE NAME
    ${If} $AtRestart = 1
        File "/oname=$INSTDIR\${NAME}.new" "${FILES}\${NAME}"
        Push "$INSTDIR\${NAME}"
        Call Free
        Pop $0
        ${If} $0 = 1
            Delete "$INSTDIR\${NAME}"
        ${EndIf}
        Rename /REBOOTOK "$INSTDIR\${NAME}.new" "$INSTDIR\${NAME}"
        ${If} $0 = 0
            !insertmacro LOG "$INSTDIR\${NAME} is in use: replaced at the next restart of Windows."
        ${EndIf}
    ${Else}
        File "${FILES}\${NAME}"
    ${EndIf}
!macroend

; Removes the file NAME of the package from $INSTDIR, at the next restart
; when it is in use.
!macro REMOVE_FILE NAME
    Push "$INSTDIR\${NAME}"
    Call un.Free
    Pop $0
    Delete /REBOOTOK "$INSTDIR\${NAME}"
    ${If} $0 = 0
        !insertmacro UNLOG "$INSTDIR\${NAME} is in use: removed at the next restart of Windows."
    ${EndIf}
!macroend

; Explorer hands the program to the shell of the desktop, which starts it
; with the user's own rights; started from here, the program and every
; browser it opened would run as administrator.
Function StartAsUser
    Exec '"$WINDIR\explorer.exe" "$INSTDIR\TARVOlister.exe"'
FunctionEnd

; Lets the units' replies reach EXE from any address on any network
; profile: without a rule Windows asks on the first search, a standard user
; cannot answer, and Cancel blocks every reply from then on. Any address, as
; a search accepts a reply from any: a unit that most needs finding has an
; address outside the PC's networks (a factory default, say), and Windows
; lets such a reply through only for a moment after the request. The rule of
; an earlier install goes first, so there is always one.
!macro ALLOW_REPLIES NAME EXE
    !insertmacro NETSH_DELETE_RULE "${NAME}" "$INSTDIR" "${EXE}"
    nsExec::ExecToStack '"$SYSDIR\netsh.exe" advfirewall firewall add rule name="${NAME}" dir=in action=allow protocol=UDP localport=${REPLY_PORT} remoteip=any program="$INSTDIR\${EXE}" enable=yes profile=any'
    Pop $0
    Pop $1
    ${If} $0 == 0
        !insertmacro LOG "Firewall: rule $\"${NAME}$\" added (inbound UDP ${REPLY_PORT} from any address to ${EXE})."
    ${Else}
        Push $1
        Call OneLine
        Pop $1
        !insertmacro LOG "Firewall: could not add the rule $\"${NAME}$\" (netsh: $0 $1). Searches may find no unit until it is added; see docs/windows.md, section Firewall."
    ${EndIf}
!macroend

; A log of the run's own in the folder DIR, from its first check; NAME is the
; setup's or the uninstaller's. Run as SYSTEM, that is Windows' own temporary
; folder, where any user may make files: one of the log's name, made before,
; is deleted, and the log is a new file or none, so that no line of another's
; ever reaches install.log.
!macro OPEN_LOG DIR NAME
    StrCpy $LogPath "${DIR}\TARVOlister-${NAME}.log"
    Delete $LogPath
    ; GENERIC_WRITE, no sharing, CREATE_NEW.
    System::Call 'kernel32::CreateFileW(w "$LogPath", i 0x40000000, i 0, p 0, i 1, i 0x80, p 0) p.r0'
    ${If} $0 P<> -1
        StrCpy $Log $0
    ${Else}
        StrCpy $Log ""
        StrCpy $LogPath ""
    ${EndIf}
!macroend

Function .onInit
    SetRegView 64
    SetShellVarContext all
    StrCpy $AtRestart 0
    !insertmacro OPEN_LOG $TEMP setup
    ${If} ${Silent}
        !insertmacro LOG "${PRODUCT} ${VERSION} setup, silent, into $INSTDIR."
    ${Else}
        !insertmacro LOG "${PRODUCT} ${VERSION} setup."
    ${EndIf}
    Call RefuseBesideMsi
    ; A silent run looks once the folder is known, and asks nobody.
    ${IfNot} ${Silent}
        Call CheckRunning
    ${EndIf}
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
    StrCpy $AtRestart 0
    ; Uninstall.exe points $TEMP, where NSIS writes its plug-ins, to a folder
    ; of its own, and names the administrator's temporary folder here.
    ReadEnvStr $0 TARVO_LOG_DIR
    ${If} $0 == ""
        StrCpy $0 $TEMP
    ${EndIf}
    !insertmacro OPEN_LOG $0 uninstall
    !insertmacro UNLOG "${PRODUCT} ${VERSION} uninstall from $INSTDIR."
    ; Asked before the first page; the section looks again.
    ${IfNot} ${Silent}
        Call un.CheckRunning
        Call un.CheckFiles
    ${EndIf}
FunctionEnd

Section "Install"
    Call CheckInstallFolder
    ; Again: it may have been started while the pages were shown.
    Call CheckRunning
    Call RemoveCopyElsewhere
    Call CheckFiles
    SetOutPath "$INSTDIR"
    !insertmacro INSTALL_FILE TARVOlister.exe
    !insertmacro INSTALL_FILE tarvo-find.exe
    !insertmacro INSTALL_FILE LICENSE.txt
    !insertmacro INSTALL_FILE Uninstall.exe
!ifdef CORE_OUT
    WriteUninstaller "$INSTDIR\${CORE_UNINSTALLER}"
!endif
    Delete "$INSTDIR\${CORE_UNINSTALLER}"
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

    !insertmacro ALLOW_REPLIES "${LISTER_RULE}" "TARVOlister.exe"
    !insertmacro ALLOW_REPLIES "${FIND_RULE}" "tarvo-find.exe"
    ${If} ${RebootFlag}
        !insertmacro LOG "Done (status ${STATUS_RESTART}): finished at the next restart of Windows."
        SetErrorLevel ${STATUS_RESTART}
    ${EndIf}
    ; The folder is the program's: the run's lines go into its install.log, a
    ; new file there, with the folder's rights.
    ${If} $Log != ""
        System::Call 'kernel32::CloseHandle(p $Log)'
        StrCpy $Log ""
        System::Call 'kernel32::CopyFileW(w "$LogPath", w "$INSTDIR\install.log", i 0) i.r0'
        ${If} $0 <> 0
            Delete $LogPath
        ${EndIf}
    ${EndIf}
SectionEnd

Section "Uninstall"
    Call un.CheckRunning
    Call un.CheckFiles
    ; From here on nothing stops it: what is in use goes at the next restart.
    !insertmacro REMOVE_RULE "${LISTER_RULE}" "TARVOlister.exe"
    !insertmacro REMOVE_RULE "${FIND_RULE}" "tarvo-find.exe"
    ; The entry and the shortcut are those of the copy the entry names: an
    ; uninstaller of a copy in another folder leaves them.
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 == $INSTDIR
        Delete "$SMPROGRAMS\${PRODUCT}.lnk"
        DeleteRegKey HKLM "${UNINSTALL_KEY}"
    ${Else}
        !insertmacro UNLOG "The entry under installed programs names $0, not $INSTDIR: it and the shortcut stay."
    ${EndIf}
    !insertmacro REMOVE_FILE TARVOlister.exe
    !insertmacro REMOVE_FILE tarvo-find.exe
    !insertmacro REMOVE_FILE LICENSE.txt
    !insertmacro REMOVE_FILE install.log
    ; Those a silent install left to replace the files in use at the restart.
    !insertmacro REMOVE_FILE TARVOlister.exe.new
    !insertmacro REMOVE_FILE tarvo-find.exe.new
    !insertmacro REMOVE_FILE LICENSE.txt.new
    !insertmacro REMOVE_FILE Uninstall.exe.new
    ; Uninstall.exe waits for this uninstaller and removes itself once it has
    ; ended with 0 (or 3010); an earlier version's uninstaller file goes too.
    Delete "$INSTDIR\Uninstall.exe"
    Delete "$INSTDIR\${CORE_UNINSTALLER}"
    ; Only an empty folder goes: anything the user put there stays. With a
    ; file left for the restart, the folder follows it then; otherwise
    ; Uninstall.exe removes it with its own file.
    ${If} ${RebootFlag}
        RMDir /REBOOTOK "$INSTDIR"
        !insertmacro UNLOG "Done (status ${STATUS_RESTART}): finished at the next restart of Windows."
        SetErrorLevel ${STATUS_RESTART}
    ${Else}
        RMDir "$INSTDIR"
    ${EndIf}
SectionEnd
