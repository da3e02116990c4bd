// The link hook: hands links meant for a new window to the default browser
// through the link opener. Its click handler lands with the link opener.
