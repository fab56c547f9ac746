# skerry_add_test(NAME name SOURCES ... LIBS ...)
# One GoogleTest executable; every test case becomes its own ctest entry.
include(GoogleTest)
find_package(GTest REQUIRED)

# Parsing the Qt and GoogleTest headers is most of a compile here, so the common ones are
# precompiled: once per library, and once for all test executables.
option(SKERRY_PCH "Precompile the common headers" ON)
set(SKERRY_CORE_PCH <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QList> <QObject>
    <QString> <QStringList> <functional> <memory> <stdexcept>)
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

# skerry_folder_library(name [EXCLUDE file...] [GLOB pattern...] PUBLIC_LIBS ...)
# Builds the .cpp files of one folder into a static library; a folder without sources yet
# makes an INTERFACE library so that the targets above it still link.
function(skerry_folder_library name)
  cmake_parse_arguments(L "" "" "GLOB;EXCLUDE;PUBLIC_LIBS" ${ARGN})
  if(NOT L_GLOB)
    set(L_GLOB *.cpp)
  endif()
  set(sources)
  foreach(pattern ${L_GLOB})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
    list(APPEND sources ${found})
  endforeach()
  foreach(skip ${L_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${skip})
  endforeach()
  if(sources)
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_library(${name} STATIC ${sources} ${headers})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${L_PUBLIC_LIBS})
    if(SKERRY_PCH)
      target_precompile_headers(${name} PRIVATE ${SKERRY_CORE_PCH})
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${L_PUBLIC_LIBS})
  endif()
endfunction()
