; The Windows installer of Kestavon: the window, kestavon-cli, the Qt and MinGW DLLs they need,
; Qt's German texts, a Start-menu entry, an entry in the list of installed programs and an
; uninstaller. Made by the kestavon_installer target (packaging/CMakeLists.txt), which names
; the files with /D: VERSION, KESTAVON, CLI, QT (Qt's prefix), RUNTIME (libstdc++ and libgcc),
; PTHREAD (libwinpthread), TRANSLATIONS (qtbase_de.qm), QTCONF and OUTFILE.
Unicode true
; 64-bit programs: the default 32-bit stub does nothing under a 64-bit-only Wine.
Target amd64-unicode
SetCompressor /SOLID lzma

!include MUI2.nsh
!include x64.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestavon"

Name "Kestavon ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Kestavon"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "German"

Function .onInit
    SetRegView 64
FunctionEnd

Function un.onInit
    SetRegView 64
FunctionEnd

Section "Kestavon"
    SetShellVarContext all
    SetOutPath "$INSTDIR"
    File "${KESTAVON}"
    File "${CLI}"
    File "${QT}/bin/Qt6Core.dll"
    File "${QT}/bin/Qt6Gui.dll"
    File "${QT}/bin/Qt6Widgets.dll"
    File "${QT}/bin/Qt6SerialPort.dll"
    File "${RUNTIME}/libstdc++-6.dll"
    File "${RUNTIME}/libgcc_s_seh-1.dll"
    File "${PTHREAD}/libwinpthread-1.dll"
    File "${QTCONF}"
    SetOutPath "$INSTDIR\plugins\platforms"
    File "${QT}/plugins/platforms/qwindows.dll"
    File "${QT}/plugins/platforms/qoffscreen.dll"
    SetOutPath "$INSTDIR\plugins\styles"
    File "${QT}/plugins/styles/qwindowsvistastyle.dll"
    SetOutPath "$INSTDIR\translations"
    File "${TRANSLATIONS}/qtbase_de.qm"

    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateDirectory "$SMPROGRAMS\Kestavon"
    CreateShortcut "$SMPROGRAMS\Kestavon\Kestavon.lnk" "$INSTDIR\kestavon.exe"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Kestavon"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Kestavon"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kestavon.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    SetShellVarContext all
    Delete "$SMPROGRAMS\Kestavon\Kestavon.lnk"
    RMDir "$SMPROGRAMS\Kestavon"
    Delete "$INSTDIR\plugins\platforms\qwindows.dll"
    Delete "$INSTDIR\plugins\platforms\qoffscreen.dll"
    RMDir "$INSTDIR\plugins\platforms"
    Delete "$INSTDIR\plugins\styles\qwindowsvistastyle.dll"
    RMDir "$INSTDIR\plugins\styles"
    RMDir "$INSTDIR\plugins"
    Delete "$INSTDIR\translations\qtbase_de.qm"
    RMDir "$INSTDIR\translations"
    Delete "$INSTDIR\kestavon.exe"
    Delete "$INSTDIR\kestavon-cli.exe"
    Delete "$INSTDIR\Qt6Core.dll"
    Delete "$INSTDIR\Qt6Gui.dll"
    Delete "$INSTDIR\Qt6Widgets.dll"
    Delete "$INSTDIR\Qt6SerialPort.dll"
    Delete "$INSTDIR\libstdc++-6.dll"
    Delete "$INSTDIR\libgcc_s_seh-1.dll"
    Delete "$INSTDIR\libwinpthread-1.dll"
    Delete "$INSTDIR\qt.conf"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
