@sc stop Brenmoor
@sc delete Brenmoor
