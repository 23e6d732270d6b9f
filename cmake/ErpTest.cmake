# erp_add_test(NAME name SOURCES files... LIBS libs... [LABELS labels...])
# One test executable per file group, registered with CTest. GUI tests run offscreen.
function(erp_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ERP_SOURCE_DIR=${CMAKE_SOURCE_DIR};ERP_BINARY_DIR=${CMAKE_BINARY_DIR}"
    SKIP_RETURN_CODE 77
    TIMEOUT 600)
  if(T_LABELS)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# erp_add_fuzz(NAME fuzz_x SOURCES files... [LIBS libs...] CORPUS inputs... [OPTIONS libFuzzer options...])
# A libFuzzer entry (instrumented with ASan and UBSan) and its test: every stored input (files, or
# folders of them) once, then a fixed-seed run of ERP_FUZZ_SECONDS. The entries need clang; with
# another compiler the test runs them from a clang build of their own (the test fuzz_build, in
# ${CMAKE_BINARY_DIR}/fuzz-clang). The tests run under CI=true only (skipped otherwise).
set(ERP_FUZZ_SECONDS 30 CACHE STRING "Seconds of each fuzz entry's fixed-seed run")
find_program(ERP_CLANGXX NAMES clang++ clang++-16 clang++-15 clang++-14)
function(erp_add_fuzz)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS;CORPUS;OPTIONS" ${ARGN})
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_executable(${F_NAME} ${F_SOURCES})
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
    target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
    set_target_properties(${F_NAME} PROPERTIES AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    set(binary $<TARGET_FILE:${F_NAME}>)
  else()
    set(binary ${CMAKE_BINARY_DIR}/fuzz-clang/tests/${F_NAME})
    set_property(GLOBAL APPEND PROPERTY ERP_FUZZ_TARGETS ${F_NAME})
  endif()
  set(inputs "")
  foreach(c ${F_CORPUS})
    if(IS_ABSOLUTE ${c})
      list(APPEND inputs ${c})
    else()
      list(APPEND inputs ${CMAKE_CURRENT_SOURCE_DIR}/${c})
    endif()
  endforeach()
  add_test(NAME ${F_NAME}
           COMMAND ${CMAKE_SOURCE_DIR}/scripts/fuzz run ${binary} ${ERP_FUZZ_SECONDS}
                   ${CMAKE_BINARY_DIR}/fuzz-artifacts ${F_OPTIONS} -- ${inputs})
  set_tests_properties(${F_NAME} PROPERTIES LABELS fuzz SKIP_RETURN_CODE 77 TIMEOUT 600
                       ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set_tests_properties(${F_NAME} PROPERTIES FIXTURES_REQUIRED fuzz_clang)
  endif()
endfunction()

# The clang build of every fuzz entry, when this build's compiler is not clang; call once, after
# every erp_add_fuzz.
function(erp_add_fuzz_build)
  get_property(targets GLOBAL PROPERTY ERP_FUZZ_TARGETS)
  if(NOT targets)
    return()
  endif()
  set(clangxx clang++)
  if(ERP_CLANGXX)
    set(clangxx ${ERP_CLANGXX})
  endif()
  add_test(NAME fuzz_build
           COMMAND ${CMAKE_SOURCE_DIR}/scripts/fuzz build ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/fuzz-clang
                   ${clangxx} ${targets})
  set_tests_properties(fuzz_build PROPERTIES LABELS fuzz SKIP_RETURN_CODE 77 TIMEOUT 1800
                       FIXTURES_SETUP fuzz_clang PROCESSORS 4)
endfunction()
