; A silent installer step that runs the Tavrin firmware upgrade and acts
; on its exit code. Build, in the folder that holds TavrinUpgrade.exe:
;   makensis -NOCD -DPRODUCT=TavrinUpgrade.exe <path of installer.nsi>
; (-NOCD: PRODUCT and TavrinSetup.exe are taken from and written to the
; current folder, not the script's.)
Unicode true
Name "Tavrin firmware upgrade"
OutFile "TavrinSetup.exe"
RequestExecutionLevel user
SilentInstall silent

Section
  InitPluginsDir
  SetOutPath "$PLUGINSDIR"
  File "/oname=TavrinUpgrade.exe" "${PRODUCT}"
  ; The log goes into the current directory, which is the last SetOutPath:
  ; $APPDATA of all users, %ProgramData%, whichever account runs it.
  SetShellVarContext all
  CreateDirectory "$APPDATA\Tavrin\UpgradeLogs"
  SetOutPath "$APPDATA\Tavrin\UpgradeLogs"
  ClearErrors
  ExecWait '"$PLUGINSDIR\TavrinUpgrade.exe" /s' $0
  ; $0 holds the 32-bit code as a signed decimal: 0x80000004 is -2147483644.
  ; With no code at all (the program could not be started) it is empty and
  ; the error flag is set.
  IfErrors 0 +3
    DetailPrint "TavrinUpgrade could not be started"
    StrCpy $0 "-1"
  StrCmp $0 "0" success
  StrCmp $0 "1" success
  StrCmp $0 "2" success
  StrCmp $0 "-2147483647" not_applicable  ; no Tavrin connected
  StrCmp $0 "-2147483646" not_applicable  ; not a supported product
  StrCmp $0 "-2147483645" not_applicable  ; more than one Tavrin
  StrCmp $0 "-2147483640" not_applicable  ; the product may not be upgraded
  StrCmp $0 "-2147483644" retry           ; the media player Lumivox is running
  DetailPrint "Firmware upgrade failed with $0; log in $APPDATA\Tavrin\UpgradeLogs"
  Goto done
  success:
    DetailPrint "The Tavrin's firmware is current"
    Goto done
  not_applicable:
    DetailPrint "No Tavrin to upgrade here ($0)"
    Goto done
  retry:
    DetailPrint "Close Lumivox, then run the upgrade again"
  done:
  ; The installer ends with the program's code, for the caller to read.
  ; NSIS takes an error level of -1 for "none set" and would end with 0,
  ; so the program's -1 (the driver did not come back) ends it with -2.
  StrCmp $0 "-1" 0 +2
    StrCpy $0 "-2"
  SetErrorLevel $0
  SetOutPath "$TEMP"
SectionEnd
