; The Windows installer of Velmaro Survey Report, made by make_installer.py
; (scripts/package-windows-installer) with NSIS from the portable program
; folder that make_package.py lays out. Not meant to be compiled by hand: the
; script passes
;   VERSION      the four-part version           SOURCE_DIR  the program folder
;   OUT_FILE     the installer to write          ICON        velmaro.ico
;   FILES_NSH    the generated list of the files (macros below)
;   HAS_WINDOW   1 when the folder holds the window program
;
; For one user, without administrator rights: the programs go to
; %LOCALAPPDATA%\Programs\Velmaro Survey Report, the uninstall entry to
; HKCU\...\Uninstall\VelmaroSurveyReport, the shortcut to the user's Start menu.
; The folder is the user's own, so the program keeps its settings file
; (Velmaro_Survey_Report.ini) beside itself there, as the portable copy does.
;
; What belongs to the user is kept:
; - The installer never writes an ini file; an upgrade leaves the settings as
;   they are.
; - The data files the user may edit (Templates\*, PointTypes.txt) are only
;   written where missing or as this installer left them: every file it writes
;   carries the time of the release, which it remembers in the uninstall entry
;   (DataTimeHigh/Low); a file with another time has been changed by the user
;   and stays, the new shipped version goes beside it as <name>.eredeti.
; - The uninstaller removes the programs, the licences, the read-me, the
;   shortcut, the entry, and the data files the user did not change; the
;   settings, changed and own templates stay, unless the uninstaller's
;   "Beállítások és saját sablonok" component is ticked or /PURGE is given.
; /S installs and uninstalls silently; /D=FOLDER (last) picks another folder.

Unicode true
Target amd64-unicode
SetCompressor /SOLID /FINAL lzma
RequestExecutionLevel user
ManifestDPIAware true
SetDateSave on
SetOverwrite on

!define PRODUCT "Velmaro Survey Report"
!define PROGRAM "velmaro-survey-report.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\VelmaroSurveyReport"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
!define UNINSTALLER "uninstall.exe"

Name "${PRODUCT}"
OutFile "${OUT_FILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!if ${HAS_WINDOW} == 1
  !define MUI_FINISHPAGE_RUN "$INSTDIR\${PROGRAM}"
!endif
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\OLVASSEL.txt"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "Hungarian"

VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=${LANG_HUNGARIAN} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_HUNGARIAN} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_HUNGARIAN} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_HUNGARIAN} "FileDescription" "${PRODUCT} telepítő"
VIAddVersionKey /LANG=${LANG_HUNGARIAN} "CompanyName" "Velmaro"
VIAddVersionKey /LANG=${LANG_HUNGARIAN} "LegalCopyright" "© 2026 Velmaro"

; The time the previous installation gave its data files; empty for none.
Var DataHigh
Var DataLow

!macro VelmaroReadDataTime
  ClearErrors
  ReadRegDWORD $DataHigh HKCU "${UNINSTALL_KEY}" "DataTimeHigh"
  ReadRegDWORD $DataLow HKCU "${UNINSTALL_KEY}" "DataTimeLow"
  ${If} ${Errors}
    StrCpy $DataHigh ""
    StrCpy $DataLow ""
  ${EndIf}
!macroend

; $R9 = 1 when the file at ${PATH} is as an installation left it.
!macro VelmaroAsShipped PATH
  StrCpy $R9 0
  ${If} $DataHigh != ""
    ClearErrors
    GetFileTime "${PATH}" $R7 $R8
    ${IfNot} ${Errors}
    ${AndIf} $R7 = $DataHigh
    ${AndIf} $R8 = $DataLow
      StrCpy $R9 1
    ${EndIf}
  ${EndIf}
!macroend

; A data file the user may edit: SUBDIR ("" or "Templates"), its name, the file
; to ship.
!macro VelmaroInstallData SUBDIR NAME SOURCE
  !if "${SUBDIR}" == ""
    !define /redef _VELMARO_DIR "$INSTDIR"
  !else
    !define /redef _VELMARO_DIR "$INSTDIR\${SUBDIR}"
  !endif
  SetOutPath "${_VELMARO_DIR}"
  ${If} ${FileExists} "${_VELMARO_DIR}\${NAME}"
    !insertmacro VelmaroAsShipped "${_VELMARO_DIR}\${NAME}"
  ${Else}
    StrCpy $R9 1
  ${EndIf}
  ${If} $R9 == 1
    File "${SOURCE}"
    Delete "${_VELMARO_DIR}\${NAME}.eredeti"
  ${Else}
    DetailPrint "Megtartva a módosított fájl: ${_VELMARO_DIR}\${NAME}"
    File "/oname=${_VELMARO_DIR}\${NAME}.eredeti" "${SOURCE}"
  ${EndIf}
!macroend

!macro VelmaroRemoveData RELATIVE
  !insertmacro VelmaroAsShipped "$INSTDIR\${RELATIVE}"
  ${If} $R9 == 1
    Delete "$INSTDIR\${RELATIVE}"
  ${EndIf}
  Delete "$INSTDIR\${RELATIVE}.eredeti"
!macroend

; VELMARO_INSTALL_PROGRAM_FILES, VELMARO_REMOVE_PROGRAM_FILES,
; VELMARO_INSTALL_DATA_FILES, VELMARO_REMOVE_DATA_FILES
!include "${FILES_NSH}"

Section "${PRODUCT}" SecMain
  SectionIn RO
  !insertmacro VelmaroReadDataTime
  !insertmacro VELMARO_INSTALL_PROGRAM_FILES
  !insertmacro VELMARO_INSTALL_DATA_FILES
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  ; Every shipped file carries the release's time; the command line is
  ; always written, so its time is this release's.
  GetFileTime "$INSTDIR\velmaro-report.exe" $0 $1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "DataTimeHigh" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "DataTimeLow" $1

!if ${HAS_WINDOW} == 1
  CreateShortcut "${SHORTCUT}" "$INSTDIR\${PROGRAM}" "" "$INSTDIR\${PROGRAM}" 0 SW_SHOWNORMAL "" \
    "Mérési jegyzőkönyv és koordináta jegyzék GNSS terepi felmérésekből"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$\"$INSTDIR\${PROGRAM}$\",0"
!else
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$\"$INSTDIR\velmaro-report.exe$\",0"
!endif
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Velmaro"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" "$\"$INSTDIR\${UNINSTALLER}$\""
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" "$\"$INSTDIR\${UNINSTALLER}$\" /S"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "un.${PRODUCT}" UnSecMain
  SectionIn RO
  !insertmacro VelmaroReadDataTime
  Delete "${SHORTCUT}"
  !insertmacro VELMARO_REMOVE_PROGRAM_FILES
  !insertmacro VELMARO_REMOVE_DATA_FILES
  RMDir "$INSTDIR\Templates"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  Delete "$INSTDIR\${UNINSTALLER}"
  ; Only when nothing of the user's is left in it.
  RMDir "$INSTDIR"
SectionEnd

Section /o "un.Beállítások és saját sablonok" UnSecPurge
  Delete "$INSTDIR\Velmaro_Survey_Report.ini"
  Delete "$INSTDIR\Velmaro_Survey_Report.lastfolder.txt"
  RMDir /r "$INSTDIR\Templates"
  Delete "$INSTDIR\PointTypes.txt"
  RMDir "$INSTDIR"
SectionEnd

!insertmacro MUI_UNFUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${UnSecMain} "A programok, a leírás, a licencek, a Start menü parancsikon, és a változatlan sablonok."
  !insertmacro MUI_DESCRIPTION_TEXT ${UnSecPurge} "A beállítások (Velmaro_Survey_Report.ini), a módosított és a saját sablonok, a módosított PointTypes.txt is törlődik."
!insertmacro MUI_UNFUNCTION_DESCRIPTION_END

Function un.onInit
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/PURGE" $R1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${UnSecPurge}
  ${EndIf}
FunctionEnd
