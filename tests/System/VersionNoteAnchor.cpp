// The function a version fixture module exports on Windows, where its texts are in its version
// resource; the test calls it so that the module is loaded.
__declspec(dllexport) int BASE_FIXTURE_ANCHOR() { return BASE_FIXTURE_VALUE; }
