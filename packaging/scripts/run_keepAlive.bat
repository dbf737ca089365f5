@"%~dp0Pellwick.exe" --run
