@"%~dp0Ostrand.exe" --run
