@echo off
rem Upgrades the Tavrin's firmware silently and says what happened.
rem Keep this file beside TavrinUpgrade.exe. It ends with the program's
rem exit code unchanged, for a deployment console's return-code table.
setlocal

rem The program writes its log into the current directory: give it a
rem folder that every account, the system account too, can write.
set "LOGDIR=%ProgramData%\Tavrin\UpgradeLogs"
if not exist "%LOGDIR%" mkdir "%LOGDIR%"
pushd "%LOGDIR%"
rem %ERRORLEVEL% is the last exit code only while no variable of that name
rem exists: a caller that ran "set ERRORLEVEL=0" would hide the code.
set "ERRORLEVEL="
start "" /wait "%~dp0TavrinUpgrade.exe" /s
set "CODE=%ERRORLEVEL%"
popd

rem cmd shows the 32-bit code as a signed number: 0x80000001 is -2147483647.
set "RESULT=failed: unknown exit code"
if "%CODE%"=="0" set "RESULT=success: upgraded"
if "%CODE%"=="1" set "RESULT=success: the device already runs this firmware"
if "%CODE%"=="2" set "RESULT=success: the device runs newer firmware"
if "%CODE%"=="-2147483647" set "RESULT=not applicable: no Tavrin connected"
if "%CODE%"=="-2147483646" set "RESULT=not applicable: not a supported product"
if "%CODE%"=="-2147483645" set "RESULT=not applicable: more than one Tavrin"
if "%CODE%"=="-2147483644" set "RESULT=retry later: the media player Lumivox is running"
if "%CODE%"=="-2147483643" set "RESULT=failed: writing the firmware stopped, upgrade aborted"
if "%CODE%"=="-2147483642" set "RESULT=failed: the device did not start the upgrade"
if "%CODE%"=="-2147483641" set "RESULT=failed: the upgrade could not be started or completed"
if "%CODE%"=="-2147483640" set "RESULT=not applicable: the product may not be upgraded"
if "%CODE%"=="-1" set "RESULT=failed: the driver did not come back, or an unexpected error"

echo TavrinUpgrade exit code %CODE%: %RESULT%
rem A run that ends with a negative code keeps its log (Upgrade-*.log).
if %CODE% LSS 0 echo Log kept in %LOGDIR%
exit /b %CODE%
