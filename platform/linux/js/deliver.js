function (receiver, message) {
  // The host calls this in a page's execution context to hand it one message
  // as plain JSON data: the page's own function `receiver` takes it.
  const receive = globalThis[receiver];
  if (typeof receive === "function") receive(message);
}
