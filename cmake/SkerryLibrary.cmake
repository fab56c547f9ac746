# The libraries of the source folders, built one way.

# Parsing the Qt and GoogleTest headers is most of a compile here, so the common ones are
# precompiled: once per library, and once for all test executables.
option(SKERRY_PCH "Precompile the common headers" ON)
set(SKERRY_CORE_PCH <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QList> <QObject>
    <QString> <QStringList> <functional> <memory> <stdexcept>)

# skerry_folder_library(name [SOURCES file...] [EXCLUDE file...] [GLOB pattern...] PUBLIC_LIBS ...)
# Builds the .cpp files of one folder into a static library: the SOURCES named, or else the
# files matching GLOB (default *.cpp) less EXCLUDE. A folder without sources yet makes an
# INTERFACE library so that the targets above it still link.
function(skerry_folder_library name)
  cmake_parse_arguments(L "" "" "SOURCES;GLOB;EXCLUDE;PUBLIC_LIBS" ${ARGN})
  if(NOT L_GLOB)
    set(L_GLOB *.cpp)
  endif()
  set(sources)
  if(L_SOURCES)
    foreach(source ${L_SOURCES})
      list(APPEND sources ${CMAKE_CURRENT_SOURCE_DIR}/${source})
    endforeach()
  else()
    foreach(pattern ${L_GLOB})
      file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
      list(APPEND sources ${found})
    endforeach()
  endif()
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
