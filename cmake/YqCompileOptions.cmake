# Warnings and sanitizers for every target of ours.
add_compile_options(-Wall -Wextra)

# GCC 12 warns of maybe-uninitialized members inside libstdc++'s own
# std::regex states once the sanitizer checks are inlined into them (a false
# positive of the instrumented build); plain builds keep the warning.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND YQ_SANITIZE MATCHES "^(address|undefined)$")
  add_compile_options(-Wno-maybe-uninitialized)
endif()

if(YQ_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(YQ_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(YQ_SANITIZE STREQUAL "undefined")
  # Every report stops the program, so a test that reaches undefined
  # behaviour fails. gcc leaves float-to-integer overflow out of
  # "undefined": it is asked for by name.
  set(YQ_UBSAN -fsanitize=undefined,float-cast-overflow -fno-sanitize-recover=all)
  add_compile_options(${YQ_UBSAN} -fno-omit-frame-pointer)
  add_link_options(${YQ_UBSAN})
elseif(YQ_SANITIZE STREQUAL "fuzzer")
  # libFuzzer builds (clang only): our code carries the coverage hooks and
  # both sanitizers; only the fuzz programs link libFuzzer's own main.
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "YQ_SANITIZE=fuzzer needs clang (CC=clang CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(NOT YQ_SANITIZE STREQUAL "")
  message(FATAL_ERROR "YQ_SANITIZE must be address, thread, undefined, fuzzer or empty")
endif()

# Adds every test source of a folder (files ending in _test.cpp) as its own
# test program, so that process-wide state (the engine, the log handler) is
# fresh in each one. PROPERTIES adds test properties (e.g. RESOURCE_LOCK).
# LONG names programs whose tests get a longer time-out (many rounds against
# the real engine, which a loaded machine slows down a lot).
function(yq_add_tests)
  cmake_parse_arguments(ARG "" "" "LIBS;PROPERTIES;LONG" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(src ${sources})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE YqTestSupport ${ARG_LIBS})
    set(timeout 300)
    if(name IN_LIST ARG_LONG)
      set(timeout 900)
    endif()
    # The tests' own waits grow with a sanitizer build's slowdown (see
    # tests/support/SanitizerSlowdown.h); the process's time-out grows too.
    if(YQ_SANITIZE STREQUAL "thread")
      math(EXPR timeout "${timeout} * 4")
    elseif(YQ_SANITIZE STREQUAL "address")
      math(EXPR timeout "${timeout} * 2")
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT ${timeout} ${ARG_PROPERTIES})
  endforeach()
endfunction()
