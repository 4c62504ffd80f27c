# tq_add_gtest(<name> SOURCES <files...> LIBS <targets...> [LABEL <label>] [PREFIX <prefix>])
# One GoogleTest executable whose cases CTest lists one by one, named
# <prefix><Suite>.<Case>.
function(tq_add_gtest name)
  cmake_parse_arguments(T "" "LABEL;PREFIX" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    TEST_PREFIX "${T_PREFIX}"
    PROPERTIES LABELS ${T_LABEL} TIMEOUT 300
    DISCOVERY_TIMEOUT 60)
endfunction()
