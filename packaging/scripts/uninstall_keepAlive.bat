@"%~dp0Pellwick.exe" --uninstall
