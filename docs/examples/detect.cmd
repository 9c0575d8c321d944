@echo off
rem Detection check for the Tavrin firmware: asks TavrinQuery.exe (beside
rem this file and TavrinUpgrade.exe) and changes nothing on the device.
rem Ends 0 when the machine needs nothing (the device runs the carried
rem firmware or newer, or there is no device the upgrade is for), 1 when the
rem upgrade is due, 2 when it cannot be told now (an upgrade is running, or
rem the query could not run): ask again later.
setlocal
rem A caller that ran "set ERRORLEVEL=0" would hide the query's code.
set "ERRORLEVEL="
"%~dp0TavrinQuery.exe"
set "CODE=%ERRORLEVEL%"
if "%CODE%"=="0" exit /b 0
if "%CODE%"=="3" exit /b 1
if "%CODE%"=="-2147483647" exit /b 0
if "%CODE%"=="-2147483646" exit /b 0
if "%CODE%"=="-2147483645" exit /b 0
exit /b 2
