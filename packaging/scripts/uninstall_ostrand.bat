@"%~dp0Ostrand.exe" --uninstall
