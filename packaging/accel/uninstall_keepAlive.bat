@"%~dp0Pellwick2.exe" --uninstall
