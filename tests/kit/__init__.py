"""What the system tests share: machines to run the product on, and stand-ins for what it talks to."""
