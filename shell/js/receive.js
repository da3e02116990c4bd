function (message) {
  // The shell calls this in the execution context that made a call, with an
  // answer or a channel message as plain JSON data.
  const internals = globalThis.__ZOLVI_INTERNALS__;
  if (internals) internals.receive(message);
}
