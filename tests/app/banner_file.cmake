# The banner the dialog takes (the script's Banner value or the fixed path) and the bitmap
# check the builder judges banners with.
zelvane_test(banner_file_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/BannerFileTest.cpp
  MODULES app script)
