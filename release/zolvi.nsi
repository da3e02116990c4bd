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
;
; An install over an existing one (an update above all) never leaves a torn
; file: every file is first written beside the one it replaces, as
; <name>.new, and flushed to the disk; only when all are written does each go
; in place by one atomic rename on the same volume (MoveFileEx with
; MOVEFILE_REPLACE_EXISTING and MOVEFILE_WRITE_THROUGH), zolvi.exe last, and
; the uninstall entry's version is written right after it. Cut at any moment,
; the install holds the old release's files or the new one's, each whole. A
; disk too full for the new files (checked before, and any write that fails
; after) ends the setup with status 3 and a message that nothing was changed,
; the .new files removed again.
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
; What a file is called while it is written beside the one it replaces.
!define STAGED ".new"
; Room for the uninstaller, which the section's size does not count.
!define UNINSTALLER_KB 1024
; MoveFileEx flags: MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH.
!define MOVE_FLAGS 0x9
; How often a rename that fails (a scanner holding the new file) is tried.
!define MOVE_ATTEMPTS 10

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
Var Replacing
Var Moved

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

; A file that cannot be written ends the setup (the fault handling below)
; rather than being skipped.
AllowSkipFiles off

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

; Removes the files written beside the installed ones: the setup's when it
; ends before they are in place, the uninstaller's what a setup that was cut
; off left.
!macro REMOVE_STAGED UN
Function ${UN}RemoveStaged
  Delete "$INSTDIR\zolvi.exe${STAGED}"
  Delete "$INSTDIR\WebView2Loader.dll${STAGED}"
  Delete "$INSTDIR\uninstall.exe${STAGED}"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk${STAGED}"
FunctionEnd
!macroend
!insertmacro REMOVE_STAGED ""
!insertmacro REMOVE_STAGED "un."

; Ends the setup before the new release is in place: the staged files go,
; the user is told $R9 and what became of the install (also in passive and
; update mode; a silent setup shows nothing), and the setup ends with status
; 3. Until the first rename ($Moved 0) nothing was changed; after it the
; installed client still starts, since zolvi.exe goes in place last.
Function FailUnchanged
  Call RemoveStaged
  ${If} $Replacing == 0
    StrCpy $R9 "$R9$\r$\n$\r$\nNothing was installed: run the setup again."
  ${ElseIf} $Moved == 0
    StrCpy $R9 "$R9$\r$\n$\r$\nNothing was changed: the installed Zolvi is as it was and still starts. Run the update again."
  ${Else}
    StrCpy $R9 "$R9$\r$\n$\r$\nThe installed Zolvi still starts: run the update again."
  ${EndIf}
  DetailPrint $R9
  MessageBox MB_OK|MB_ICONSTOP $R9 /SD IDOK
  SetErrorLevel 3
  Quit
FunctionEnd

; Pushes the free space of $INSTDIR's volume, in KiB, for the user (quotas
; counted), or -1 when Windows does not say. Uses $0 and $1.
Function FreeKiB
  System::Call 'kernel32::GetDiskFreeSpaceExW(w "$INSTDIR", *l .r0, p 0, p 0) i .r1'
  ${If} $1 == 0
    Push -1
  ${Else}
    System::Int64Op $0 / 1024
  ${EndIf}
FunctionEnd

; Flushes the staged file $R0 (a name in $INSTDIR) to the disk, so that what
; is renamed into place is on the disk whole; a file that is missing or
; cannot be flushed ends the setup unchanged.
Function FlushStaged
  System::Call 'kernel32::CreateFileW(w "$INSTDIR\$R0${STAGED}", i 0x40000000, i 0, p 0, i 3, i 0x80, p 0) p .r1 ?e'
  Pop $2
  ${If} $1 P= -1
    StrCpy $R9 "Zolvi's new file $R0 could not be written to $INSTDIR (Windows error $2)."
    Call FailUnchanged
  ${EndIf}
  System::Call 'kernel32::FlushFileBuffers(p r1) i .r3 ?e'
  Pop $2
  System::Call 'kernel32::CloseHandle(p r1)'
  ${If} $3 == 0
    StrCpy $R9 "Zolvi's new file $R0 could not be written to the disk of $INSTDIR (Windows error $2)."
    Call FailUnchanged
  ${EndIf}
FunctionEnd

; Puts the staged file $R1 in place of $R0 by one atomic rename, trying again
; for a few seconds while something holds it. Sets the error flag when it
; cannot, with the Windows error in $2.
Function PutInPlace
  StrCpy $3 0
  ${Do}
    System::Call 'kernel32::MoveFileExW(w "$R1", w "$R0", i ${MOVE_FLAGS}) i .r1 ?e'
    Pop $2
    ${If} $1 != 0
      Return
    ${EndIf}
    IntOp $3 $3 + 1
    ${If} $3 >= ${MOVE_ATTEMPTS}
      SetErrors
      Return
    ${EndIf}
    Sleep 500
  ${Loop}
FunctionEnd

; Puts the staged file $R0 (a name in $INSTDIR) in place; one that stays
; where it is ends the setup: before zolvi.exe is in place the installed
; client still starts as it was.
Function PutFileInPlace
  StrCpy $R1 "$INSTDIR\$R0${STAGED}"
  StrCpy $R0 "$INSTDIR\$R0"
  ClearErrors
  Call PutInPlace
  ${If} ${Errors}
    StrCpy $R9 "Zolvi could not be updated: $R0 could not be replaced (Windows error $2)."
    Call FailUnchanged
  ${EndIf}
  IntOp $Moved $Moved + 1
FunctionEnd

Section "Zolvi" SectionProgram
  SetShellVarContext current
  ${If} $Passive == 1
  ${OrIf} $Update == 1
    SetAutoClose true
  ${EndIf}
  StrCpy $Wait $Update
  StrCpy $R9 "Zolvi is still running, so it cannot be updated. Nothing was changed: close Zolvi and run the update again."
  Call WaitForClient
  StrCpy $Replacing 0
  StrCpy $Moved 0
  ${If} ${FileExists} "$INSTDIR\zolvi.exe"
    StrCpy $Replacing 1
  ${EndIf}
  SetOutPath "$INSTDIR"
  ; What an earlier setup that was cut off left.
  Call RemoveStaged

  ; The new files go beside the installed ones; there must be room for all
  ; of them at once.
  Call FreeKiB
  Pop $1
  SectionGetSize ${SectionProgram} $0
  IntOp $0 $0 + ${UNINSTALLER_KB}
  ${If} $1 L>= 0
  ${AndIf} $1 L< $0
    IntOp $0 $0 / 1024
    IntOp $0 $0 + 1
    StrCpy $R9 "There is not enough free space on the disk of $INSTDIR for Zolvi ${VERSION}: it needs $0 MB. Free some space on the disk first."
    Call FailUnchanged
  ${EndIf}

  ; Written and flushed beside the installed files. A write that fails on
  ; the way ends the section (.onInstFailed).
  File "/oname=zolvi.exe${STAGED}" "${STAGE}\zolvi.exe"
  File "/oname=WebView2Loader.dll${STAGED}" "${STAGE}\WebView2Loader.dll"
  ClearErrors
  WriteUninstaller "$INSTDIR\uninstall.exe${STAGED}"
  ${If} ${Errors}
    StrCpy $R9 "Zolvi's uninstaller could not be written to $INSTDIR."
    Call FailUnchanged
  ${EndIf}
  ClearErrors
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk${STAGED}" "$INSTDIR\zolvi.exe"
  ${If} ${Errors}
    StrCpy $R9 "Zolvi's Start-menu shortcut could not be written to $SMPROGRAMS."
    Call FailUnchanged
  ${EndIf}
  StrCpy $R0 "WebView2Loader.dll"
  Call FlushStaged
  StrCpy $R0 "uninstall.exe"
  Call FlushStaged
  StrCpy $R0 "zolvi.exe"
  Call FlushStaged

  ; In place, one rename each: the loader and the uninstaller first (either
  ; release's client starts with either release's loader, Microsoft's
  ; redistributable), zolvi.exe last, and at once the entry's version.
  StrCpy $R0 "WebView2Loader.dll"
  Call PutFileInPlace
  StrCpy $R0 "uninstall.exe"
  Call PutFileInPlace
  StrCpy $R0 "zolvi.exe"
  Call PutFileInPlace
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  StrCpy $R0 "$SMPROGRAMS\${PRODUCT}.lnk"
  StrCpy $R1 "$SMPROGRAMS\${PRODUCT}.lnk${STAGED}"
  ClearErrors
  Call PutInPlace
  ${If} ${Errors}
    ; Only the shortcut: the program is in place.
    Delete "$R1"
    DetailPrint "The Start-menu shortcut could not be replaced (Windows error $2)."
  ${EndIf}

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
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

; A file the section could not write (a disk that filled while it wrote)
; ended it before anything was put in place.
Function .onInstFailed
  StrCpy $R9 "Zolvi's new files could not be written to $INSTDIR: the disk may be full. Free some space on the disk first."
  Call FailUnchanged
FunctionEnd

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
  Call un.RemoveStaged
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
