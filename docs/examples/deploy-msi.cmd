@echo off
rem The Windows Installer custom action of installer.wxs: deploy.cmd turned
rem into the installer's terms. Windows Installer fails the installation on
rem any code but 0, so this ends with 0 for success (0, 1, 2) and for not
rem applicable, and with the program's code for retry and failed, which
rem fail the installation. A negative code keeps its log in LOGDIR.
rem Installed beside TavrinUpgrade.exe; runs as the system account.
setlocal

set "LOGDIR=%ProgramData%\Tavrin\UpgradeLogs"
if not exist "%LOGDIR%" mkdir "%LOGDIR%"
pushd "%LOGDIR%"
rem A variable named ERRORLEVEL would hide the program's code.
set "ERRORLEVEL="
start "" /wait "%~dp0TavrinUpgrade.exe" /s
set "CODE=%ERRORLEVEL%"
popd

if "%CODE%"=="1" set "CODE=0"
if "%CODE%"=="2" set "CODE=0"
if "%CODE%"=="-2147483647" set "CODE=0"
if "%CODE%"=="-2147483646" set "CODE=0"
if "%CODE%"=="-2147483645" set "CODE=0"
if "%CODE%"=="-2147483640" set "CODE=0"
exit /b %CODE%
