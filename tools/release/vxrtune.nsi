; The VXRTUNE setup program: installs for the current user, without
; administrator rights, into the user's programs folder; adds a Start-menu
; shortcut, on request one Start-menu shortcut per model, and an entry in the
; installed-programs list; its uninstaller removes all of that, the
; launcher's event log and report (%LOCALAPPDATA%\VXRTUNE) and, unless
; told otherwise, the tools the launcher extracted into Documents\VXR_APP and
; its fallback folder %LOCALAPPDATA%\VXR_APP.
; For all users (/AllUsers, or the wizard's choice when it runs with
; administrator rights) it installs into Program Files with the device tools
; read-only in tools\, the shortcuts in the all-users Start menu and the entry
; under HKLM; that uninstaller removes exactly those and leaves each user's
; files alone. Each installation's uninstaller knows its scope from where it
; stands: the all-users one is in the folder its HKLM entry names.
; Both speak Simplified Chinese on a Chinese system and English on any other
; (NSIS picks the language of the user's interface; there is no choice
; dialog). Neither changes anything while the launcher or one of its tools
; runs from the folders they manage.
;
; Built by tools/release/make-installer.sh, which passes:
;   VERSION    artefact version, major.minor.patch   VERSION4  the same with a fourth number
;   PUBLISHER, COPYRIGHT  the maker and its notice, from the executable's version record
;   STAGE      folder with VXRTUNE.exe, README.txt, COPYRIGHT.txt, THIRD-PARTY-NOTICES.txt
;   ICON       the product's icon              OUTFILE   the setup program to write
;   WELCOME_PICTURE  the 164 x 314 bitmap of the welcome and finish pages
;   MODELS     the device models, separated by spaces (the build's vxrtune_facts.json)
;   TOOLS_FILES  an include file of File commands, one a model's tool
;              (<model>.exe), which make-installer.sh writes
;   ACCOUNT_TYPE (checks only) the account type to assume instead of asking
;              Windows: wine's user is always an administrator
;   SETTLE     tools/release/pe_settle.py (run with /usr/bin/python3)
;   SIGN       (optional) program that signs the file given as its first argument;
;              the second is the file's name in the release (its signature's name)
;
; Setup options: /S silent, /MODELSHORTCUTS selects the per-model shortcuts,
; /AllUsers installs for all users, /CurrentUser (the default) for the current one.
; Uninstaller options: /S silent (removes both VXR_APP folders), /KEEPTOOLS keeps them.
; Exit codes (docs/windows.md): 0 done, 1 cancelled by the user, EXIT_RUNNING,
; EXIT_ELEVATION, EXIT_ALL_USERS below.
;
; This file is UTF-8 (makensis -INPUTCHARSET UTF8).

Unicode true
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma
; A window that reaches from the tools in tools\ back to the same bytes in
; VXRTUNE.exe's bundle, so they cost the setup next to nothing: 8 MB packs
; them twice (80 MB against 46), and unpacking needs 128 MB of memory.
SetCompressorDictSize 128

!define PRODUCT "VXRTUNE"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
; Where the launcher copies each model's tool, and where it turns when
; Documents refuses (Qt's GenericDataLocation on Windows).
!define TOOLS_DOCUMENTS "$DOCUMENTS\VXR_APP"
!define TOOLS_FALLBACK "$LOCALAPPDATA\VXR_APP"
; The launcher's event log and diagnostic report (and its one-window lock).
!define LOG_FOLDER "$LOCALAPPDATA\${PRODUCT}"
; The per-model shortcuts: "VXRTUNE <model>.lnk" in the product's own folder.
!define MODEL_MENU "$SMPROGRAMS\${PRODUCT}"
; Exit code of a silent run that found the launcher or a tool running.
!define EXIT_RUNNING 2
; Exit code of an installation or removal for all users without administrator
; rights: Windows' ERROR_ELEVATION_REQUIRED.
!define EXIT_ELEVATION 740
; Exit code of a setup for the current user that found VXRTUNE installed for
; all users and none for this user: Windows Installer's ERROR_PRODUCT_VERSION
; ("another version of this product is already installed").
!define EXIT_ALL_USERS 1638

; Each program makensis writes is padded to 8 bytes and given its PE checksum
; (SETTLE), as signing does: a signature removed again then leaves exactly the
; unsigned program. Signed, the installer and the uninstaller inside it are
; signed as makensis writes them.
!ifdef SIGN
  !finalize '/usr/bin/python3 "${SETTLE}" "%1" && "${SIGN}" "%1"' = 0
  !uninstfinalize '/usr/bin/python3 "${SETTLE}" "%1" && "${SIGN}" "%1" uninstall.exe' = 0
!else
  !finalize '/usr/bin/python3 "${SETTLE}" "%1"' = 0
  !uninstfinalize '/usr/bin/python3 "${SETTLE}" "%1"' = 0
!endif

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
; No InstallDir: the folder follows the scope (UseScope), so an empty
; $INSTDIR in .onInit means that no /D= named one.
BrandingText "${PRODUCT} ${VERSION}"

!include MUI2.nsh
!include FileFunc.nsh
!include WordFunc.nsh
!include Sections.nsh
!include LogicLib.nsh
!include nsDialogs.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
; Drawn from the logo by the image generator, in place of NSIS's stock picture.
!define MUI_WELCOMEFINISHPAGE_BITMAP "${WELCOME_PICTURE}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_SMALLDESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\VXRTUNE.exe"
!insertmacro MUI_PAGE_WELCOME
Page custom ScopePage ScopePageLeave
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; English first: it is the language of every system that is not Chinese.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"

; Every text of our own, in both languages. $Running is the list of running
; programs, one full path a line; $Model a model's name; $AllUsersDir the
; folder of the installation for all users.
LangString SecMainName ${LANG_ENGLISH} "VXRTUNE (required)"
LangString SecMainName ${LANG_SIMPCHINESE} "VXRTUNE（必需）"
LangString SecMainDesc ${LANG_ENGLISH} "The VXRTUNE launcher with its read-me and notices, a Start-menu shortcut and the entry in the list of installed programs."
LangString SecMainDesc ${LANG_SIMPCHINESE} "VXRTUNE 启动器及其说明和声明文件、一个开始菜单快捷方式，以及已安装程序列表中的条目。"
LangString SecModelsName ${LANG_ENGLISH} "Start-menu shortcut for each model"
LangString SecModelsName ${LANG_SIMPCHINESE} "每个机型的开始菜单快捷方式"
LangString SecModelsDesc ${LANG_ENGLISH} "One shortcut per model in the Start menu's VXRTUNE folder: it brings that model's tool up to date and starts it without the launcher's window."
LangString SecModelsDesc ${LANG_SIMPCHINESE} "在开始菜单的 VXRTUNE 文件夹中为每个机型建立一个快捷方式：它会更新该机型的工具并直接启动，不显示启动器窗口。"
LangString ModelShortcutTip ${LANG_ENGLISH} "Updates the $Model tool and starts it"
LangString ModelShortcutTip ${LANG_SIMPCHINESE} "更新并启动 $Model 工具"
LangString RunningSetup ${LANG_ENGLISH} "Setup cannot go on while these programs are running:$\r$\n$\r$\n$Running$\r$\nClose them, then choose Retry. Cancel ends the setup without changing anything."
LangString RunningSetup ${LANG_SIMPCHINESE} "以下程序正在运行，安装无法继续：$\r$\n$\r$\n$Running$\r$\n请关闭它们，然后点击“重试”。点击“取消”将结束安装，不做任何更改。"
LangString RunningUninstall ${LANG_ENGLISH} "VXRTUNE cannot be uninstalled while these programs are running:$\r$\n$\r$\n$Running$\r$\nClose them, then choose Retry. Cancel ends the uninstaller without changing anything."
LangString RunningUninstall ${LANG_SIMPCHINESE} "以下程序正在运行，无法卸载 VXRTUNE：$\r$\n$\r$\n$Running$\r$\n请关闭它们，然后点击“重试”。点击“取消”将退出卸载程序，不做任何更改。"
LangString RemoveTools ${LANG_ENGLISH} "Also remove the device tools that VXRTUNE copied to ${TOOLS_DOCUMENTS} and ${TOOLS_FALLBACK}?"
LangString RemoveTools ${LANG_SIMPCHINESE} "是否同时删除 VXRTUNE 复制到 ${TOOLS_DOCUMENTS} 和 ${TOOLS_FALLBACK} 的机型工具？"
LangString ScopeTitle ${LANG_ENGLISH} "Choose Users"
LangString ScopeTitle ${LANG_SIMPCHINESE} "选择用户"
LangString ScopeSubtitle ${LANG_ENGLISH} "Install VXRTUNE for all users of this computer or for you alone."
LangString ScopeSubtitle ${LANG_SIMPCHINESE} "为这台计算机的所有用户安装 VXRTUNE，或只为您安装。"
LangString ScopeAllUsers ${LANG_ENGLISH} "For all users of this computer: into Program Files, with the device tools in its tools folder"
LangString ScopeAllUsers ${LANG_SIMPCHINESE} "为这台计算机的所有用户安装：安装到 Program Files，机型工具放在其 tools 文件夹中"
LangString ScopeCurrentUser ${LANG_ENGLISH} "For me alone: into my own programs folder, without administrator rights"
LangString ScopeCurrentUser ${LANG_SIMPCHINESE} "只为我安装：安装到我自己的程序文件夹，无需管理员权限"
LangString NeedAdminSetup ${LANG_ENGLISH} "Installing VXRTUNE for all users needs administrator rights.$\r$\n$\r$\nRun the setup as administrator (right-click it, then Run as administrator), or without /AllUsers to install VXRTUNE for yourself alone."
LangString NeedAdminSetup ${LANG_SIMPCHINESE} "为所有用户安装 VXRTUNE 需要管理员权限。$\r$\n$\r$\n请以管理员身份运行安装程序（右键单击它，然后选择“以管理员身份运行”），或者不带 /AllUsers 运行，只为您自己安装 VXRTUNE。"
LangString NeedAdminUninstall ${LANG_ENGLISH} "VXRTUNE is installed for all users of this computer: removing it needs administrator rights.$\r$\n$\r$\nRun the uninstaller as administrator (right-click it, then Run as administrator)."
LangString NeedAdminUninstall ${LANG_SIMPCHINESE} "VXRTUNE 是为这台计算机的所有用户安装的，卸载它需要管理员权限。$\r$\n$\r$\n请以管理员身份运行卸载程序（右键单击它，然后选择“以管理员身份运行”）。"
LangString AllUsersInstalled ${LANG_ENGLISH} "VXRTUNE is already installed for all users of this computer, in $AllUsersDir.$\r$\n$\r$\nSetup does not install it for you alone as well: the Start menu would show VXRTUNE twice. To upgrade it, run the setup as administrator and install for all users (/AllUsers)."
LangString AllUsersInstalled ${LANG_SIMPCHINESE} "VXRTUNE 已为这台计算机的所有用户安装在 $AllUsersDir。$\r$\n$\r$\n安装程序不会再只为您安装一份：否则开始菜单中会出现两个 VXRTUNE。如需升级，请以管理员身份运行安装程序，并为所有用户安装（/AllUsers）。"

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "${COPYRIGHT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION4}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION4}"

Var Running     ; what RunningPrograms found
Var CheckTools  ; 1 when the user's tools' folders count as well as the launcher
Var Model
Var Scope       ; "all" (all users) or "current" (the current user)
Var Admin       ; 1 when this process has administrator rights
Var ScopeAsked  ; 1 when the wizard asks for the scope
Var DirGiven    ; 1 when /D= named the installation folder
Var AllUsersDir ; the installation for all users (its HKLM entry), "" without one
Var ScopeAllButton

; -- running programs -----------------------------------------------------------

; Both halves need the same two functions; "un." names the uninstaller's,
; MESSAGE is the name of its question.
!macro RUNNING_FUNCTIONS un MESSAGE
; Sets $Running to the full path, one a line, of every running program that
; is $INSTDIR\VXRTUNE.exe or a tool in $INSTDIR\tools or, with $CheckTools 1,
; lies in one of the user's tools' folders. The paths come from the processes themselves
; (QueryFullProcessImageNameW), so a program of the same name elsewhere does
; not count; a process that cannot be asked (another user's) is not ours.
Function ${un}RunningPrograms
    Push $0
    Push $1
    Push $2
    Push $3
    Push $4
    StrCpy $Running ""
    System::Call 'kernel32::CreateToolhelp32Snapshot(i 2, i 0) p .r0'  ; TH32CS_SNAPPROCESS
    IntPtrCmp $0 -1 end
    ; PROCESSENTRY32W; &l4 is dwSize, filled with the structure's size.
    System::Call '*(&l4, i, i, p, i, i, i, i, i, &w260) p .r1'
    System::Call 'kernel32::Process32FirstW(p r0, p r1) i .r2'
    loop:
        IntCmp $2 0 done
        System::Call '*$1(i, i, i .r3)'
        ; PROCESS_QUERY_LIMITED_INFORMATION
        System::Call 'kernel32::OpenProcess(i 0x1000, i 0, i r3) p .r4'
        IntPtrCmp $4 0 next
        System::Call 'kernel32::QueryFullProcessImageNameW(p r4, i 0, w .r2, *i ${NSIS_MAX_STRLEN}) i .r3'
        System::Call 'kernel32::CloseHandle(p r4)'
        IntCmp $3 0 next
        StrCmp $2 "$INSTDIR\VXRTUNE.exe" found
        ${GetParent} $2 $3
        StrCmp $3 "$INSTDIR\tools" found
        StrCmp $CheckTools 1 0 next
        StrCmp $3 "${TOOLS_DOCUMENTS}" found
        StrCmp $3 "${TOOLS_FALLBACK}" found next
    found:
        StrCpy $Running "$Running$2$\r$\n"
    next:
        System::Call 'kernel32::Process32NextW(p r0, p r1) i .r2'
        Goto loop
    done:
    System::Free $1
    System::Call 'kernel32::CloseHandle(p r0)'
    end:
    Pop $4
    Pop $3
    Pop $2
    Pop $1
    Pop $0
FunctionEnd

; Returns once none of those programs runs; until then asks the user to close
; them (Retry / Cancel). Cancel, or a silent run, ends the program with
; EXIT_RUNNING before it has changed anything.
Function ${un}WaitUntilClosed
    retry:
        Call ${un}RunningPrograms
        StrCmp $Running "" closed
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(${MESSAGE})" /SD IDCANCEL IDRETRY retry
        SetErrorLevel ${EXIT_RUNNING}
        Quit
    closed:
FunctionEnd
!macroend
!insertmacro RUNNING_FUNCTIONS "" RunningSetup
!insertmacro RUNNING_FUNCTIONS "un." RunningUninstall

; -- scope ------------------------------------------------------------------------

!macro ACCOUNT_FUNCTION un
; Sets $Admin to 1 when this process has administrator rights: with UAC, when
; it runs elevated (RequestExecutionLevel user never asks for it).
Function ${un}CheckAccount
    !ifdef ACCOUNT_TYPE
        Push "${ACCOUNT_TYPE}"
    !else
        UserInfo::GetAccountType
    !endif
    Pop $0
    StrCpy $Admin 0
    ${If} $0 == "Admin"
        StrCpy $Admin 1
    ${EndIf}
FunctionEnd
!macroend
!insertmacro ACCOUNT_FUNCTION ""
!insertmacro ACCOUNT_FUNCTION "un."

; The shell folders, the registry root (SHCTX), the folder (unless /D= named
; one: an earlier installation of the scope is upgraded where it is) and the
; running programs that count, for $Scope.
Function UseScope
    ${If} $Scope == "all"
        SetShellVarContext all
        StrCpy $CheckTools 0  ; each user's copies are not this installation's
        ${If} $DirGiven != 1
            StrCpy $INSTDIR "$AllUsersDir"
            StrCmp $INSTDIR "" 0 +2
            StrCpy $INSTDIR "$PROGRAMFILES\${PRODUCT}"
        ${EndIf}
    ${Else}
        SetShellVarContext current
        StrCpy $CheckTools 1
        ${If} $DirGiven != 1
            ReadRegStr $INSTDIR HKCU "${UNINST_KEY}" "InstallLocation"
            StrCmp $INSTDIR "" 0 +2
            StrCpy $INSTDIR "$LOCALAPPDATA\Programs\${PRODUCT}"
        ${EndIf}
    ${EndIf}
FunctionEnd

; Sets $0 to 1 when installing for the current user would add a second
; VXRTUNE to the Start menu: one is installed for all users and none for
; this user (whose own installation is upgraded as ever).
Function SecondEntry
    StrCpy $0 0
    ${If} $Scope == "current"
    ${AndIf} $AllUsersDir != ""
        ReadRegStr $1 HKCU "${UNINST_KEY}" "InstallLocation"
        StrCmp $1 "" 0 +2
        StrCpy $0 1
    ${EndIf}
FunctionEnd

; Asks an administrator for the scope, unless a switch gave it.
Function ScopePage
    StrCmp $ScopeAsked 1 +2
    Abort
    !insertmacro MUI_HEADER_TEXT "$(ScopeTitle)" "$(ScopeSubtitle)"
    nsDialogs::Create 1018
    Pop $0
    ${NSD_CreateFirstRadioButton} 0 10u 100% 24u "$(ScopeAllUsers)"
    Pop $ScopeAllButton
    ${NSD_CreateAdditionalRadioButton} 0 40u 100% 24u "$(ScopeCurrentUser)"
    Pop $1
    ${If} $Scope == "all"
        ${NSD_Check} $ScopeAllButton
    ${Else}
        ${NSD_Check} $1
    ${EndIf}
    nsDialogs::Show
FunctionEnd

Function ScopePageLeave
    ${NSD_GetState} $ScopeAllButton $0
    ${If} $0 == ${BST_CHECKED}
        StrCpy $Scope "all"
    ${Else}
        StrCpy $Scope "current"
    ${EndIf}
    Call UseScope
    Call SecondEntry
    ${If} $0 == 1
        MessageBox MB_OK|MB_ICONINFORMATION "$(AllUsersInstalled)"
        Abort  ; stays on the page
    ${EndIf}
FunctionEnd

; -- installation -------------------------------------------------------------------

Section "$(SecMainName)" SecMain
    SectionIn RO
    ; Asked again here: the folder may have changed since the first page, or
    ; the launcher been started meanwhile. Nothing has been written yet.
    Call WaitUntilClosed

    SetOutPath "$INSTDIR"
    File "${STAGE}/VXRTUNE.exe"
    File "${STAGE}/README.txt"
    File "${STAGE}/COPYRIGHT.txt"
    File "${STAGE}/THIRD-PARTY-NOTICES.txt"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    ${If} $Scope == "all"
        Call InstallTools
    ${EndIf}

    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\VXRTUNE.exe" "" "$INSTDIR\VXRTUNE.exe" 0
    ; An upgrade without the per-model shortcuts takes away those of before.
    Call RemoveModelShortcuts

    WriteRegStr SHCTX "${UNINST_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr SHCTX "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr SHCTX "${UNINST_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr SHCTX "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\VXRTUNE.exe,0"
    WriteRegStr SHCTX "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr SHCTX "${UNINST_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr SHCTX "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD SHCTX "${UNINST_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINST_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD SHCTX "${UNINST_KEY}" "EstimatedSize" $0
SectionEnd

; Off unless chosen on the components page or with /MODELSHORTCUTS.
Section /o "$(SecModelsName)" SecModels
    CreateDirectory "${MODEL_MENU}"
    StrCpy $R0 1
    loop:
        ClearErrors
        ${WordFind} "${MODELS}" " " "E+$R0" $Model
        IfErrors done
        CreateShortcut "${MODEL_MENU}\${PRODUCT} $Model.lnk" "$INSTDIR\VXRTUNE.exe" \
            "--model $Model" "$INSTDIR\VXRTUNE.exe" 0 SW_SHOWNORMAL "" "$(ModelShortcutTip)"
        IntOp $R0 $R0 + 1
        Goto loop
    done:
SectionEnd

; Each model's tool in $INSTDIR\tools: ATTRIBUTES set, then, with DELETE 1,
; the file deleted. $R0 and $Model are used.
!macro FOR_EACH_TOOL ATTRIBUTES DELETE
    StrCpy $R0 1
    ${Do}
        ClearErrors
        ${WordFind} "${MODELS}" " " "E+$R0" $Model
        ${If} ${Errors}
            ${ExitDo}
        ${EndIf}
        SetFileAttributes "$INSTDIR\tools\$Model.exe" ${ATTRIBUTES}
        !if ${DELETE} == 1
            Delete "$INSTDIR\tools\$Model.exe"
        !endif
        IntOp $R0 $R0 + 1
    ${Loop}
!macroend

; The tools beside the launcher, for all users: the launcher starts them from
; there when a user's own folders refuse to run its copy. Read-only, as the
; launcher's copies are; an upgrade clears the attribute before it writes.
Function InstallTools
    Push $R0
    !insertmacro FOR_EACH_TOOL NORMAL 0
    SetOutPath "$INSTDIR\tools"
    !include "${TOOLS_FILES}"
    !insertmacro FOR_EACH_TOOL READONLY 0
    SetOutPath "$INSTDIR"
    Pop $R0
FunctionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
    !insertmacro MUI_DESCRIPTION_TEXT ${SecMain} "$(SecMainDesc)"
    !insertmacro MUI_DESCRIPTION_TEXT ${SecModels} "$(SecModelsDesc)"
!insertmacro MUI_FUNCTION_DESCRIPTION_END

!macro MODEL_SHORTCUT_REMOVAL un
Function ${un}RemoveModelShortcuts
    Push $R0
    StrCpy $R0 1
    loop:
        ClearErrors
        ${WordFind} "${MODELS}" " " "E+$R0" $Model
        IfErrors done
        Delete "${MODEL_MENU}\${PRODUCT} $Model.lnk"
        IntOp $R0 $R0 + 1
        Goto loop
    done:
    ; Only when empty: the user may keep other shortcuts there.
    RMDir "${MODEL_MENU}"
    Pop $R0
FunctionEnd
!macroend
!insertmacro MODEL_SHORTCUT_REMOVAL ""
!insertmacro MODEL_SHORTCUT_REMOVAL "un."

Function .onInit
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/MODELSHORTCUTS" $R1
    IfErrors no_model_shortcuts
    !insertmacro SelectSection ${SecModels}
    no_model_shortcuts:
    StrCpy $DirGiven 0
    StrCmp $INSTDIR "" +2
    StrCpy $DirGiven 1
    Call CheckAccount
    ReadRegStr $AllUsersDir HKLM "${UNINST_KEY}" "InstallLocation"

    ; The scope: a switch's, else the wizard asks an administrator (all users
    ; preselected where that installation is and this user has none of his
    ; own), else the current user.
    StrCpy $ScopeAsked 0
    StrCpy $Scope "current"
    ClearErrors
    ${GetOptions} $R0 "/AllUsers" $R1
    ${IfNot} ${Errors}
        StrCpy $Scope "all"
    ${Else}
        ClearErrors
        ${GetOptions} $R0 "/CurrentUser" $R1
        ${If} ${Errors}
        ${AndIfNot} ${Silent}
        ${AndIf} $Admin == 1
            StrCpy $ScopeAsked 1
            Call SecondEntry
            StrCmp $0 1 0 +2
            StrCpy $Scope "all"
        ${EndIf}
    ${EndIf}
    ${If} $Scope == "all"
    ${AndIf} $Admin != 1
        MessageBox MB_OK|MB_ICONSTOP "$(NeedAdminSetup)" /SD IDOK
        SetErrorLevel ${EXIT_ELEVATION}
        Quit
    ${EndIf}
    Call UseScope
    Call SecondEntry
    ${If} $0 == 1
        MessageBox MB_OK|MB_ICONINFORMATION "$(AllUsersInstalled)" /SD IDOK
        SetErrorLevel ${EXIT_ALL_USERS}
        Quit
    ${EndIf}
    ; An upgrade replaces VXRTUNE.exe where the earlier one was installed; a
    ; running launcher would also rewrite the tools while it is replaced
    ; (the wizard's scope page may still change the folder: the section asks again).
    Call WaitUntilClosed
FunctionEnd

; -- uninstallation --------------------------------------------------------------

Function un.onInit
    ; The installation for all users is the one in the folder its HKLM entry
    ; names; every other is a user's own.
    StrCpy $Scope "current"
    ReadRegStr $0 HKLM "${UNINST_KEY}" "InstallLocation"
    ${If} $0 != ""
    ${AndIf} $0 == $INSTDIR
        StrCpy $Scope "all"
    ${EndIf}
    ${If} $Scope == "all"
        SetShellVarContext all
        Call un.CheckAccount
        ${If} $Admin != 1
            MessageBox MB_OK|MB_ICONSTOP "$(NeedAdminUninstall)" /SD IDOK
            SetErrorLevel ${EXIT_ELEVATION}
            Quit
        ${EndIf}
        ; Each user's copies and log are not this installation's.
        StrCpy $CheckTools 0
    ${Else}
        SetShellVarContext current
        ; With /KEEPTOOLS the tools stay: a running one is in nobody's way.
        ${GetParameters} $R0
        ClearErrors
        ${GetOptions} $R0 "/KEEPTOOLS" $R1
        StrCpy $CheckTools 0
        IfErrors 0 +2
        StrCpy $CheckTools 1
    ${EndIf}
    Call un.WaitUntilClosed
FunctionEnd

; Removes one tools' folder (on the stack). The launcher writes its copies
; read-only; the attribute goes first.
Function un.RemoveToolFolder
    Exch $R0
    Push $0
    Push $1
    FindFirst $0 $1 "$R0\*"
    loop:
        StrCmp $1 "" done
        SetFileAttributes "$R0\$1" NORMAL
        FindNext $0 $1
        Goto loop
    done:
    FindClose $0
    RMDir /r "$R0"
    Pop $1
    Pop $0
    Pop $R0
FunctionEnd

Section "Uninstall"
    ; Asked again: a program may have been started since the first page.
    Call un.WaitUntilClosed

    Delete "$INSTDIR\VXRTUNE.exe"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\COPYRIGHT.txt"
    Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
    Delete "$INSTDIR\uninstall.exe"
    ${If} $Scope == "all"
        Push $R0
        !insertmacro FOR_EACH_TOOL NORMAL 1
        Pop $R0
        RMDir "$INSTDIR\tools"
    ${EndIf}
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    Call un.RemoveModelShortcuts
    DeleteRegKey SHCTX "${UNINST_KEY}"
    ; The rest is each user's own: an installation for all users leaves it.
    StrCmp $Scope "all" keep_tools
    ; The event log and the report are the launcher's, not tools: they go
    ; with /KEEPTOOLS too. No launcher runs now, so its lock is a leftover.
    Delete "${LOG_FOLDER}\events.log"
    Delete "${LOG_FOLDER}\events.log.*"
    Delete "${LOG_FOLDER}\report.txt"
    Delete "${LOG_FOLDER}\report.txt.*"
    Delete "${LOG_FOLDER}\launcher.lock"
    Delete "${LOG_FOLDER}\show.request"
    RMDir "${LOG_FOLDER}"

    StrCmp $CheckTools 0 keep_tools  ; /KEEPTOOLS
    IfFileExists "${TOOLS_DOCUMENTS}\*.*" ask
    IfFileExists "${TOOLS_FALLBACK}\*.*" ask keep_tools
    ask:
    MessageBox MB_YESNO|MB_ICONQUESTION "$(RemoveTools)" /SD IDYES IDNO keep_tools
    Push "${TOOLS_DOCUMENTS}"
    Call un.RemoveToolFolder
    Push "${TOOLS_FALLBACK}"
    Call un.RemoveToolFolder
    keep_tools:
SectionEnd
