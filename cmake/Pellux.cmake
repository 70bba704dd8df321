# Settings every Pellux target shares: language level, warnings, Qt defines, sanitizers.
add_library(pellux_options INTERFACE)
target_compile_features(pellux_options INTERFACE cxx_std_20)
target_compile_options(pellux_options INTERFACE -Wall -Wextra $<$<BOOL:${PELLUX_WERROR}>:-Werror>)
target_compile_definitions(pellux_options INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_URL_CAST_FROM_STRING QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  PELLUX_VERSION="${PROJECT_VERSION}")
if(PELLUX_SANITIZE)
  target_compile_options(pellux_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                         -fno-sanitize-recover=undefined)
  target_link_options(pellux_options INTERFACE -fsanitize=address,undefined)
endif()

# pellux_library(NAME DEPS ...): the static library of one folder of src/, from every source in it.
function(pellux_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  add_library(pellux_${name} STATIC ${sources})
  target_include_directories(pellux_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(pellux_${name} PUBLIC pellux_options ${ARG_DEPS})
endfunction()

# pellux_test(NAME [GUI] DEPS ...): one GoogleTest program from every source of a folder of tests/.
# GUI gives the program a QGuiApplication (fonts, painting), WIDGETS a QApplication, instead of a
# QCoreApplication.
function(pellux_test name)
  cmake_parse_arguments(ARG "GUI;WIDGETS" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(test_${name} ${sources})
  if(ARG_WIDGETS)
    target_link_libraries(test_${name} PRIVATE pellux_testmain_widgets)
  elseif(ARG_GUI)
    target_link_libraries(test_${name} PRIVATE pellux_testmain_gui)
  else()
    target_link_libraries(test_${name} PRIVATE pellux_testmain_core)
  endif()
  target_link_libraries(test_${name} PRIVATE pellux_testsupport ${ARG_DEPS})
  # One variable only: a list here loses its separators on the way through test discovery. The
  # corpus and test data folders are compiled into the test helpers instead.
  gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT 600)
endfunction()
