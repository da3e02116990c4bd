// What the tests read of the start page, for the browser suite (Playwright's
// page.evaluate) and the Wine tests' real page (chromium_page.mjs's
// evaluate) alike: functions that run in the page.

// The sign-in form as the user sees it.
export function formInPage() {
  const button = document.getElementById("submit-btn");
  const error = document.getElementById("error-msg");
  return {
    button: button.textContent,
    disabled: button.disabled,
    error: error.classList.contains("show") ? error.textContent : null,
    username: document.getElementById("username").value,
    password: document.getElementById("password").value,
    remember: document.getElementById("remember-username").checked,
    focus: document.activeElement?.id ?? null,
  };
}
