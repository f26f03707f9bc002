// For tests, whose programs do not live inside a bundle: makes the bundle folder at utf8Path
// (for example CORVANEL_TEST_BUNDLE_DIR) the main bundle. Null goes back to finding it from
// /proc/self/exe. Bundles handed out before stay valid.
#pragma once

void CFBundleSetMainBundlePath(const char* utf8Path);
