# qv_library(NAME DIR <folder> DEPS <targets...>)
# One static library per source folder: every .cpp/.h/.ui/.qrc directly in the folder.
function(qv_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.ui ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  if(NOT srcs)
    # A folder whose code has not landed yet still gives a (empty) target to link against.
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// no sources yet\n")
    set(srcs ${stub})
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY QV_ALL_LIBS ${name})
endfunction()

# Every library made by qv_library so far, in the order they were made.
function(qv_all_libs out)
  get_property(libs GLOBAL PROPERTY QV_ALL_LIBS)
  set(${out} ${libs} PARENT_SCOPE)
endfunction()

# qv_test(NAME SOURCES <files...> DEPS <targets...> LABEL <unit|ui|e2e|oracle>)
# A GoogleTest executable registered with CTest under the given label.
function(qv_test name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} qv_test_support GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    QV_CONFORMANCE_DIR="${QV_CONFORMANCE_DIR}"
    QV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QV_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name}
    PROPERTIES LABELS ${ARG_LABEL} ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()

# Adds every subfolder (in the given order) that has a CMakeLists.txt.
macro(qv_add_existing_subdirs)
  foreach(dir ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endmacro()

# qv_folder_tests(PREFIX DEPS <targets...> [LABEL <label>])
# The tests of one folder: every *_test.cpp in it joins one executable PREFIX (label LABEL, default
# unit); *_e2e_test.cpp files go into PREFIX_e2e (label e2e) and *_oracle_test.cpp files into
# PREFIX_oracle (label oracle).
function(qv_folder_tests prefix)
  cmake_parse_arguments(ARG "" "LABEL" "DEPS" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(plain "")
  set(e2e "")
  set(oracle "")
  foreach(f ${all})
    if(f MATCHES "_e2e_test\\.cpp$")
      list(APPEND e2e ${f})
    elseif(f MATCHES "_oracle_test\\.cpp$")
      list(APPEND oracle ${f})
    else()
      list(APPEND plain ${f})
    endif()
  endforeach()
  if(plain)
    qv_test(${prefix} SOURCES ${plain} ${helpers} DEPS ${ARG_DEPS} LABEL ${ARG_LABEL})
  endif()
  if(e2e)
    qv_test(${prefix}_e2e SOURCES ${e2e} ${helpers} DEPS ${ARG_DEPS} LABEL e2e)
  endif()
  if(oracle)
    qv_test(${prefix}_oracle SOURCES ${oracle} ${helpers} DEPS ${ARG_DEPS} LABEL oracle)
  endif()
endfunction()
