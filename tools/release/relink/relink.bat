@echo off
rem Links VXRTUNE.exe from this folder's objects against the static Qt 5 at
rem QT_PREFIX, with 32-bit MinGW-w64 and CMake on the PATH:
rem   relink.bat QT_PREFIX        -> build\VXRTUNE.exe
if "%~1"=="" (
    echo usage: relink.bat QT_PREFIX
    exit /b 2
)
cmake -G "MinGW Makefiles" -S "%~dp0." -B "%~dp0build" -DCMAKE_PREFIX_PATH="%~1" -DCMAKE_BUILD_TYPE=Release || exit /b 1
cmake --build "%~dp0build" || exit /b 1
echo linked: %~dp0build\VXRTUNE.exe
