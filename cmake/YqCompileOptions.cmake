# Warnings and sanitizers for every target of ours.
add_compile_options(-Wall -Wextra)

if(YQ_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(YQ_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT YQ_SANITIZE STREQUAL "")
  message(FATAL_ERROR "YQ_SANITIZE must be address, thread or empty")
endif()

# Adds every test source of a folder (files ending in _test.cpp) as its own
# test program, so that process-wide state (the engine, the log handler) is
# fresh in each one. PROPERTIES adds test properties (e.g. RESOURCE_LOCK).
function(yq_add_tests)
  cmake_parse_arguments(ARG "" "" "LIBS;PROPERTIES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(src ${sources})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE YqTestSupport ${ARG_LIBS})
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 300 ${ARG_PROPERTIES})
  endforeach()
endfunction()
