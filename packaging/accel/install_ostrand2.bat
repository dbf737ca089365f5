@sc create Brenmoor binPath= "\"%~dp0Brenmoor.exe\"" start= auto
@sc start Brenmoor
