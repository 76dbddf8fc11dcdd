; The Windows installer of Zentravox JIG, made with NSIS from the folder that
; `cmake --install` filled (the desktop program with the Qt libraries
; windeployqt put beside it, zjig.exe, the README and the sample firmware):
;
;   makensis -DVERSION=4.10 -DSTAGE=C:\path\to\stage -DOUTFILE=setup.exe windows\installer.nsi
;
; A folder without the desktop program (a build without Qt) still makes an
; installer of zjig alone; scripts/build-windows.sh checks the script so.
Unicode true
!ifndef VERSION
  !error "VERSION is needed: makensis -DVERSION=x.y -DSTAGE=DIR installer.nsi"
!endif
!ifndef STAGE
  !error "STAGE is needed: the folder cmake --install filled"
!endif
!ifndef OUTFILE
  !define OUTFILE "zentravox-jig-${VERSION}-windows-x64-setup.exe"
!endif

!include "MUI2.nsh"
!include "x64.nsh"

Name "Zentravox JIG ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Zentravox JIG"
InstallDirRegKey HKLM "Software\Zentravox JIG" "InstallDir"
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Zentravox JIG"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Russian"

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "Zentravox JIG needs 64-bit Windows."
    Abort
  ${EndIf}
  SetRegView 64
FunctionEnd

Section "Zentravox JIG"
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  WriteRegStr HKLM "Software\Zentravox JIG" "InstallDir" "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Zentravox JIG"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Zentravox"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  CreateDirectory "$SMPROGRAMS\Zentravox JIG"
!if /FileExists "${STAGE}\zentravox-jig.exe"
  CreateShortcut "$SMPROGRAMS\Zentravox JIG\Zentravox JIG.lnk" "$INSTDIR\zentravox-jig.exe"
!endif
  CreateShortcut "$SMPROGRAMS\Zentravox JIG\README.lnk" "$INSTDIR\README.txt"
  CreateShortcut "$SMPROGRAMS\Zentravox JIG\Uninstall.lnk" "$INSTDIR\uninstall.exe"
SectionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "Uninstall"
  ; The firmware folder may hold the technician's own JIG firmware files: it
  ; is left in place unless it is empty.
  RMDir "$INSTDIR\firmware"
  RMDir /r "$INSTDIR\sim-firmware"
  Delete "$INSTDIR\zjig.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\uninstall.exe"
!if /FileExists "${STAGE}\zentravox-jig.exe"
  Delete "$INSTDIR\zentravox-jig.exe"
  Delete "$INSTDIR\*.dll"
  RMDir /r "$INSTDIR\platforms"
  RMDir /r "$INSTDIR\styles"
  RMDir /r "$INSTDIR\imageformats"
  RMDir /r "$INSTDIR\iconengines"
  RMDir /r "$INSTDIR\generic"
  RMDir /r "$INSTDIR\networkinformation"
  RMDir /r "$INSTDIR\tls"
!endif
  RMDir "$INSTDIR"
  RMDir /r "$SMPROGRAMS\Zentravox JIG"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\Zentravox JIG"
SectionEnd
