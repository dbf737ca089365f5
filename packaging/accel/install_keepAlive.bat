@"%~dp0Pellwick2.exe" --install
