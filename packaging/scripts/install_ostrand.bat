@"%~dp0Ostrand.exe" --install
