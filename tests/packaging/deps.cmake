# The package is made by cpack from this tree's own install rules, so the programs and the
# files the package takes must be built before the test runs.
set_source_files_properties(${dir}/PackageTest.cpp PROPERTIES COMPILE_DEFINITIONS
  "PD_CPACK=\"${CMAKE_CPACK_COMMAND}\";PD_VERSION=\"${PROJECT_VERSION}\"")
cmake_language(DEFER CALL add_dependencies test_packaging paramdeck-package-files)
