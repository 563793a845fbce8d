; The Windows installer of Sumstone, made by `scripts/build --windows` with Debian's makensis.
; A per-user install: below %LOCALAPPDATA% (no administrator asked), a Start-menu entry, and
; Explorer's "Compute MD5 with Sumstone" for every file and "Check files with Sumstone" for
; checksum lists, all under HKCU. The uninstaller takes away exactly what this added: the files
; by the list the build wrote (FILES, UNFILES), the entry, the keys, and each folder or key only
; once nothing else is left in it, so that what the updater or the user put there stays.
; Defined by the build: VERSION (four numbers), PRODUCT_VERSION, TREE (the install tree),
; ICON, FILES, UNFILES, OUTFILE.

; A 64-bit installer, as the programs are 64-bit.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
Name "Sumstone"
Caption "Sumstone ${PRODUCT_VERSION} Setup"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$LOCALAPPDATA\Programs\Sumstone"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}"
VIAddVersionKey "ProductName" "Sumstone"
VIAddVersionKey "ProductVersion" "${PRODUCT_VERSION}"
VIAddVersionKey "FileDescription" "Sumstone Setup"
VIAddVersionKey "FileVersion" "${VERSION}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Sumstone"
!define COMPUTE_KEY "Software\Classes\*\shell\Sumstone.ComputeMd5"
!define CHECK_VERB "shell\Sumstone.CheckFiles"
!define UNINSTALLER "Uninstall Sumstone.exe"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; Checksum lists by their endings, as the Linux file type knows them.
!macro ForEachListType MACRO
  !insertmacro ${MACRO} ".md5"
  !insertmacro ${MACRO} ".sha1"
  !insertmacro ${MACRO} ".sha256"
  !insertmacro ${MACRO} ".sha512"
!macroend

!macro AddCheckVerb ENDING
  WriteRegStr HKCU "Software\Classes\SystemFileAssociations\${ENDING}\${CHECK_VERB}" "" "Check files with Sumstone"
  WriteRegStr HKCU "Software\Classes\SystemFileAssociations\${ENDING}\${CHECK_VERB}" "Icon" "$INSTDIR\Sumstone.exe,0"
  WriteRegStr HKCU "Software\Classes\SystemFileAssociations\${ENDING}\${CHECK_VERB}\command" "" '"$INSTDIR\Sumstone.exe" --check "%1"'
!macroend

!macro RemoveCheckVerb ENDING
  DeleteRegKey HKCU "Software\Classes\SystemFileAssociations\${ENDING}\${CHECK_VERB}"
  DeleteRegKey /ifempty HKCU "Software\Classes\SystemFileAssociations\${ENDING}\shell"
  DeleteRegKey /ifempty HKCU "Software\Classes\SystemFileAssociations\${ENDING}"
!macroend

Section "Sumstone"
  !include "${FILES}"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  CreateShortcut "$SMPROGRAMS\Sumstone.lnk" "$INSTDIR\Sumstone.exe"

  WriteRegStr HKCU "${COMPUTE_KEY}" "" "Compute MD5 with Sumstone"
  WriteRegStr HKCU "${COMPUTE_KEY}" "Icon" "$INSTDIR\Sumstone.exe,0"
  WriteRegStr HKCU "${COMPUTE_KEY}\command" "" '"$INSTDIR\Sumstone.exe" "%1"'
  !insertmacro ForEachListType AddCheckVerb

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Sumstone"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${PRODUCT_VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Sumstone.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  !include "${UNFILES}"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  RMDir "$LOCALAPPDATA\Programs"
  Delete "$SMPROGRAMS\Sumstone.lnk"

  DeleteRegKey HKCU "${COMPUTE_KEY}"
  DeleteRegKey /ifempty HKCU "Software\Classes\*\shell"
  DeleteRegKey /ifempty HKCU "Software\Classes\*"
  !insertmacro ForEachListType RemoveCheckVerb
  DeleteRegKey /ifempty HKCU "Software\Classes\SystemFileAssociations"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
