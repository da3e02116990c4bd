; Zolvi's setup program: a per-user install (no administrator rights) into
; %LOCALAPPDATA%\Programs\Zolvi, with a Start-menu shortcut and an
; uninstaller registered for the user. scripts/release builds it:
;
;   makensis -DVERSION=0.3.0 -DVI_VERSION=0.3.0.0 -DSTAGE=<folder> -DICON=<zolvi.ico> -DOUTFILE=<file> zolvi.nsi
;
; STAGE holds zolvi.exe (marked nsis) and WebView2Loader.dll.
;
; The switches the client's updater passes, besides NSIS's own /S (silent)
; and /D=<folder> (last, unquoted):
;   /P        passive: the progress page only, no questions
;   /R        start Zolvi when the install is done
;   /UPDATE   update mode: no questions, the profile kept, and a running
;             zolvi.exe of this install is waited for (at most 30 s) before
;             any file is replaced; past that the setup fails and replaces nothing
;   /ARGS     everything after it is Zolvi's command line, passed on as it
;             came (the updater escaped each argument by the Windows rules)
; Without a switch it is the usual interactive installer.
; A 64-bit setup program for a 64-bit client (and a Wine without 32-bit support).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!define PRODUCT "Zolvi"
!define PRODUCT_ID "al.zolvi.app"
!define PUBLISHER "Zolvi"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT_ID}"
; Where the client's own runtime-missing dialog sends the user.
!define WEBVIEW2_PAGE "https://developer.microsoft.com/en-us/microsoft-edge/webview2/"
; The WebView2 runtime's client id under EdgeUpdate.
!define WEBVIEW2_CLIENT "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define WAIT_SECONDS 30

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VI_VERSION}"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${PRODUCT} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Copyright (c) Zolvi. All rights reserved."

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh

Var Passive
Var Restart
Var Update
Var LaunchArgs
Var Wait

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipUnlessAsked
!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipUnlessAsked
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipUnlessAsked
!define MUI_FINISHPAGE_RUN "$INSTDIR\zolvi.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start Zolvi"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; Splits the parameters $0 at the first "/ARGS" that stands as a word of its
; own: $1 gets what comes before it (the setup program's switches), $2 what
; comes after it and its one separating space (Zolvi's command line, as it
; came).
Function SplitAtArgs
  StrCpy $1 $0
  StrCpy $2 ""
  StrLen $R1 $0
  StrCpy $R0 0
  ${DoWhile} $R0 < $R1
    StrCpy $R2 $0 5 $R0
    IntOp $R3 $R0 - 1
    StrCpy $R4 $0 1 $R3
    IntOp $R5 $R0 + 5
    StrCpy $R6 $0 1 $R5
    ${If} $R0 == 0
      StrCpy $R4 " "
    ${EndIf}
    ${If} $R2 S== "/ARGS"
    ${AndIf} $R4 == " "
      ${If} $R6 == ""
      ${OrIf} $R6 == " "
        StrCpy $1 $0 $R0
        IntOp $R5 $R5 + 1
        StrCpy $2 $0 "" $R5
        Return
      ${EndIf}
    ${EndIf}
    IntOp $R0 $R0 + 1
  ${Loop}
FunctionEnd

Function .onInit
  SetShellVarContext current
  ${GetParameters} $0
  Call SplitAtArgs
  StrCpy $LaunchArgs $2
  StrCpy $Passive 0
  StrCpy $Restart 0
  StrCpy $Update 0
  ClearErrors
  ${GetOptionsS} $1 "/P" $3
  ${IfNot} ${Errors}
    StrCpy $Passive 1
  ${EndIf}
  ClearErrors
  ${GetOptionsS} $1 "/R" $3
  ${IfNot} ${Errors}
    StrCpy $Restart 1
  ${EndIf}
  ClearErrors
  ${GetOptionsS} $1 "/UPDATE" $3
  ${IfNot} ${Errors}
    StrCpy $Update 1
  ${EndIf}

  ; An interactive install tells the user about a missing runtime; a silent
  ; or passive one goes on, and the client shows its own dialog at start.
  ${IfNot} ${Silent}
  ${AndIf} $Passive == 0
  ${AndIf} $Update == 0
    ; The runtime registers itself in the 32-bit view of the machine's registry.
    ReadRegStr $3 HKLM "SOFTWARE\WOW6432Node\Microsoft\EdgeUpdate\Clients\${WEBVIEW2_CLIENT}" "pv"
    ${If} $3 == ""
    ${OrIf} $3 == "0.0.0.0"
      ReadRegStr $3 HKCU "Software\Microsoft\EdgeUpdate\Clients\${WEBVIEW2_CLIENT}" "pv"
    ${EndIf}
    ${If} $3 == ""
    ${OrIf} $3 == "0.0.0.0"
      MessageBox MB_OK|MB_ICONINFORMATION "Zolvi needs the Microsoft Edge WebView2 Runtime, which this computer does not have.$\r$\n$\r$\nZolvi will be installed; download the runtime from$\r$\n${WEBVIEW2_PAGE}"
    ${EndIf}
  ${EndIf}
FunctionEnd

; The welcome, folder and finish pages are for a person who started the
; setup program; passive and update installs show the progress only.
Function SkipUnlessAsked
  ${If} $Passive == 1
  ${OrIf} $Update == 1
    Abort
  ${EndIf}
FunctionEnd

; A running zolvi.exe keeps its file open for execution, so opening it for
; writing fails until the process has ended, and neither its files nor the
; folder can go. The installer and the uninstaller each have this function
; ($Wait 1: wait for the client, which is ending, and give up with the text
; $R9 past ${WAIT_SECONDS} s rather than replace or remove half of the
; files; otherwise the user is asked to close it).
!macro WAIT_FOR_CLIENT UN
Function ${UN}WaitForClient
  StrCpy $R0 0
  ${DoWhile} ${FileExists} "$INSTDIR\zolvi.exe"
    ClearErrors
    FileOpen $R1 "$INSTDIR\zolvi.exe" a
    ${IfNot} ${Errors}
      FileClose $R1
      ${Break}
    ${EndIf}
    ${If} $Wait == 1
      ${If} $R0 >= ${WAIT_SECONDS}
        MessageBox MB_OK|MB_ICONSTOP $R9 /SD IDOK
        SetErrorLevel 2
        Quit
      ${EndIf}
      DetailPrint "Waiting for Zolvi to end"
      Sleep 1000
      IntOp $R0 $R0 + 1
    ${Else}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Zolvi is running. Close it and press Retry." /SD IDCANCEL IDRETRY +3
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${Loop}
FunctionEnd
!macroend
!insertmacro WAIT_FOR_CLIENT ""
!insertmacro WAIT_FOR_CLIENT "un."

Section "Zolvi"
  SetShellVarContext current
  ${If} $Passive == 1
  ${OrIf} $Update == 1
    SetAutoClose true
  ${EndIf}
  StrCpy $Wait $Update
  StrCpy $R9 "Zolvi is still running, so it cannot be updated. Nothing was changed: close Zolvi and run the update again."
  Call WaitForClient
  SetOutPath "$INSTDIR"
  File "${STAGE}\zolvi.exe"
  File "${STAGE}\WebView2Loader.dll"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\zolvi.exe"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\zolvi.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function .onInstSuccess
  ${If} $Restart == 1
    ${If} $LaunchArgs == ""
      Exec '"$INSTDIR\zolvi.exe"'
    ${Else}
      Exec '"$INSTDIR\zolvi.exe" $LaunchArgs'
    ${EndIf}
  ${EndIf}
FunctionEnd

Section "un.Zolvi" UnProgram
  SectionIn RO
  SetShellVarContext current
  ; A silent uninstall (an update's clean-up, a script) waits for a client
  ; that is still ending; a person is asked to close it.
  ${If} ${Silent}
    StrCpy $Wait 1
  ${Else}
    StrCpy $Wait 0
  ${EndIf}
  StrCpy $R9 "Zolvi is still running, so it cannot be uninstalled. Nothing was removed: close Zolvi and uninstall it again."
  Call un.WaitForClient
  Delete "$INSTDIR\zolvi.exe"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

; The profile (the web view's data with the remembered user name) stays
; unless the user asks: this box, or /PURGE.
Section /o "un.Remove my Zolvi profile" UnPurge
  SetShellVarContext current
  RMDir /r "$LOCALAPPDATA\${PRODUCT_ID}"
SectionEnd

Function un.onInit
  SetShellVarContext current
  ${GetParameters} $0
  ClearErrors
  ${GetOptionsS} $0 "/PURGE" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${UnPurge}
  ${EndIf}
FunctionEnd
