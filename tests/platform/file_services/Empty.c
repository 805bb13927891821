/* Body of the small libraries that only carry a version resource. */
int zelvane_test_library_marker(void) { return 1; }
