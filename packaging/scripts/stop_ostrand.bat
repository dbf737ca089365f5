@"%~dp0Ostrand.exe" --stop
