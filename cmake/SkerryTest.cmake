# skerry_add_test(NAME name SOURCES ... LIBS ...)
# One GoogleTest executable; every test case becomes its own ctest entry.
include(GoogleTest)
find_package(GTest REQUIRED)

set(SKERRY_TEST_PCH ${SKERRY_CORE_PCH} <gtest/gtest.h> <gmock/gmock.h> <QCoreApplication>
    <QTemporaryDir> <QProcess>)
function(skerry_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT T_SOURCES)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} skerry_testsupport GTest::gtest GTest::gmock)
  if(SKERRY_PCH)
    target_precompile_headers(${T_NAME} REUSE_FROM skerry_test_pch)
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_TIMEOUT 120
    PROPERTIES TIMEOUT 300
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  # Tests find the sources through the SKERRY_SOURCE_DIR compile definition of
  # skerry_testsupport and the tools beside their own executable.
endfunction()
