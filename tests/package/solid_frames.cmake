# The Zstandard frames of solid packages as the library itself reads their headers.
zelvane_test(solid_frame_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SolidFrameTest.cpp
  MODULES package script
  LIBS dep_zstd)
