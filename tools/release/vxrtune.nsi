; The VXRTUNE setup program: installs for the current user, without
; administrator rights, into the user's programs folder; adds a Start-menu
; shortcut, on request one Start-menu shortcut per model, and an entry in the
; installed-programs list; its uninstaller removes all of that, the
; launcher's event log and report (%LOCALAPPDATA%\VXRTUNE) and, unless
; told otherwise, the tools the launcher extracted into Documents\VXR_APP and
; its fallback folder %LOCALAPPDATA%\VXR_APP. Both speak Simplified Chinese
; on a Chinese system and English on any other (NSIS picks the language of
; the user's interface; there is no choice dialog). Neither changes anything
; while the launcher or one of its tools runs from the folders they manage.
;
; Built by tools/release/make-installer.sh, which passes:
;   VERSION    artefact version, major.minor.patch   VERSION4  the same with a fourth number
;   PUBLISHER, COPYRIGHT  the maker and its notice, from the executable's version record
;   STAGE      folder with VXRTUNE.exe, README.txt, COPYRIGHT.txt, THIRD-PARTY-NOTICES.txt
;   ICON       the product's icon              OUTFILE   the setup program to write
;   WELCOME_PICTURE  the 164 x 314 bitmap of the welcome and finish pages
;   MODELS     the device models, separated by spaces (the build's vxrtune_facts.json)
;   SIGN       (optional) program that signs the file given as its one argument
;
; Setup options: /S silent, /MODELSHORTCUTS selects the per-model shortcuts.
; Uninstaller options: /S silent (removes both VXR_APP folders), /KEEPTOOLS keeps them.
; A silent run that finds one of those programs running ends with exit code 2.
;
; This file is UTF-8 (makensis -INPUTCHARSET UTF8).

Unicode true
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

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

!ifdef SIGN
  ; The installer and the uninstaller inside it are signed as makensis writes them.
  !finalize '"${SIGN}" "%1"' = 0
  !uninstfinalize '"${SIGN}" "%1"' = 0
!endif

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
; An earlier installation is upgraded where it is.
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINST_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

!include MUI2.nsh
!include FileFunc.nsh
!include WordFunc.nsh
!include Sections.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
; Drawn from the logo by the image generator, in place of NSIS's stock picture.
!define MUI_WELCOMEFINISHPAGE_BITMAP "${WELCOME_PICTURE}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_SMALLDESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\VXRTUNE.exe"
!insertmacro MUI_PAGE_WELCOME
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
; programs, one full path a line; $Model a model's name.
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

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "${COPYRIGHT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION4}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION4}"

Var Running     ; what RunningPrograms found
Var CheckTools  ; 1 when the tools' folders count as well as the launcher
Var Model

; -- running programs -----------------------------------------------------------

; Both halves need the same two functions; "un." names the uninstaller's,
; MESSAGE is the name of its question.
!macro RUNNING_FUNCTIONS un MESSAGE
; Sets $Running to the full path, one a line, of every running program that
; is $INSTDIR\VXRTUNE.exe or, with $CheckTools 1, lies in one of the tools'
; folders. The paths come from the processes themselves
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
        StrCmp $CheckTools 1 0 next
        ${GetParent} $2 $3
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

    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\VXRTUNE.exe" "" "$INSTDIR\VXRTUNE.exe" 0
    ; An upgrade without the per-model shortcuts takes away those of before.
    Call RemoveModelShortcuts

    WriteRegStr HKCU "${UNINST_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKCU "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINST_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\VXRTUNE.exe,0"
    WriteRegStr HKCU "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINST_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINST_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINST_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKCU "${UNINST_KEY}" "EstimatedSize" $0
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
    SetShellVarContext current
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/MODELSHORTCUTS" $R1
    IfErrors no_model_shortcuts
    !insertmacro SelectSection ${SecModels}
    no_model_shortcuts:
    ; An upgrade replaces VXRTUNE.exe where the earlier one was installed; a
    ; running launcher would also rewrite the tools while it is replaced.
    StrCpy $CheckTools 1
    Call WaitUntilClosed
FunctionEnd

; -- uninstallation --------------------------------------------------------------

Function un.onInit
    SetShellVarContext current
    ; With /KEEPTOOLS the tools stay: a running one is in nobody's way.
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/KEEPTOOLS" $R1
    StrCpy $CheckTools 0
    IfErrors 0 +2
    StrCpy $CheckTools 1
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
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    Call un.RemoveModelShortcuts
    DeleteRegKey HKCU "${UNINST_KEY}"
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
