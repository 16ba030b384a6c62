// Replaced by the login dialogs.
