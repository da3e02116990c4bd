// The build settings of the test build under $ZOLVI_TEST_DIR, as CMake wrote
// them (build-settings.json): the platform server and update endpoint the
// client was compiled to talk to, so the tests start their servers there.
import { readFileSync } from "node:fs";
import path from "node:path";

import { testDir } from "./client.mjs";

const settings = JSON.parse(readFileSync(path.join(testDir(), "build-settings.json"), "utf8"));

export const SERVER_URL = settings.serverUrl;
export const SERVER_PORT = Number(new URL(settings.serverUrl).port);
export const UPDATE_ORIGIN = new URL(settings.updateEndpoint).origin;
export const UPDATE_PORT = Number(new URL(settings.updateEndpoint).port);
