@sc stop Brenmoor
