@"%~dp0Pellwick.exe" --install
