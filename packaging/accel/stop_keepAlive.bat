@"%~dp0Pellwick2.exe" --stop
