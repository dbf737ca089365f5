@"%~dp0Pellwick2.exe" --run
