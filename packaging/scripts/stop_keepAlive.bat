@"%~dp0Pellwick.exe" --stop
