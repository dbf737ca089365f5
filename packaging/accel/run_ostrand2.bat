@sc start Brenmoor
