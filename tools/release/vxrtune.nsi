; The VXRTUNE setup program: installs for the current user, without
; administrator rights, into the user's programs folder; adds a Start-menu
; shortcut and an entry in the installed-programs list; its uninstaller
; removes all of that and, unless told otherwise, the tools the launcher
; extracted into Documents\VXR_APP.
;
; Built by tools/release/make-installer.sh, which passes:
;   VERSION    artefact version, e.g. 1.1.4        VERSION4  e.g. 1.1.4.0
;   PUBLISHER, COPYRIGHT  the maker and its notice, from the executable's version record
;   STAGE      folder with VXRTUNE.exe, README.txt, COPYRIGHT.txt, THIRD-PARTY-NOTICES.txt
;   ICON       the product's icon              OUTFILE   the setup program to write
;   SIGN       (optional) program that signs the file given as its one argument
;
; Uninstaller options: /S silent (removes Documents\VXR_APP), /KEEPTOOLS keeps it.

Unicode true
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define PRODUCT "VXRTUNE"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"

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

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\VXRTUNE.exe"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"

LangString RemoveTools ${LANG_ENGLISH} "Also remove the device tools that VXRTUNE copied to $DOCUMENTS\VXR_APP?"
LangString RemoveTools ${LANG_SIMPCHINESE} "是否同时删除 VXRTUNE 复制到 $DOCUMENTS\VXR_APP 的机型工具？"

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "${COPYRIGHT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION4}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION4}"

Function .onInit
    SetShellVarContext current
FunctionEnd

Function un.onInit
    SetShellVarContext current
FunctionEnd

Section "VXRTUNE"
    SetOutPath "$INSTDIR"
    File "${STAGE}/VXRTUNE.exe"
    File "${STAGE}/README.txt"
    File "${STAGE}/COPYRIGHT.txt"
    File "${STAGE}/THIRD-PARTY-NOTICES.txt"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\VXRTUNE.exe" "" "$INSTDIR\VXRTUNE.exe" 0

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

; The launcher writes its copies read-only; the attribute goes first.
Function un.RemoveTools
    FindFirst $0 $1 "$DOCUMENTS\VXR_APP\*"
    loop:
        StrCmp $1 "" done
        SetFileAttributes "$DOCUMENTS\VXR_APP\$1" NORMAL
        FindNext $0 $1
        Goto loop
    done:
    FindClose $0
    RMDir /r "$DOCUMENTS\VXR_APP"
FunctionEnd

Section "Uninstall"
    Delete "$INSTDIR\VXRTUNE.exe"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\COPYRIGHT.txt"
    Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    DeleteRegKey HKCU "${UNINST_KEY}"

    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/KEEPTOOLS" $R1
    IfErrors 0 keep_tools
    IfFileExists "$DOCUMENTS\VXR_APP\*.*" 0 keep_tools
    MessageBox MB_YESNO|MB_ICONQUESTION "$(RemoveTools)" /SD IDYES IDNO keep_tools
    Call un.RemoveTools
    keep_tools:
SectionEnd
