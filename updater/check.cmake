# HTTP client and update check.
