# CMake generated Testfile for 
# Source directory: /work/main/tests
# Build directory: /work/main/build/tests
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/main/build/tests/console_tests[1]_include.cmake")
add_test([=[scenario.main_screen_mode0]=] "/work/main/build/kelvor-scenario" "/work/main/tests/scenarios/main_screen_mode0.scn")
set_tests_properties([=[scenario.main_screen_mode0]=] PROPERTIES  _BACKTRACE_TRIPLES "/work/main/tests/CMakeLists.txt;20;add_test;/work/main/tests/CMakeLists.txt;0;")
