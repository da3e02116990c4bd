# Asset table and local-content handler.
